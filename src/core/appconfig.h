#pragma once

#include <QString>

// The build's own product settings from the embedded product table (":/config.ini").
// `instance` is the process-wide record, made on first use and never freed; `load` fills it from the
// group of the build's product key. Other records (tests) read other files through `loadFrom`.
class AppConfig
{
public:
    static AppConfig *instance();

    // Reads the six values of the build's product group; changes nothing when the group is missing.
    void load();
    // Same, from any INI file and group: `load` is this with ":/config.ini" and the build's key.
    void loadFrom(const QString &iniPath, const QString &productKey);

    QString app_title_name;
    QString app_name;
    QString download_config;
    QString normal_color;
    QString hover_color;
    QString disabled_color;
};
