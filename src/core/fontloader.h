#pragma once

#include <QString>

// Adds the font file at `path` to the application's fonts; returns its first family name or "".
QString loadFont(const QString &path);
