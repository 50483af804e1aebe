<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>A transferir... Aguarde (%1% concluído)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>Se a transferência estiver lenta, clique aqui</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informação</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Instalação em curso. Tem a certeza de que pretende cancelar a instalação de %1?</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>A instalar... Aguarde (%1% concluído)</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1 está em execução.
Deseja fechá-lo agora para prosseguir com a instalação?</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>Já está em curso uma instalação de %1. Aguarde até que termine e, em seguida, clique novamente em “Instalar”.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informação</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Instalação em curso. Tem a certeza de que pretende cancelar a instalação de %1?</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>Espaço em disco insuficiente. Se continuar, a instalação poderá falhar ou bloquear.</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>Verifique primeiro se a rede está disponível e, em seguida, clique novamente em “Instalar”.</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>Não é possível executar programas a partir de %1 nem da sua pasta de cache: os respetivos sistemas de ficheiros não o permitem (noexec). Nada foi transferido nem executado.</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>Não é possível guardar a transferência: não é possível escrever na pasta %1. Permita a escrita nessa pasta e, em seguida, clique em “Repetir”.</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>Não é possível salvar o download na pasta %1: %2. Depois de resolver o problema, clique em Repetir.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>Não é possível tornar executável o pacote transferido na pasta %1: não é possível escrever na pasta. Permita a escrita nessa pasta e, em seguida, clique em “Repetir”.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>Não é possível tornar executável o pacote transferido na pasta %1: %2. Depois de resolver o problema, clique em Repetir.</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>Não foi possível obter as informações de instalação. Verifique se a sua ligação de rede está a funcionar corretamente.</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>Instalação concluída</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>Iniciar agora</translation>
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
        <translation>A transferir... Aguarde (0% concluído)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>A instalação falhou. </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>Repetir &gt; </translation>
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
        <translation>voltar a transferir</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>Ao clicar em “Instalar”, aceita a</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>EULA </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>Definições de instalação</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Idioma:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Localização:</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Política de Privacidade</translation>
    </message>
    <message>
        <source>and</source>
        <translation>e o</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
