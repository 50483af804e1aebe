#pragma once

#include "platform/filewrite.h"

#include <QString>

// What the download engine's reason for a failed download says of the package file. Its numbers for a file
// it could not create, open or write (9: not enough disk space; 15: an existing file could not be opened;
// 16: a file could not be created or emptied; 17: a file I/O error; 18: a folder could not be made) are
// all this machine's refusal: no server can cure them. The system's own words for it come after "cause:"
// in the engine's message (and its error number, where the message gives "errNum="), and tell the kind:
// "No space left on device" is no room, also when the engine met it creating the file (no inodes left).
// The engine's report often keeps only its outermost words ("Download aborted.", "Write disk cache flush
// failure"): the system is then asked what it says to a file of the download's `length` (when known, else
// one byte) written in its `folder` now (Platform::probeFolderWrite): a package longer than the user's
// file-size limit is told so. Every other number of the engine's is no refusal.
Platform::WriteRefusal engineWriteRefusal(int errorCode, const QString &errorMessage, const QString &folder,
                                          qint64 length = 0);
