<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>downloaded_pageClass</name>
    <message>
        <source>downloaded_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
<context>
    <name>downloading_pageClass</name>
    <message>
        <source>downloading_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
<context>
    <name>home_pageClass</name>
    <message>
        <source>home_page</source>
        <translation>@KW_APP_TITLE@</translation>
    </message>
</context>
</TS>
