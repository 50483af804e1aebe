#pragma once

#include "ui/basewidget.h"
#include "ui_downloaded_page.h"

class QPushButton;

// The window shown once the product's installer has finished: logo, product name, "Installation
// Successful" and "Start Now". Its minimise button hides it (the tray can bring it back); its close
// button closes it without a question.
class DownloadedPage : public BaseWidget
{
    Q_OBJECT

public:
    explicit DownloadedPage(QWidget *parent = nullptr);

    // The installer finished but the product at `path` could not be started: the window says so in place
    // of "Installation Successful", and "Start Now" is of no more use.
    void showStartFailure(const QString &path);

signals:
    void sigStartExe();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::downloaded_pageClass ui;
    QPushButton *minButton;
    QPushButton *closeButton;
    QString startFailurePath; // the product that could not be started; empty while none failed
};
