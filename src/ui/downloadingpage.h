#pragma once

#include "ui/basewidget.h"
#include "ui/stdlabel.h"
#include "ui_downloading_page.h"

class QPushButton;

// The small window shown while the package downloads and its installer runs: one progress bar and
// either the progress line or the failure line with its two links, plus "Hide". It owns no part of
// the install flow; the home window drives it and listens to its four signals.
class DownloadingPage : public BaseWidget
{
    Q_OBJECT

public:
    explicit DownloadingPage(QWidget *parent = nullptr);

    // A negative percent is ignored (the engine reports -1 before it knows the size).
    void setDownloadPercent(int percent);
    void setInstallPercent(int percent);
    // 0 shows the progress line, 1 the failure line.
    void showPage(int index);
    int currentPageIndex() const;
    int progressValue() const;

    // Gives the button a fixed width: the text's advance plus twice the margin when the text is wider
    // than the minimum, else the minimum.
    static void fitButtonWidth(const QString &text, int minWidth, QPushButton *button, int margin);

signals:
    void sHide();
    void sDownloadCompletePkg();
    void sRetry();
    void sRetryDownload();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Ui::downloading_pageClass ui;
    StdLabel slowDownloadLink;
};
