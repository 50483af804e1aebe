/*
 * Adds the certificates from the file that SSL_CERT_FILE names to Qt's default SSL configuration
 * and returns how many were added.
 */
#include "certificatetrust.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

int trustCertificateFileFromEnvironment()
{
    const QByteArray path = qgetenv("SSL_CERT_FILE");
    if (path.isEmpty())
        return 0;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(QFile::decodeName(path));
    if (certificates.isEmpty())
        return 0;
    // Copying the default, adding to it and setting it back keeps the authorities it already
    // holds.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return certificates.size();
}
