/*
 * Registers a font file's bytes with Qt's font database and returns its first family name.
 */
#include "fontloader.h"

#include <QDebug>
#include <QFile>
#include <QFontDatabase>

QString loadFont(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Open font file error";
        return QString();
    }
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    // A font the database rejects gives id -1, whose family list is empty.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    file.close();
    return families.isEmpty() ? QString() : families.first();
}
