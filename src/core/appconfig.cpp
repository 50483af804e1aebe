/*
 * Holds the build's product settings in one process-wide record: instance makes it on first use
 * under a mutex, and load or loadFrom copy six text values from one INI group into its fields.
 */
#include "appconfig.h"

#include "buildsettings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

AppConfig *AppConfig::instance()
{
    static QMutex mutex;
    static AppConfig *record = nullptr;
    // The lock covers the null check and the allocation together, so threads that call instance at
    // the same time all get the same record.
    QMutexLocker lock(&mutex);
    if (!record)
        record = new AppConfig;
    return record;
}

void AppConfig::load()
{
    loadFrom(QStringLiteral(":/config.ini"), QString::fromLatin1(BuildSettings::productKey));
}

void AppConfig::loadFrom(const QString &iniPath, const QString &productKey)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    // A missing group returns before any field is touched, so the values held before stay.
    if (!ini.childGroups().contains(productKey, Qt::CaseSensitive))
        return;
    ini.beginGroup(productKey);
    app_title_name = ini.value(QStringLiteral("app_title_name")).toString();
    app_name = ini.value(QStringLiteral("app_name")).toString();
    download_config = ini.value(QStringLiteral("download_config")).toString();
    normal_color = ini.value(QStringLiteral("normal_color")).toString();
    hover_color = ini.value(QStringLiteral("hover_color")).toString();
    disabled_color = ini.value(QStringLiteral("disabled_color")).toString();
    ini.endGroup();
}
