#include "engine/enginefileerror.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace {

// The system's error number the engine's message names: its "errNum=" where it gives one, otherwise the
// number whose words follow "cause:". 0 when it names none.
int errorNumberIn(const QString &message, QString *cause)
{
    static const QRegularExpression causePattern(QStringLiteral("cause:\\s*(.*)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numberPattern(QStringLiteral("errNum=(\\d+)"));
    const QRegularExpressionMatch causeMatch = causePattern.match(message);
    *cause = causeMatch.hasMatch() ? causeMatch.captured(1).trimmed() : QString();
    const QRegularExpressionMatch numberMatch = numberPattern.match(message);
    if (numberMatch.hasMatch())
        return numberMatch.captured(1).toInt();
    if (cause->isEmpty())
        return 0;
    // The engine runs in this process: its words are this process's strerror, in the same language.
    for (int error = 1; error < 256; ++error) {
        if (*cause == QString::fromLocal8Bit(std::strerror(error)))
            return error;
    }
    return 0;
}

// The folder itself, or the nearest one above it that is there: where the engine could not make a folder,
// the one above says why.
QString nearestFolder(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo(path).isDir() && QFileInfo(path).path() != path)
        path = QFileInfo(path).path();
    return path;
}

} // namespace

Platform::WriteRefusal engineWriteRefusal(int errorCode, const QString &errorMessage, const QString &folder,
                                          qint64 length)
{
    switch (errorCode) {
    case 9:
    case 15:
    case 16:
    case 17:
    case 18:
        break;
    default:
        return Platform::WriteRefusal();
    }
    QString cause;
    Platform::WriteRefusal refusal = Platform::WriteRefusal::ofError(errorNumberIn(errorMessage, &cause));
    if (!refusal.refused() && !folder.isEmpty())
        refusal = Platform::probeFolderWrite(nearestFolder(folder), length);
    // A cause the system's words do not name is still the engine's own account of what went wrong.
    if (!refusal.refused())
        refusal = errorCode == 9 ? Platform::WriteRefusal::ofError(ENOSPC)
                                 : Platform::WriteRefusal::failed(!cause.isEmpty() ? cause : errorMessage);
    if (refusal.reason.isEmpty())
        refusal.reason = QStringLiteral("the engine could not write the file");
    if (errorCode == 9)
        refusal.kind = Platform::WriteRefusal::NoRoom;
    return refusal;
}
