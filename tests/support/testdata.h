#pragma once

#include <QByteArray>
#include <QString>

// Bodies for download tests and what landed on disk.
namespace TestData {

// `size` bytes of a fixed pattern that repeats only after a long stretch, so that a misplaced or
// repeated range shows.
QByteArray pattern(int size);

// The file's whole content, or "<missing>" when it cannot be read.
QByteArray fileContent(const QString &path);

} // namespace TestData
