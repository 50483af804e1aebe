#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Certificates made at test time for the local HTTPS services: a CA, a server certificate it signs for
// "localhost" and 127.0.0.1, and the kinds of certificate a client must refuse. Files are PEM, in a
// temporary folder that lives as long as the test process and goes with it.
class TestCertificates
{
public:
    struct Pair
    {
        QString certificate; // PEM certificate file
        QString key;         // PEM private key file
    };

    // Made on first use; key generation is quick (P-256).
    static TestCertificates &shared();
    // Removes the shared certificates' folder, when they were made, for a process that ends without running
    // static destructors (see TestEngine::finishTestProcess). Nothing of them may be used afterwards.
    static void removeShared();

    QString caCertificate() const { return caFile; }
    // Signed by the CA for DNS:localhost and IP:127.0.0.1.
    Pair server() const { return serverPair; }
    // The same names, signed by itself.
    Pair selfSigned() const { return selfSignedPair; }
    // Signed by the CA, but its validity ended yesterday.
    Pair expired() const { return expiredPair; }
    // Signed by the CA for another host name only.
    Pair wrongHost() const { return wrongHostPair; }

    // Makes OpenSSL's default trust store the CA alone (SSL_CERT_FILE); clients read it when they are
    // made, so call this before the first one.
    void trustCa() const;

    enum Signer { ByCa, BySelf };
    // Issues a further server certificate; `subjectAltNames` in OpenSSL's form ("DNS:x,IP:1.2.3.4"), none
    // when empty. The common name is `commonName`, or else the first DNS name (else "localhost").
    Pair issue(const QString &fileBase, const QString &subjectAltNames, Signer signer = ByCa,
               bool expired = false, const QString &commonName = QString());

private:
    TestCertificates();

    QTemporaryDir dir;
    QString caFile;
    QString caKeyFile;
    Pair serverPair;
    Pair selfSignedPair;
    Pair expiredPair;
    Pair wrongHostPair;
    long nextSerial = 1;
};
