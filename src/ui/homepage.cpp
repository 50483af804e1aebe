#include "homepage.h"

#include "buildsettings.h"
#include "core/appconfig.h"
#include "core/eventrecord.h"
#include "core/webaddress.h"
#include "platform/filelock.h"
#include "ui/currentpage.h"
#include "ui/desktopsupport.h"
#include "ui/downloadingpage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QListView>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPair>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <iterator>

namespace {

const char *const kInstallButtonStyle =
    "QPushButton { border-radius: 20px; background: %1; color: white; font-size: 20px; font-weight: 460; } "
    "QPushButton:hover { background: %2; }          QPushButton:disabled { background: %3; }";

// The "QComboBox1" rule names no widget class and so styles nothing; it is kept as the product's look
// was designed with it inert.
const char *const kLanguageBoxStyle =
    "QComboBox{ background-color: white;border:1px solid rgba(239, 239, 239, 1); color: rgba(16, 20, 23, 1); "
    "border-radius: 4px; padding-left: 12px; font-size: 14px;line-height:20px;} "
    "QComboBox::drop-down { border-width: 0px; border-image:url(:/image/arrow.png);width: 20px;height:20px; "
    "margin-right: 6px; margin-top : 6px; } "
    "QComboBox QListView { outline: none;background-color: #FFF; border:1px solid #DEE3EF; font-size: 14px; "
    "border-radius: 4px; margin: 5px 0 0 0;} "
    "QComboBox1 QListView::item { height: 28px; padding: 12 15px 0 9px; color: #101417; "
    "border-top-left-radius: 4px; border-top-right-radius: 4px;border-bottom: 1px solid rgba(0,0,0,0.05); } "
    "QComboBox QListView::item:selected { background-color: %1;}";

const char *const kLinkStyle = "text-decoration: underline; color:%1";

constexpr int kClosedHeight = 344;
constexpr int kOpenHeight = 476;

QString productKey()
{
    return QString::fromUtf8(BuildSettings::productKey);
}

QString logoPath()
{
    return QStringLiteral(":/image/logo-%1.png").arg(productKey());
}

} // namespace

HomePage::HomePage(QWidget *parent)
    : BaseWidget(parent)
{
    initUi();
    absoluteFile();
    initLanguage();
    initTrayIcon();
    // Runs once the event loop runs, after `main` has shown the window. The window is the timer's
    // context, so a window destroyed before the loop runs (as in tests) drops the call instead of
    // running it on a dead object.
    QTimer::singleShot(0, this, [this] { startUp(); });

    connect(ui.install_btn, &QPushButton::clicked, this, &HomePage::onInstallClicked);
    connect(ui.change_path_btn, &QPushButton::clicked, this, &HomePage::onChangePathBtnClick);
    connect(ui.language_box, QOverload<int>::of(&QComboBox::activated), this, &HomePage::onChangeLanguage);
    connect(ui.label_privacy, &StdLabel::sClicked, this, &HomePage::onPrivacyClicked);
    connect(ui.label_eula, &StdLabel::sClicked, this, &HomePage::onEulaClicked);
}

HomePage::~HomePage()
{
    // The window's configuration ends with it: a later event (another window's, in tests) must not carry
    // its product or go to its event log.
    EventRecord::instance()->stop();
    EventRecord::instance()->clearDownloadConfig();
    delete trayIcon;
    if (currentPage == this)
        currentPage = nullptr;
}

void HomePage::setDownloadDuration(int milliseconds)
{
    downloadDuration = milliseconds;
}

