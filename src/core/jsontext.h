#pragma once

#include <QJsonObject>
#include <QString>

// The one way the installer turns JSON objects into text and back.

// Qt's indented JSON text of the object (sorted keys, four-space indent, trailing line break).
QString jsonToString(const QJsonObject &object);

// The object that the text holds, or an empty object for empty text, bad JSON or a non-object.
QJsonObject stringToJson(const QString &text);
