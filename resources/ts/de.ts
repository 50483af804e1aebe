<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>Download läuft... Bitte warten (%1% abgeschlossen)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>Download zu langsam? Hier klicken</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Die Installation läuft. Möchten Sie die Installation von %1 wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>Installation läuft... Bitte warten (%1% abgeschlossen)</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1 wird gerade ausgeführt.
Jetzt schließen, um mit der Installation fortzufahren?</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>Eine Installation von %1 läuft bereits. Warten Sie, bis sie abgeschlossen ist, und klicken Sie dann erneut auf „Installieren“.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Die Installation läuft. Möchten Sie die Installation von %1 wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>Nicht genügend Speicherplatz. Wenn Sie fortfahren, kann die Installation fehlschlagen oder abstürzen.</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>Bitte prüfen Sie zuerst, ob eine Netzwerkverbindung besteht, und klicken Sie dann erneut auf „Installieren“.</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>Aus %1 und aus Ihrem Cache-Ordner können keine Programme ausgeführt werden: Deren Dateisysteme erlauben es nicht (noexec). Es wurde nichts heruntergeladen oder ausgeführt.</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>Der Download kann nicht gespeichert werden: In den Ordner %1 kann nicht geschrieben werden. Machen Sie ihn beschreibbar und klicken Sie dann auf „Erneut“.</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>Der Download kann im Ordner %1 nicht gespeichert werden: %2. Beheben Sie das Problem und klicken Sie dann auf „Erneut“.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>Das heruntergeladene Paket im Ordner %1 kann nicht ausführbar gemacht werden: In den Ordner kann nicht geschrieben werden. Machen Sie ihn beschreibbar und klicken Sie dann auf „Erneut“.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>Das heruntergeladene Paket im Ordner %1 kann nicht ausführbar gemacht werden: %2. Beheben Sie das Problem und klicken Sie dann auf „Erneut“.</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>Die Installationsinformationen konnten nicht abgerufen werden. Bitte prüfen Sie Ihre Netzwerkverbindung.</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>Installation erfolgreich</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>Jetzt starten</translation>
    </message>
    <message>
        <source>downloaded_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
<context>
    <name>downloading_pageClass</name>
    <message>
        <source>Downloading...Please wait (0% finished)</source>
        <translation>Download läuft... Bitte warten (0% abgeschlossen)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>Installation fehlgeschlagen. </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>Erneut &gt; </translation>
    </message>
    <message>
        <source>downloading_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
    <message>
        <source>or</source>
        <translation>oder</translation>
    </message>
    <message>
        <source>redownload the program</source>
        <translation>neu laden</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>Mit Klick auf „Installieren“ akzeptieren Sie die</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>EULA </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>Installationseinstellungen</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Zielordner:</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Datenschutzerklärung</translation>
    </message>
    <message>
        <source>and</source>
        <translation>und</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
