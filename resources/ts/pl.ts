<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>Pobieranie... Proszę czekać (ukończono %1%)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ukryj</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>Jeśli pobieranie jest wolne, kliknij tutaj</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informacja</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Trwa instalacja. Czy na pewno chcesz anulować instalację programu %1?</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>Instalowanie... Proszę czekać (ukończono %1%)</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>Program %1 jest obecnie uruchomiony.
Czy zamknąć go teraz, aby kontynuować instalację?</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>Instalacja %1 już trwa. Poczekaj, aż się zakończy, a następnie kliknij ponownie przycisk „Zainstaluj”.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informacja</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Trwa instalacja. Czy na pewno chcesz anulować instalację programu %1?</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>Za mało miejsca na dysku. Kontynuowanie może spowodować niepowodzenie instalacji lub awarię.</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>Najpierw sprawdź, czy sieć jest dostępna, a następnie kliknij ponownie przycisk „Zainstaluj”.</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>Nie można uruchamiać programów z %1 ani z folderu pamięci podręcznej: ich systemy plików na to nie pozwalają (noexec). Niczego nie pobrano ani nie uruchomiono.</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>Nie można zapisać pobieranego pliku: nie można zapisywać w folderze %1. Zezwól na zapis w nim, a następnie kliknij „Ponów”.</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>Nie można zapisać pobranego pliku w folderze %1: %2. Po usunięciu problemu kliknij „Ponów”.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>Nie można uczynić wykonywalnym pobranego pakietu w folderze %1: nie można zapisywać w folderze. Zezwól na zapis w nim, a następnie kliknij „Ponów”.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>Nie można uczynić wykonywalnym pobranego pakietu w folderze %1: %2. Po usunięciu problemu kliknij „Ponów”.</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>Nie udało się pobrać informacji o instalacji. Sprawdź, czy połączenie sieciowe działa prawidłowo.</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>Instalacja zakończona pomyślnie</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>Uruchom teraz</translation>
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
        <translation>Pobieranie... Proszę czekać (ukończono 0%)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ukryj</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>Instalacja nie powiodła się. </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>Ponów &gt; </translation>
    </message>
    <message>
        <source>downloading_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
    <message>
        <source>or</source>
        <translation>lub</translation>
    </message>
    <message>
        <source>redownload the program</source>
        <translation>pobierz od nowa</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>Klikając „Zainstaluj”, akceptujesz</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>Umowę licencyjną </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Zainstaluj</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>Ustawienia instalacji</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Język:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Folder docelowy:</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Politykę prywatności</translation>
    </message>
    <message>
        <source>and</source>
        <translation>i</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
