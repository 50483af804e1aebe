<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>DownloadingPage</name>
    <message>
        <source>Downloading...Please wait (%1% finished)</source>
        <translation>다운로드 중... 잠시 기다려 주세요(%1% 완료)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>If the download speed is slow, click me</source>
        <translation>다운로드 속도가 느리면 여기를 클릭하세요</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>설치가 진행 중입니다. %1 설치를 취소하시겠습니까?</translation>
    </message>
    <message>
        <source>Installing...Please wait (%1% finished)</source>
        <translation>설치 중... 잠시 기다려 주세요(%1% 완료)</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1 is currently running.
Close it now to proceed with the installation?</source>
        <translation>%1이(가) 실행 중입니다.
지금 종료하고 설치를 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>An installation of %1 is already under way. Let it finish, then click the install button again.</source>
        <translation>%1 설치가 이미 진행 중입니다. 완료될 때까지 기다린 후 [설치]를 다시 클릭하세요.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>Installation in progress. Are you sure you want to cancel %1 installation?</source>
        <translation>설치가 진행 중입니다. %1 설치를 취소하시겠습니까?</translation>
    </message>
    <message>
        <source>Not enough disk space. Continuing may cause the installation to fail or crash.</source>
        <translation>디스크 공간이 부족합니다. 계속하면 설치에 실패하거나 프로그램이 비정상적으로 종료될 수 있습니다.</translation>
    </message>
    <message>
        <source>Please check whether the network is available first, then click the install button again.</source>
        <translation>먼저 네트워크에 연결되어 있는지 확인한 후 [설치]를 다시 클릭하세요.</translation>
    </message>
    <message>
        <source>Programs cannot run from %1 or from your cache folder: their file systems do not allow it (noexec). Nothing was downloaded or run.</source>
        <translation>%1 및 캐시 폴더에서 프로그램을 실행할 수 없습니다. 파일 시스템이 허용하지 않습니다(noexec). 아무것도 다운로드하거나 실행하지 않았습니다.</translation>
    </message>
    <message>
        <source>The download cannot be saved: the folder %1 cannot be written to. Make it writable, then click Retry.</source>
        <translation>다운로드를 저장할 수 없습니다. %1 폴더에 쓸 수 없습니다. 쓰기 가능하도록 설정한 다음 [다시 시도]를 클릭하세요.</translation>
    </message>
    <message>
        <source>The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.</source>
        <translation>다운로드를 폴더 %1에 저장할 수 없습니다: %2. 문제를 해결한 후 다시 시도를 클릭하세요.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written to. Make it writable, then click Retry.</source>
        <translation>%1 폴더에 다운로드한 패키지를 실행 가능하게 만들 수 없습니다. 폴더에 쓸 수 없습니다. 쓰기 가능하도록 설정한 다음 [다시 시도]를 클릭하세요.</translation>
    </message>
    <message>
        <source>The downloaded package in the folder %1 cannot be made runnable: %2. Once that is mended, click Retry.</source>
        <translation>%1 폴더에 다운로드한 패키지를 실행 가능하게 만들 수 없습니다: %2. 문제를 해결한 후 다시 시도를 클릭하세요.</translation>
    </message>
    <message>
        <source>To obtain installation information, please check whether your network is normal.</source>
        <translation>설치 정보를 가져오지 못했습니다. 네트워크가 정상적으로 연결되어 있는지 확인하세요.</translation>
    </message>
</context>
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>Installation Successful</source>
        <translation>설치가 완료되었습니다</translation>
    </message>
    <message>
        <source>Start Now</source>
        <translation>지금 시작</translation>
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
        <translation>다운로드 중... 잠시 기다려 주세요(0% 완료)</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>Installation failed. </source>
        <translation>설치에 실패했습니다. </translation>
    </message>
    <message>
        <source>Retry &gt; </source>
        <translation>다시 시도 &gt; </translation>
    </message>
    <message>
        <source>downloading_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
    <message>
        <source>or</source>
        <translation>또는</translation>
    </message>
    <message>
        <source>redownload the program</source>
        <translation>프로그램 다시 다운로드</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>By clicking “Install”, you agree the</source>
        <translation>[설치]를 클릭하면 다음에 동의하게 됩니다:</translation>
    </message>
    <message>
        <source>EULA </source>
        <translation>최종 사용자 사용권 계약 </translation>
    </message>
    <message>
        <source>Install</source>
        <translation>설치</translation>
    </message>
    <message>
        <source>Installation settings</source>
        <translation>설치 설정</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>언어:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>설치 위치:</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>개인정보 처리방침</translation>
    </message>
    <message>
        <source>and</source>
        <translation>및</translation>
    </message>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
