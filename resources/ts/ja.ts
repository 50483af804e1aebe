<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>ダウンロード中…しばらくお待ちください（%1% 完了）</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>非表示</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>ダウンロードが遅い場合はこちらをクリック</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>インストール中です。%1 のインストールをキャンセルしてもよろしいですか？</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>インストール中…しばらくお待ちください（%1% 完了）</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1 は実行中です。
今すぐ終了してインストールを続行しますか？</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>%1 のインストールは既に実行中です。完了してから、もう一度「インストール」をクリックしてください。</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>インストール中です。%1 のインストールをキャンセルしてもよろしいですか？</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>ディスクの空き容量が不足しています。このまま続行すると、インストールが失敗したりクラッシュしたりするおそれがあります。</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>ネットワークに接続されているか確認してから、もう一度「インストール」をクリックしてください。</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>%1 からもキャッシュフォルダーからもプログラムを実行できません。ファイルシステムが許可していません (noexec)。何もダウンロード・実行されていません。</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>ダウンロードを保存できません。フォルダー %1 に書き込めません。書き込み可能にしてから「再試行」をクリックしてください。</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>ダウンロードをフォルダー %1 に保存できません: %2。問題を解決してから「再試行」をクリックしてください。</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>フォルダー %1 にダウンロードしたパッケージを実行可能にできません。フォルダーに書き込めません。書き込み可能にしてから「再試行」をクリックしてください。</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>フォルダー %1 にダウンロードしたパッケージを実行可能にできません: %2。問題を解決してから「再試行」をクリックしてください。</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>インストール情報を取得できませんでした。ネットワークに正常に接続されているか確認してください。</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>インストールが完了しました</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>今すぐ起動</translation>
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
        <translation>ダウンロード中…しばらくお待ちください（0% 完了）</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>非表示</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>インストールに失敗しました。 </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>再試行 &gt; </translation>
    </message>
    <message>
        <source>downloading_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
    <message>
        <source>or</source>
        <translation>または</translation>
    </message>
    <message>
        <source>redownload the program</source>
        <translation>再ダウンロード</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>インストールすると次に同意したことになります：</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>使用許諾契約 </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>インストール</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>インストール設定</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>言語：</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>インストール先：</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>個人情報保護方針</translation>
    </message>
    <message>
        <source>and</source>
        <translation>と</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
