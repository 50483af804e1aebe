<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>正在下載，請稍候…（已完成 %1%）</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隱藏</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>下載速度太慢？按一下這裡</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>正在安裝，確定要取消 %1 的安裝嗎？</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>正在安裝，請稍候…（已完成 %1%）</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1 正在執行。
是否立即關閉以繼續安裝？</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>%1 的安裝已在進行中。請等待其完成，然後再按一下「安裝」按鈕。</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>正在安裝，確定要取消 %1 的安裝嗎？</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>磁碟空間不足，繼續安裝可能導致安裝失敗或程式當機。</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>請先檢查網路是否可用，然後再按一下「安裝」按鈕。</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>無法從 %1 或您的快取資料夾執行程式：其檔案系統不允許（noexec）。未下載或執行任何內容。</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>無法儲存下載內容：無法寫入資料夾 %1。請將其設為可寫入，然後按一下「重試」。</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>無法將下載內容儲存到資料夾 %1：%2。問題解決後，請按一下「重試」。</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>無法使資料夾 %1 中已下載的安裝套件可執行：無法寫入該資料夾。請將其設為可寫入，然後按一下「重試」。</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>無法使資料夾 %1 中已下載的安裝套件可執行：%2。問題解決後，請按一下「重試」。</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>無法取得安裝資訊，請檢查網路連線是否正常。</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>安裝成功</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>立即啟動</translation>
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
        <translation>正在下載，請稍候…（已完成 0%）</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隱藏</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>安裝失敗。 </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>重試 &gt; </translation>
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
        <translation>重新下載程式</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>按一下「安裝」即表示您同意</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>使用者授權合約 </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安裝</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>安裝設定</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>語言：</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>安裝位置：</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>隱私權政策</translation>
    </message>
    <message>
        <source>and</source>
        <translation>及</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
