#pragma once

#include <QString>

// The folders the installer takes from the system.
namespace Platform {

// The user's local application-data folder: the XDG data home ($XDG_DATA_HOME, else ~/.local/share).
// Empty when it cannot be found.
QString localAppDataFolder();

// Where programs are installed for this user: /opt when the user may write there, else ~/.local/opt.
QString programFilesFolder();

// The registered path of a product executable: the file of that name found on PATH (absolute, "/"
// separators), or an empty text when none is.
QString registeredAppPath(const QString &executableName);

} // namespace Platform