void HomePage::initUi()
{
    ui.setupUi(this);
    makeFrameless();
    setWindowIcon(QIcon(logoPath()));

    // A plain list in place of the dropdown's own view; the popup window keeps its frameless flags.
    auto *languageView = new QListView();
    languageView->setFixedHeight(256);
    ui.language_box->setView(languageView);

    const AppConfig *appConfig = AppConfig::instance();
    ui.language_box->setStyleSheet(QString::fromLatin1(kLanguageBoxStyle).arg(appConfig->hover_color));
    ui.install_btn->setStyleSheet(QString::fromLatin1(kInstallButtonStyle)
                                      .arg(appConfig->normal_color)
                                      .arg(appConfig->hover_color)
                                      .arg(appConfig->disabled_color));

    loadingPixmap.load(QStringLiteral(":/image/loading.png"));
    loadingLabel = new QLabel(ui.install_btn);
    loadingLabel->setGeometry(200, 10, 20, 20);
    loadingLabel->setScaledContents(true);
    loadingLabel->setPixmap(loadingPixmap);
    loadingLabel->hide();

    loadingTimer = new QTimer(this);
    connect(loadingTimer, &QTimer::timeout, this, [this] {
        loadingAngle += 10;
        rotateLoading(loadingAngle);
    });

    const WindowButtons buttons = addWindowButtons();
    minButton = buttons.minimise;
    closeButton = buttons.close;
    connect(minButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    ui.path_wd->installEventFilter(this);
    currentPage = this;
    localAppDataDir = localAppDataPath();
    ui.label_6->setText(appConfig->app_name);
    ui.label_4->setPixmap(QPixmap(logoPath()));
    ui.label_privacy->setStyleSheet(QString::fromLatin1(kLinkStyle).arg(appConfig->normal_color));
    ui.label_eula->setStyleSheet(QString::fromLatin1(kLinkStyle).arg(appConfig->normal_color));
    ui.expand_wd->installEventFilter(this);
    showSettings(settingsExpanded);
}

void HomePage::showSettings(bool open)
{
    ui.label_8->setPixmap(QPixmap(open ? QStringLiteral(":/image/chevron-up.png")
                                       : QStringLiteral(":/image/chevron-down.png")));
    ui.widget_3->setVisible(open);
    setFixedHeight(open ? kOpenHeight : kClosedHeight);
}

void HomePage::setInstallPathText(const QString &path, int width)
{
    const QFontMetrics metrics(ui.setup_path->font());
    ui.setup_path->setText(metrics.elidedText(path, Qt::ElideRight, width));
}

// The spinner's place is x 200 in the button, just right of the English "Install". Longer translations
// ("Installieren", "インストール") reach past that, so there it moves right to clear the text.
void HomePage::placeLoading()
{
    QPushButton *button = ui.install_btn;
    button->ensurePolished(); // the button's 20-px font comes from its style sheet
    const int textEnd = (button->width() + button->fontMetrics().horizontalAdvance(button->text())) / 2;
    loadingLabel->move(qMax(200, textEnd + 8), 10);
}

void HomePage::showLoading()
{
    placeLoading();
    loadingLabel->show();
    loadingTimer->start(50);
}

void HomePage::hideLoading()
{
    loadingLabel->hide();
    loadingTimer->stop();
}

void HomePage::rotateLoading(int angle)
{
    loadingAngle = angle;
    const int w = loadingPixmap.width();
    const int h = loadingPixmap.height();

    QPixmap rotated(w, h);
    rotated.fill(Qt::transparent);
    QPainter painter(&rotated);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(w / 2, h / 2);
    painter.rotate(angle);
    painter.translate(-(w / 2), -(h / 2));
    painter.drawPixmap(0, 0, loadingPixmap);
    painter.end();

    loadingLabel->setPixmap(rotated);
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.path_wd && event->type() == QEvent::MouseButtonPress) {
        onChangePathBtnClick();
    } else if (watched == ui.expand_wd && event->type() == QEvent::MouseButtonPress) {
        settingsExpanded = !settingsExpanded;
        showSettings(settingsExpanded);
        EventRecord::instance()->addEvent(QStringLiteral("install_click_settings"), QString());
    }
    // The press still reaches the box, so that the window's own handling (dragging) is unchanged.
    return false;
}

void HomePage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        if (loadingLabel)
            placeLoading();
    }
    BaseWidget::changeEvent(event);
}

// Languages, tray and links.

namespace {

struct Language
{
    const char *code;
    const char *installerName;
};

// In the order of the language box's items.
const Language kLanguages[] = {
    {"en", "English"}, {"it", "Italian"},    {"de", "German"}, {"fr", "French"},
    {"pt", "Portuguese"}, {"pl", "Polish"}, {"es", "Spanish"}, {"ja", "Japanese"},
    {"ko", "Korean"},  {"zh-cn", "CN"},      {"zh-tw", "TC"},
};

// Traditional Chinese has no system language of its own here: every Chinese locale opens in "zh-cn".
const QPair<QLocale::Language, const char *> kLocaleLanguages[] = {
    {QLocale::English, "en"},    {QLocale::Italian, "it"}, {QLocale::German, "de"},
    {QLocale::French, "fr"},     {QLocale::Portuguese, "pt"}, {QLocale::Polish, "pl"},
    {QLocale::Spanish, "es"},    {QLocale::Japanese, "ja"}, {QLocale::Korean, "ko"},
    {QLocale::Chinese, "zh-cn"},
};

constexpr int kWindowWidth = 612;

} // namespace

