/*
 * Drives the download-and-install window. The owner feeds it percentages, switches its stacked
 * pages and reads back the current page and progress. Its button and clickable labels are
 * forwarded as signals: retry, hide, slow-download link and completed package. Closing it asks the
 * cancel question, and the close is ignored unless the user confirms.
 */
#include "ui/downloadingpage.h"

#include "buildsettings.h"
#include "core/appconfig.h"
#include "ui/cancelquestion.h"

#include <QCloseEvent>
#include <QPushButton>

DownloadingPage::DownloadingPage(QWidget *parent)
    : BaseWidget(parent)
    , slowDownloadLink(nullptr)
{
    ui.setupUi(this);
    makeFrameless();

    AppConfig *config = AppConfig::instance();
    setWindowTitle(config->app_title_name);

    ui.progressBar->setStyleSheet(
        QStringLiteral("QProgressBar{background-color: rgba(217, 217, 217, 1); border-radius: 4px;}"
                       "\t\t\t\t\t\t\t\t QProgressBar::chunk{background-color: %1; border-radius: 4px;}")
            .arg(config->normal_color));
    setWindowIcon(QIcon(QStringLiteral(":/image/logo-%1.png").arg(QLatin1String(BuildSettings::productKey))));
    ui.progressBar->setValue(0);

    ui.hide_btn->setText(tr("Hide"));
    ui.hide_btn->adjustSize();

    // The link is a member object given this window as parent, and it starts hidden.
    slowDownloadLink.setParent(this);
    slowDownloadLink.setText(tr("If the download speed is slow, click me"));
    slowDownloadLink.setGeometry(50, 90, 800, 30);
    slowDownloadLink.hide();

    fitButtonWidth(ui.hide_btn->text(), 80, ui.hide_btn, 12);

    connect(&slowDownloadLink, &StdLabel::sClicked, this, &DownloadingPage::sRetryDownload, Qt::DirectConnection);
    connect(ui.hide_btn, &QPushButton::clicked, this, &DownloadingPage::sHide, Qt::DirectConnection);
    connect(ui.downPath, &StdLabel::sClicked, this, &DownloadingPage::sDownloadCompletePkg, Qt::DirectConnection);
    connect(ui.retryBtn, &StdLabel::sClicked, this, &DownloadingPage::sRetry, Qt::DirectConnection);
}

void DownloadingPage::setDownloadPercent(int percent)
{
    // A negative value leaves both the bar and the text as they were; setInstallPercent has no
    // such check.
    if (percent < 0)
        return;
    ui.progressBar->setValue(percent);
    ui.label_progress->setText(tr("Downloading...Please wait (%1% finished)").arg(percent));
}

void DownloadingPage::setInstallPercent(int percent)
{
    ui.progressBar->setValue(percent);
    ui.label_progress->setText(tr("Installing...Please wait (%1% finished)").arg(percent));
}

void DownloadingPage::showPage(int index)
{
    ui.stackedWidget->setCurrentIndex(index);
}

int DownloadingPage::currentPageIndex() const
{
    return ui.stackedWidget->currentIndex();
}

int DownloadingPage::progressValue() const
{
    return ui.progressBar->value();
}

void DownloadingPage::fitButtonWidth(const QString &text, int minWidth, QPushButton *button, int margin)
{
    const int advance = QFontMetrics(button->font()).horizontalAdvance(text);
    // With text 100 px wide, a minimum of 80 and a margin of 12, the width is 124. Text 60 px wide
    // keeps the width at 80.
    button->setFixedWidth(minWidth < advance ? advance + 2 * margin : minWidth);
}

void DownloadingPage::closeEvent(QCloseEvent *event)
{
    // Only a confirmed answer passes the event to the base handler; ignoring it keeps the window
    // open.
    if (confirmCancelInstallation(this, "DownloadingPage"))
        QWidget::closeEvent(event);
    else
        event->ignore();
}

void DownloadingPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        // After a language change the fit uses a 64-px minimum and 8-px margins, where the
        // constructor used 80 and 12.
        fitButtonWidth(ui.hide_btn->text(), 64, ui.hide_btn, 8);
    }
    QWidget::changeEvent(event);
}
