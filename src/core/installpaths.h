#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

struct DownloadConfig;

// The file and folder names the install derives from the configuration, kept apart from the window so that
// they can be checked on their own.

// Fills `fileName` (appName in lower case, "_", version, ".exe"), `downloadDir` (the user's own folder under
// `tempDir`, as `userDownloadRoot` names it, + "/" + appName; empty when `tempDir` is), `filePath` (downloadDir +
// "/" + fileName, or empty) and `markerPath` (`localAppDataDir` + "/" + appName + ".conf").
void deriveConfigPaths(DownloadConfig &config, const QString &tempDir, const QString &localAppDataDir);

// Derives `downloadDir` and `filePath` again under another `tempDir`, as deriveConfigPaths does; the other
// names stay. Only names change: nothing on disk is made or moved.
void deriveDownloadPaths(DownloadConfig &config, const QString &tempDir);

// Names `downloadDir` and `filePath` in the folder ownDownloadRoot gives in place of the one holding the
// download folder, when that one's name is held by another user. Nothing changes otherwise, or when there
// is no download folder; nothing on disk is moved.
void settleDownloadFolder(DownloadConfig &config);

// Whether the configuration names a product to install (a name blank after trimming is none). Without a
// name the package would run with the install folder itself as the product's folder, and the product and
// its marker would be named ".exe" and ".conf": Install then has nothing to install.
bool isInstallable(const DownloadConfig &config);

// The stale-marker rule: a marker named after an empty product name (".conf") is not ours to delete.
bool mayDeleteMarker(const DownloadConfig &config);

// The product's own folder inside the chosen install folder, joined with the platform's separator and
// written with it throughout (backslashes on Windows, "/" here).
QString productInstallDir(const QString &installDir, const QString &appName);

// The installed product's executable inside its folder (as `productInstallDir` gives it).
QString productExecutable(const QString &productDir, const QString &appName);

// The silent installer's arguments, each one argument: "/S", "-path=", the folder, "-language=" + name.
QStringList installerArguments(const QString &productDir, const QString &languageName);

// The package URL as configured, read as both download paths read it (tolerant parsing): the address a
// signed URL's signature covers.
QUrl packageUrl(const QString &downloadUrl);

// The package probe's URL: the package URL with a query item "rand", a fresh UUID without braces, added to
// whatever query it already has.
QUrl probeUrl(const QString &downloadUrl);

// Cuts the product-family folder (by build: "/Pelora" or "/Quillex") off the end of a registered folder.
QString trimRegisteredSuffix(const QString &folder, const QString &productKey);
