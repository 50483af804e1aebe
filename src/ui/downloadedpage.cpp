/*
 * Sets up the completion window from its form, frameless, with the product's icon, title, colours
 * and name from the configuration. Minimise puts the window away, close closes it, and Start Now
 * emits sigStartExe for the owner to act on. A start failure replaces the success text and
 * disables the button, and changeEvent applies that state again after every language change.
 */
#include "ui/downloadedpage.h"

#include "buildsettings.h"
#include "core/appconfig.h"
#include "ui/desktopsupport.h"

#include <QDir>
#include <QPushButton>

DownloadedPage::DownloadedPage(QWidget *parent)
    : BaseWidget(parent)
{
    ui.setupUi(this);
    makeFrameless();

    const QString key = QLatin1String(BuildSettings::productKey);
    AppConfig *config = AppConfig::instance();
    setWindowIcon(QIcon(QStringLiteral(":/image/logo-%1.png").arg(key)));
    setWindowTitle(config->app_title_name);

    ui.start_btn->setStyleSheet(
        QStringLiteral("QPushButton { border-radius: 20px; background: %1; color: white; font-size: 20px; "
                       "font-weight: 460; } QPushButton:hover { background: %2; }")
            .arg(config->normal_color)
            .arg(config->hover_color));

    const WindowButtons buttons = addWindowButtons();
    minButton = buttons.minimise;
    closeButton = buttons.close;

    ui.label_6->setText(config->app_name);
    ui.label_4->setPixmap(QPixmap(QStringLiteral(":/image/logo-%1.png").arg(key)));

    // Hidden rather than minimised where the tray menu can bring the window back; minimised elsewhere.
    connect(minButton, &QPushButton::clicked, this, [this] { DesktopSupport::putAway(this); },
            Qt::DirectConnection);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close, Qt::DirectConnection);
    connect(ui.start_btn, &QPushButton::clicked, this, &DownloadedPage::sigStartExe);
}

void DownloadedPage::showStartFailure(const QString &path)
{
    // Kept so that changeEvent can restore the failure text after retranslateUi resets the form.
    startFailurePath = path;
    ui.label->setWordWrap(true);
    ui.label->setText(tr("The product cannot be started: %1").arg(QDir::toNativeSeparators(path)));
    // With the button disabled, it emits no more sigStartExe.
    ui.start_btn->setEnabled(false);
}

void DownloadedPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        // The form's text would claim success again.
        if (!startFailurePath.isEmpty())
            showStartFailure(startFailurePath);
    }
    QWidget::changeEvent(event);
}
