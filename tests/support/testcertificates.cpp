/*
 * Builds a throwaway PKI with OpenSSL. A P-256 CA is written as PEM files into a temporary folder,
 * then server certificates, signed by that CA or by themselves, are written beside it. issue()
 * reads the CA certificate and key back from those files for each new certificate, so the
 * constructor must write them before its first issue() call. Any failure that check() catches
 * throws std::runtime_error. A file-scope pointer keeps the constructed instance, so its folder
 * can be removed even when static destructors never run.
 */
#include "support/testcertificates.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace {

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

void addExtension(X509 *cert, X509V3_CTX *ctx, int nid, const char *value)
{
    // X509V3_EXT_conf_nid parses the value text in OpenSSL's configuration syntax; X509_add_ext
    // appends a copy at position -1, so the parsed extension is freed right after.
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    check(extension, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by `issuerKey` (its own key when there is no issuer certificate).
X509 *makeCertificate(EVP_PKEY *key, const char *commonName, long serial, X509 *issuer, EVP_PKEY *issuerKey,
                      bool isCa, const QByteArray &subjectAltNames, bool expired)
{
    X509 *cert = X509_new();
    // Version field 2 means X.509 v3, which is needed for the extensions added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    const long day = 24 * 3600;
    // An expired certificate was valid from three days ago until one day ago. Any other
    // certificate starts an hour in the past, so a slightly late client clock still accepts it,
    // and lasts 30 days.
    X509_gmtime_adj(X509_getm_notBefore(cert), expired ? -3 * day : -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), expired ? -day : 30 * day);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName),
                               -1, -1, 0);
    // With no issuer certificate, the subject also becomes the issuer, which makes the certificate
    // self-signed.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    addExtension(cert, &ctx, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(cert, &ctx, NID_key_usage,
                 isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    // Only leaf certificates get serverAuth and subject alternative names; a CA gets neither.
    if (!isCa) {
        addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth");
        if (!subjectAltNames.isEmpty())
            addExtension(cert, &ctx, NID_subject_alt_name, subjectAltNames.constData());
    }
    // Falls back to the certificate's own key when no issuer key is given.
    check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void writeCertificate(X509 *cert, const QString &path)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "w");
    check(file, "open certificate file");
    PEM_write_X509(file, cert);
    std::fclose(file);
}

void writeKey(EVP_PKEY *key, const QString &path)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "w");
    check(file, "open key file");
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

X509 *readCertificate(const QString &path)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "r");
    check(file, "read CA certificate");
    X509 *cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return cert;
}

EVP_PKEY *readKey(const QString &path)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "r");
    check(file, "read CA key");
    EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key;
}

// Set by the constructor so that removeShared() can reach the instance without touching the
// function-local static.
TestCertificates *made = nullptr;

} // namespace

TestCertificates &TestCertificates::shared()
{
    // Built on the first call. If the constructor throws, C++ tries the construction again on the
    // next call.
    static TestCertificates certificates;
    return certificates;
}

void TestCertificates::removeShared()
{
    if (made)
        made->dir.remove();
}

TestCertificates::TestCertificates()
{
    made = this;
    check(dir.isValid(), "temporary folder");
    caFile = dir.filePath(QStringLiteral("ca.pem"));
    caKeyFile = dir.filePath(QStringLiteral("ca.key"));
    EVP_PKEY *caKey = EVP_EC_gen("P-256");
    check(caKey, "CA key");
    // The CA takes serial 1, and every certificate issued later takes the next number, so serials
    // never repeat within one instance.
    X509 *ca = makeCertificate(caKey, "Kestrowan Test CA", nextSerial++, nullptr, nullptr, true, QByteArray(), false);
    // The CA is written to disk first because every issue() call reads it back from these two
    // files.
    writeCertificate(ca, caFile);
    writeKey(caKey, caKeyFile);
    X509_free(ca);
    EVP_PKEY_free(caKey);

    const QString localNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");
    serverPair = issue(QStringLiteral("server"), localNames);
    selfSignedPair = issue(QStringLiteral("selfsigned"), localNames, BySelf);
    expiredPair = issue(QStringLiteral("expired"), localNames, ByCa, true);
    // Its only DNS name, other.invalid, also becomes its common name.
    wrongHostPair = issue(QStringLiteral("wronghost"), QStringLiteral("DNS:other.invalid"));
}

TestCertificates::Pair TestCertificates::issue(const QString &fileBase, const QString &subjectAltNames,
                                               Signer signer, bool expired, const QString &commonNameGiven)
{
    Pair pair{dir.filePath(fileBase + QStringLiteral(".pem")), dir.filePath(fileBase + QStringLiteral(".key"))};
    EVP_PKEY *key = EVP_EC_gen("P-256");
    check(key, "server key");
    // For BySelf both stay null; makeCertificate then signs with the new key and names the
    // certificate as its own issuer.
    X509 *ca = signer == ByCa ? readCertificate(caFile) : nullptr;
    EVP_PKEY *caKey = signer == ByCa ? readKey(caKeyFile) : nullptr;
    // The common name repeats the first DNS name, so that a client that falls back to it still sees
    // only the names this certificate is for.
    QByteArray commonName("localhost");
    for (const QString &entry : subjectAltNames.split(QLatin1Char(','))) {
        if (entry.trimmed().startsWith(QLatin1String("DNS:"))) {
            commonName = entry.trimmed().mid(4).toLatin1();
            break;
        }
    }
    if (!commonNameGiven.isEmpty())
        commonName = commonNameGiven.toLatin1();
    X509 *cert = makeCertificate(key, commonName.constData(), nextSerial++, ca, caKey, false,
                                 subjectAltNames.toLatin1(), expired);
    writeCertificate(cert, pair.certificate);
    writeKey(key, pair.key);
    X509_free(cert);
    // Both free functions accept null, which is the BySelf case.
    X509_free(ca);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(key);
    return pair;
}

void TestCertificates::trustCa() const
{
    // Sets the variable for the whole process, so clients created after this call read the CA
    // file.
    qputenv("SSL_CERT_FILE", QFile::encodeName(caFile));
    // The hashed-directory half of the default store is pointed at an empty folder, so the system's
    // own CAs take no part.
    const QString emptyDir = dir.filePath(QStringLiteral("no-hashed-certificates"));
    QDir().mkpath(emptyDir);
    qputenv("SSL_CERT_DIR", QFile::encodeName(emptyDir));
}
