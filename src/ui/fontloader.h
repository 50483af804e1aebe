#pragma once

#include <QString>

// Adds the font file at `path` to the application's fonts; returns its first family name or "".
QString loadFont(const QString &path);

// Loads the two embedded fonts and makes the installer's font (Poppins, then the system's CJK
// fallback, 12 px, no hinting) the application font for every widget built afterwards.
void setApplicationFonts();
