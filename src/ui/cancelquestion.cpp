/*
 * Records the close attempt, then shows a modal OK/Cancel box owned by the window, with its texts
 * translated in the caller's context and the configured product name filled in.
 */
#include "ui/cancelquestion.h"

#include "core/appconfig.h"
#include "core/eventrecord.h"

#include <QCoreApplication>
#include <QMessageBox>

bool confirmCancelInstallation(QWidget *window, const char *context)
{
    EventRecord::instance()->addEvent(QStringLiteral("install_close"), QString());
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate(context, "Information"),
                    QCoreApplication::translate(context,
                                                "Installation in progress. Are you sure you want to cancel %1 "
                                                "installation?")
                        .arg(AppConfig::instance()->app_name),
                    QMessageBox::Ok | QMessageBox::Cancel, window);
    return box.exec() == QMessageBox::Ok;
}
