#pragma once

class QWidget;

// The installer window presented now: the home window until the flow moves on, then the downloading
// window, then the completed window. The tray brings this one back, and the download watchdog only acts
// on the downloading window while it is the one presented.
extern QWidget *currentPage;
