/*
 * Registers embedded font files with Qt's font database, then builds the default application font
 * from those families and installs it application-wide.
 */
#include "fontloader.h"

#include <QDebug>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

QString loadFont(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Open font file error";
        return QString();
    }
    // A failed load yields id -1, whose family list is empty, so the caller gets an empty string
    // rather than an error.
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    file.close();
    return families.isEmpty() ? QString() : families.first();
}

void setApplicationFonts()
{
    // Return values are ignored; the font below names families directly.
    loadFont(QStringLiteral(":/font/Poppins-Regular.ttf"));
    loadFont(QStringLiteral(":/font/OpenSans-Regular.ttf"));

    QFont font;
    font.setFamilies({QStringLiteral("Poppins"), QStringLiteral("Microsoft YaHei")});
    font.setPixelSize(12);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}
