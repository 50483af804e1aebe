/*
 * Converts between QJsonObject and indented JSON text via UTF-8, turning every failure when
 * parsing back into an empty object.
 */
#include "jsontext.h"

#include <QJsonDocument>

QString jsonToString(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QJsonObject stringToJson(const QString &text)
{
    if (text.isEmpty())
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull())
        return QJsonObject();
    return document.object();
}
