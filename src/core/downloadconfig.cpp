#include "downloadconfig.h"

#include <QDebug>

bool isPlainNameComponent(const QString &value)
{
    // "." names the folder it would be joined to, not a file or folder of its own.
    if (value == QLatin1String(".") || value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\'))
        || value.contains(QLatin1Char(':')) || value.contains(QLatin1String("..")))
        return false;
    for (const QChar ch : value) {
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

namespace {

void fillFields(DownloadConfig &config, const QJsonObject &object)
{
    const auto text = [&object](const char *name) { return object.value(QLatin1String(name)).toString(); };
    // The privacy and licence links must always lead somewhere: a configuration without them keeps ours.
    const DownloadConfig builtIn;
    const auto textOr = [&text](const char *name, const QString &fallback) {
        const QString value = text(name);
        return value.isEmpty() ? fallback : value;
    };
    // A name of spaces alone names nothing: as a folder or file name it would only be a blank one.
    config.appName = text("appName");
    if (config.appName.trimmed().isEmpty())
        config.appName.clear();
    config.downloadUrl = text("downloadUrl");
    config.md5 = text("md5");
    config.thanksPage = text("thanksPage");
    config.privacyUrl = textOr("privacyUrl", builtIn.privacyUrl);
    config.completeUrl = text("completeUrl");
    config.eulaUrl = textOr("eulaUrl", builtIn.eulaUrl);
    config.logApiUrl = text("logApiUrl");
    config.version = text("version");
    config.proxy = object.value(QLatin1String("proxy")).toBool(false);
}

} // namespace

bool applyConfigObject(DownloadConfig &config, const QJsonObject &object)
{
    const QString appName = object.value(QLatin1String("appName")).toString();
    const QString version = object.value(QLatin1String("version")).toString();
    // Both become file, folder and process names: a separator, "..", a colon or a control character would
    // let the server reach outside the download and install folders.
    if (!isPlainNameComponent(appName) || !isPlainNameComponent(version)) {
        qWarning() << "[getDownloadConfig]: configuration refused, appName or version is not a plain "
                                "file name:"
                             << appName << version;
        fillFields(config, QJsonObject());
        return false;
    }
    fillFields(config, object);
    return true;
}
