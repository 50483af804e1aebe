<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>Téléchargement... Veuillez patienter (%1% terminé)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>Téléchargement lent ? Cliquez ici</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Installation en cours. Voulez-vous vraiment annuler l'installation de %1 ?</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>Installation... Veuillez patienter (%1% terminé)</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1 est en cours d'exécution.
Voulez-vous le fermer maintenant pour poursuivre l'installation ?</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>Une installation de %1 est déjà en cours. Attendez qu'elle se termine, puis cliquez de nouveau sur « Installer ».</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Installation en cours. Voulez-vous vraiment annuler l'installation de %1 ?</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>Espace disque insuffisant. Si vous continuez, l'installation risque d'échouer ou de se bloquer.</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>Vérifiez d'abord que le réseau est disponible, puis cliquez de nouveau sur « Installer ».</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>Aucun programme ne peut être exécuté depuis %1 ni depuis votre dossier de cache : leurs systèmes de fichiers ne le permettent pas (noexec). Rien n'a été téléchargé ni exécuté.</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>Impossible d'enregistrer le téléchargement : le dossier %1 n'est pas accessible en écriture. Rendez-le accessible en écriture, puis cliquez sur « Réessayer ».</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>Le téléchargement ne peut pas être enregistré dans le dossier %1 : %2. Une fois le problème résolu, cliquez sur Réessayer.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>Le paquet téléchargé dans le dossier %1 ne peut pas être rendu exécutable : le dossier n'est pas accessible en écriture. Rendez-le accessible en écriture, puis cliquez sur « Réessayer ».</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>Le paquet téléchargé dans le dossier %1 ne peut pas être rendu exécutable : %2. Une fois le problème résolu, cliquez sur Réessayer.</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>Impossible d'obtenir les informations d'installation. Vérifiez que votre connexion réseau fonctionne correctement.</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>Installation réussie</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>Lancer maintenant</translation>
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
        <translation>Téléchargement... Veuillez patienter (0% terminé)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>Échec de l'installation. </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>Réessayer &gt; </translation>
    </message>
    <message>
        <source>downloading_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
    <message>
        <source>or</source>
        <translation>ou</translation>
    </message>
    <message>
        <source>redownload the program</source>
        <translation>retélécharger</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>En installant, vous acceptez la</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>CLUF </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>Paramètres d'installation</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Langue :</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Emplacement :</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Politique de confidentialité</translation>
    </message>
    <message>
        <source>and</source>
        <translation>et le</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
