#pragma once

#include <QUrl>

// Whether an address taken from the download configuration may be handed to the desktop's opener: only
// a web page (http or https, with a host) is. Anything else (a local file, a .desktop launcher, a script
// URL, an empty text) would let the configuration run or open things on this machine.
bool isWebAddress(const QUrl &url);
