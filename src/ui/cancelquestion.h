#pragma once

class QWidget;

// The question a window asks when the user closes it during the install: records `install_close` first
// (the attempt counts, whatever the answer), then asks with a modal box owned by `window`, its texts
// translated in the window's own context. True when the user answers OK.
bool confirmCancelInstallation(QWidget *window, const char *context);
