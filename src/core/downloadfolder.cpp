/*
 * Places the user's download folder and checks it before use. userDownloadRoot names it, and
 * ownDownloadRoot puts a private sibling in its place when another user holds that name.
 * prepareDownloadFolder and refusedPackagePath both run firstRefused over the folder and its
 * parent: the first makes them where missing, the second only checks them and then checks the
 * package file. Each returns the first path that fails, or empty text when all pass.
 */
#include "downloadfolder.h"

#include "platform/privatefolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// The download folder and the folder that holds it: another user's folder one step up could rename the
// product folder away and put one of their own in its place.
QStringList folderChain(const QString &downloadDir)
{
    if (downloadDir.isEmpty())
        return {QString()};
    const QString folder = QDir::cleanPath(downloadDir);
    // Example: "/tmp/u-1/App/" cleans to "/tmp/u-1/App", giving the chain {"/tmp/u-1",
    // "/tmp/u-1/App"}.
    return {QFileInfo(folder).path(), folder};
}

QString firstRefused(const QString &downloadDir, bool make)
{
    const QStringList chain = folderChain(downloadDir);
    // Above the user's own folders: each the user's or root's, none open to others unless sticky.
    const QString above = QFileInfo(chain.constFirst()).path();
    // The folder above the chain is neither made nor required to be this user's; it must only be
    // out of other users' reach.
    if (!chain.constFirst().isEmpty() && !Platform::isBeyondOthersReach(above)) {
        qWarning().noquote() << "[download folder]: another user can change a folder above it:" << above;
        return above;
    }
    // The parent is checked before the child, so the child is made only inside a parent already
    // found private.
    for (const QString &folder : chain) {
        const Platform::FolderState state =
            make ? Platform::makePrivateFolder(folder) : Platform::folderState(folder);
        if (state != Platform::FolderState::Private) {
            qWarning().noquote() << "[download folder]: not a private folder of this user:" << folder
                                 << int(state);
            // An empty entry is reported as "/", so a refusal is never the empty text that callers
            // read as success.
            return folder.isEmpty() ? QStringLiteral("/") : folder;
        }
    }
    return QString();
}

} // namespace

QString userDownloadRoot(const QString &tempDir)
{
    if (tempDir.isEmpty())
        return QString();
    return QDir::fromNativeSeparators(tempDir) + QStringLiteral("/Brantmoor-")
           + QString::number(Platform::currentUserId());
}

QString ownDownloadRoot(const QString &root)
{
    const QString own = Platform::ownFolderInPlaceOf(root);
    if (own != root)
        qWarning().noquote() << "[download folder]:" << root << "belongs to another user; using" << own;
    return own;
}

QString installLockPath(const QString &downloadDir)
{
    // An empty folder gives no lock path, so no lock file is ever placed at the root.
    return downloadDir.isEmpty() ? QString() : downloadDir + QStringLiteral("/install.lock");
}

QString prepareDownloadFolder(const QString &downloadDir)
{
    return firstRefused(downloadDir, true);
}

QString refusedPackagePath(const QString &downloadDir, const QString &filePath)
{
    const QString folder = firstRefused(downloadDir, false);
    if (!folder.isEmpty())
        return folder;
    if (!Platform::isOwnRegularFile(filePath)) {
        qWarning().noquote() << "[download folder]: the package is not a regular file of this user:" << filePath;
        return filePath.isEmpty() ? QStringLiteral("/") : filePath;
    }
    return QString();
}
