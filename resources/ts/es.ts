<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>Descargando... Espera, por favor (%1% completado)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>Si la descarga es lenta, haz clic aquí</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Instalación en curso. ¿Seguro que quieres cancelar la instalación de %1?</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>Instalando... Espera, por favor (%1% completado)</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1 se está ejecutando.
¿Quieres cerrarlo ahora para continuar con la instalación?</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>Ya hay una instalación de %1 en curso. Espera a que termine y vuelve a hacer clic en “Instalar”.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>Instalación en curso. ¿Seguro que quieres cancelar la instalación de %1?</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>No hay suficiente espacio en disco. Si continúas, la instalación podría fallar o bloquearse.</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>Comprueba primero que la red esté disponible y vuelve a hacer clic en “Instalar”.</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>No se pueden ejecutar programas desde %1 ni desde tu carpeta de caché: sus sistemas de archivos no lo permiten (noexec). No se ha descargado ni ejecutado nada.</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>No se puede guardar la descarga: no se puede escribir en la carpeta %1. Permite la escritura en ella y haz clic en “Reintentar”.</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>La descarga no se puede guardar en la carpeta %1: %2. Cuando lo haya solucionado, haga clic en Reintentar.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>El paquete descargado en la carpeta %1 no se puede hacer ejecutable: no se puede escribir en la carpeta. Permite la escritura en ella y haz clic en “Reintentar”.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>El paquete descargado en la carpeta %1 no se puede hacer ejecutable: %2. Cuando lo haya solucionado, haga clic en Reintentar.</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>No se pudo obtener la información de instalación. Comprueba que tu conexión de red funcione correctamente.</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>Instalación completada</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>Iniciar ahora</translation>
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
        <translation>Descargando... Espera, por favor (0% completado)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>Error en la instalación. </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>Reintentar &gt; </translation>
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
        <translation>volver a descargar</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>Al hacer clic en “Instalar”, aceptas la</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>CLUF </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>Opciones de instalación</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Idioma:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Ubicación:</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Política de privacidad</translation>
    </message>
    <message>
        <source>and</source>
        <translation>y el</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