void HomePage::initLanguage()
{
    for (int i = 0; i < int(std::size(kLanguages)); ++i)
        languageCodes.insert(i, QString::fromLatin1(kLanguages[i].code));
    for (const auto &entry : kLocaleLanguages)
        localeLanguageCodes.insert(int(entry.first), QString::fromLatin1(entry.second));

    const QLocale::Language systemLanguage = QLocale::system().language();
    const QString code = localeLanguageCodes.value(int(systemLanguage), QStringLiteral("en"));

    // Choosing the start language is not a user's choice: nothing is recorded and no slot runs.
    ui.language_box->blockSignals(true);
    for (auto it = languageCodes.cbegin(); it != languageCodes.cend(); ++it) {
        if (it.value() == code) {
            ui.language_box->setCurrentIndex(it.key());
            break;
        }
    }
    ui.language_box->blockSignals(false);

    loadLanguage(code);
    qDebug().noquote() << "System Language:" << QLocale::languageToString(systemLanguage);
}

void HomePage::loadLanguage(const QString &code)
{
    if (!translator)
        translator = new QTranslator(this);
    if (!qtTranslator)
        qtTranslator = new QTranslator(this);
    // Qt's own texts (the message boxes' "OK" and "Cancel") come from Qt's catalogue of the language;
    // English, and a language it lacks, keep Qt's built-in English.
    QCoreApplication::removeTranslator(qtTranslator);
    const QString qtLocale = QString(code).replace(QLatin1Char('-'), QLatin1Char('_'));
    if (qtTranslator->load(QLocale(qtLocale), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTranslator);
    // Installing again is what makes every window retranslate itself (a language-change event each).
    if (translator->load(QStringLiteral(":/ts/%1.qm").arg(code.isEmpty() ? QStringLiteral("en") : code)))
        QCoreApplication::installTranslator(translator);

    // The form is 622 pixels wide; Japanese loaded first keeps that width, every other language fixes 612.
    if (code != QLatin1String("ja"))
        setFixedWidth(kWindowWidth);

    for (const Language &language : kLanguages) {
        if (code == QLatin1String(language.code)) {
            languageName = QString::fromLatin1(language.installerName);
            break;
        }
    }
}

void HomePage::onChangeLanguage(int index)
{
    EventRecord::instance()->addEvent(QStringLiteral("install_settings_language"), QString());
    loadLanguage(languageCodes.value(index, QStringLiteral("en")));
}

void HomePage::initTrayIcon()
{
    if (trayIcon)
        return;
    trayIcon = new QSystemTrayIcon(QIcon(logoPath()));
    // No configuration has arrived yet, so this is empty for now.
    trayIcon->setToolTip(config.appName);

    // Lives to the end of the process, like the windows it brings back.
    auto *menu = new QMenu();
    connect(menu->addAction(QStringLiteral("Show Window")), &QAction::triggered, this, &HomePage::showCurrentPage);
    connect(menu->addAction(QStringLiteral("Exit")), &QAction::triggered, this, &HomePage::onQuit);

    connect(trayIcon, &QSystemTrayIcon::activated, this, &HomePage::onTrayActivated);
    trayIcon->setContextMenu(menu);
    trayIcon->show();
}

void HomePage::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A context click opens the menu by itself.
    if (reason == QSystemTrayIcon::Trigger)
        showCurrentPage();
}

void HomePage::showCurrentPage()
{
    if (!currentPage)
        return;
    currentPage->show();
    currentPage->showNormal();
    currentPage->activateWindow();
}

void HomePage::onQuit()
{
    QCoreApplication::quit();
}

void HomePage::onHide()
{
    // Without a tray nothing could bring a hidden window back, and a later failure would go unseen.
    if (downloadingPage)
        DesktopSupport::putAway(downloadingPage);
}

void HomePage::openInBrowser(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!isWebAddress(url)) {
        qWarning().noquote() << "[openInBrowser]: not a web page, not opened:" << address;
        return;
    }
    QDesktopServices::openUrl(url);
}

void HomePage::onPrivacyClicked()
{
    openInBrowser(config.privacyUrl);
}

void HomePage::onEulaClicked()
{
    openInBrowser(config.eulaUrl);
}
