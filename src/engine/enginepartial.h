#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What a download that writes from a file's end may keep of a package file the download engine left.
//
// The engine writes each piece of the package at its own offset as it arrives (no space is allocated
// ahead), several at a time, and records in a control file beside the package ("<file>.aria2") which
// pieces are on disk. A file it left after a failure may therefore hold gaps between its pieces, and its
// length says nothing about them: only the leading part the control file records as written is known whole.
// The control file is read as the engine writes it (version 1, all numbers big-endian): version (2 bytes),
// extension (4), info hash length (4) and info hash, piece length (4), total length (8), upload length (8),
// bitfield length (4) and bitfield (piece 0 in the highest bit of the first byte), the number of unfinished
// pieces (4), then for each its index (4), length (4), bitfield length (4) and bitfield of 16 KiB blocks.
namespace EnginePartial {

// The control file the engine keeps beside `filePath`.
QString controlFilePath(const QString &filePath);

// The length of the leading part of the package that `control` records as written: the run of finished
// pieces from the first, and the leading finished blocks of the unfinished piece that follows that run.
// 0 when the bytes are not such a control file (another version, a torrent's, cut short, inconsistent), or
// when they describe a package whose length is not `packageLength` (0: not known).
qint64 wholePrefix(const QByteArray &control, qint64 packageLength);

// Cuts the package file at `filePath` back to the part its engine control file records as whole (to nothing
// when the control file cannot be read) and removes the control file: the file is then one that a download
// from its end may continue, and a later engine run starts from that part rather than from pieces the file
// no longer holds. Without a control file nothing happens: the file is none of the engine's unfinished ones.
// Returns the length kept, or -1 when there was no control file.
qint64 keepWholePrefix(const QString &filePath, qint64 packageLength);

} // namespace EnginePartial
