<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>正在下载，请稍候…（已完成 %1%）</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>下载速度慢？点击这里</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>正在安装，确定要取消 %1 的安装吗？</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>正在安装，请稍候…（已完成 %1%）</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1 正在运行。
是否立即关闭它以继续安装？</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>%1 的安装已在进行中。请等待其完成，然后再次点击“安装”按钮。</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>正在安装，确定要取消 %1 的安装吗？</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>磁盘空间不足，继续安装可能导致安装失败或程序崩溃。</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>请先检查网络是否可用，然后再次点击“安装”按钮。</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>无法从 %1 或您的缓存文件夹运行程序：其文件系统不允许（noexec）。未下载或运行任何内容。</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>无法保存下载内容：无法写入文件夹 %1。请将其设为可写，然后点击“重试”。</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>无法将下载内容保存到文件夹 %1：%2。问题解决后，请点击“重试”。</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>无法使文件夹 %1 中已下载的安装包可运行：无法写入该文件夹。请将其设为可写，然后点击“重试”。</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>无法使文件夹 %1 中已下载的安装包可运行：%2。问题解决后，请点击“重试”。</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>无法获取安装信息，请检查网络连接是否正常。</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>安装成功</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>立即启动</translation>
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
        <translation>正在下载，请稍候…（已完成 0%）</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>安装失败。 </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>重试 &gt; </translation>
    </message>
    <message>
        <source>downloading_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
    <message>
        <source>or</source>
        <translation>或</translation>
    </message>
    <message>
        <source>redownload the program</source>
        <translation>重新下载程序</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>点击“安装”即表示您同意</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>最终用户许可协议 </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安装</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>安装设置</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>语言：</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>安装位置：</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>隐私政策</translation>
    </message>
    <message>
        <source>and</source>
        <translation>和</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
