/*
 * Trusts the test CA, starts an HTTPS event sink, and gives the process-wide event recorder a
 * download configuration whose log URL is the sink's install-log path.
 */
#include "support/localeventlog.h"

#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "support/testcertificates.h"

LocalEventLog::LocalEventLog(const QString &appName, const QString &version)
{
    TestCertificates::shared().trustCa();
    server = std::make_unique<EventSink>();
    DownloadConfig target;
    target.appName = appName;
    target.version = version;
    target.logApiUrl = server->url(QStringLiteral("/common/addInstallLogs"));
    EventRecord::instance()->setDownloadConfig(target);
}
