#pragma once

#include "buildsettings.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// The product's download configuration and the paths derived from it, kept for the whole run by the
// home window. Once it has been filled, the event recorder is handed a copy of its product name, version
// and event-log address.
struct DownloadConfig
{
    QString appName;       // product name; names its executable, download sub-folder and marker
    QString fileName;      // package file name: appName in lower case, "_", version, ".exe"
    QString downloadUrl;   // URL of the package
    QString completeUrl;   // page offering the full package
    QString downloadDir;   // the user's own folder under the temporary folder + "/" + appName
    QString filePath;      // downloadDir + "/" + fileName
    QString installDir;    // install folder
    QString md5;           // expected MD5 of the package, hexadecimal, compared exactly
    QString thanksPage;    // opened in the browser when the product is launched
    QString privacyUrl = QStringLiteral("https://") + QLatin1String(BuildSettings::siteHost)
                         + QStringLiteral("/privacy-policy/");
    QString eulaUrl = QStringLiteral("https://") + QLatin1String(BuildSettings::siteHost)
                      + QStringLiteral("/end-user-license-agreement/");
    QString logApiUrl;     // where install events are posted; empty: the recorder's default endpoint
    QString version;       // product version
    QString markerPath;    // completion marker: local application-data folder + "/" + appName + ".conf"
    bool proxy = false;    // the download engine uses the system proxy
    qint64 expectedSize = 0; // package length reported by the probe
    int downloadState = 0;
    bool installFinished = false;
};

// Whether a configured value may become a file, folder or process name: empty, or other than "." and free of
// path separators ("/", "\\"), "..", ":" and control characters.
bool isPlainNameComponent(const QString &value);

// Overwrites the configuration's ten fields from the decrypted object: every text field with its member's
// string (empty when missing or not a string), `proxy` with its member's boolean (false otherwise);
// `privacyUrl` and `eulaUrl` keep the built-in addresses when their member is missing or empty; an
// `appName` that is blank after trimming is taken as empty (no product name). An
// `appName` or `version` that is not a plain name component makes the whole object unusable: every field
// is then empty (`proxy` false, the two links built-in), as for a payload that does not decrypt, and one
// line says why. Returns false in that case.
bool applyConfigObject(DownloadConfig &config, const QJsonObject &object);
