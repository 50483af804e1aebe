<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>Download in corso... Attendere (%1% completato)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Nascondi</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>Se il download è lento, fai clic qui</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Installazione in corso. Vuoi davvero annullare l'installazione di %1?</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>Installazione in corso... Attendere (%1% completato)</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1 è in esecuzione.
Vuoi chiuderlo ora per procedere con l'installazione?</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>È già in corso un'installazione di %1. Attendi che finisca, quindi fai di nuovo clic su “Installa”.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Installazione in corso. Vuoi davvero annullare l'installazione di %1?</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>Spazio su disco insufficiente. Se continui, l'installazione potrebbe non riuscire o arrestarsi in modo anomalo.</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>Verifica prima che la rete sia disponibile, quindi fai di nuovo clic su “Installa”.</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>Non è possibile eseguire programmi da %1 né dalla tua cartella della cache: i loro file system non lo consentono (noexec). Non è stato scaricato né eseguito nulla.</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>Impossibile salvare il download: non è possibile scrivere nella cartella %1. Rendila scrivibile, quindi fai clic su “Riprova”.</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>Impossibile salvare il download nella cartella %1: %2. Una volta risolto il problema, fai clic su Riprova.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>Impossibile rendere eseguibile il pacchetto scaricato nella cartella %1: non è possibile scrivere nella cartella. Rendila scrivibile, quindi fai clic su “Riprova”.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>Impossibile rendere eseguibile il pacchetto scaricato nella cartella %1: %2. Una volta risolto il problema, fai clic su Riprova.</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>Impossibile ottenere le informazioni di installazione. Verifica che la connessione di rete funzioni correttamente.</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>Installazione completata</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>Avvia ora</translation>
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
        <translation>Download in corso... Attendere (0% completato)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Nascondi</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>Installazione non riuscita. </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>Riprova &gt; </translation>
    </message>
    <message>
        <source>downloading_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
    <message>
        <source>or</source>
        <translation>o</translation>
    </message>
    <message>
        <source>redownload the program</source>
        <translation>scarica di nuovo</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>Facendo clic su “Installa”, accetti le</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>Licenza d'uso </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installa</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>Impostazioni di installazione</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Lingua:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Percorso:</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Norme sulla privacy</translation>
    </message>
    <message>
        <source>and</source>
        <translation>e la</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
