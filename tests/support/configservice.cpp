#include "support/configservice.h"

#include "buildsettings.h"
#include "support/acceptedsockets.h"
#include "support/loopbackhttpsserver.h"

#include <QJsonDocument>

#include <httplib.h>
#include <openssl/evp.h>

#include <mutex>

struct ConfigService::State
{
    mutable std::mutex mutex;
    QByteArray body = "{}";
    Mode mode = Mode::Answer;
    QList<QByteArray> requests;
    // Last, so it stops (and no handler runs) before the members above go.
    LoopbackHttpsServer https;

    void handle(const httplib::Request &request, httplib::Response &response)
    {
        QByteArray answer;
        Mode answerMode;
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.append(QByteArray::fromStdString(request.body));
            answer = body;
            answerMode = mode;
        }
        switch (answerMode) {
        case Mode::Drop:
            // The client sees the connection close before any byte of an answer.
            shutdownAccepted(quint16(request.local_port), request.remote_port);
            return;
        case Mode::NotFound:
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        case Mode::Answer:
            response.status = 200;
            response.set_content(answer.toStdString(), "application/json");
            return;
        }
    }

    void setBody(const QByteArray &replyBody)
    {
        std::lock_guard<std::mutex> lock(mutex);
        body = replyBody;
    }
};

ConfigService::ConfigService(quint16 port)
    : d(new State)
{
    d->https.server().Post(".*", [this](const httplib::Request &request, httplib::Response &response) {
        d->handle(request, response);
    });
    // One request per connection: nothing idles in a keep-alive wait when the service is destroyed.
    d->https.server().set_keep_alive_max_count(1);
    d->https.start(port);
}

ConfigService::~ConfigService() = default;

bool ConfigService::isListening() const
{
    return d->https.isListening();
}

quint16 ConfigService::port() const
{
    return d->https.port();
}

QString ConfigService::url(const QString &path) const
{
    return QStringLiteral("https://localhost:%1%2").arg(d->https.port()).arg(path);
}

void ConfigService::setConfiguration(const QJsonObject &config)
{
    setPlainText(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

void ConfigService::setPlainText(const QByteArray &plain)
{
    setDataText(encrypt(plain));
}

void ConfigService::setDataText(const QByteArray &data)
{
    const QJsonObject reply{{QStringLiteral("data"), QString::fromUtf8(data)}};
    setReplyBody(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void ConfigService::setReplyBody(const QByteArray &body)
{
    d->setBody(body);
}

void ConfigService::setMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->mode = mode;
}

int ConfigService::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests.size();
}

QList<QByteArray> ConfigService::requestBodies() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

QByteArray ConfigService::encrypt(const QByteArray &plain)
{
    // The key text's first 32 characters and the vector text's 16 characters are the bytes themselves.
    const QByteArray key = QByteArray(BuildSettings::aesKey).left(32);
    const QByteArray iv(BuildSettings::aesIv);
    if (key.size() != 32 || iv.size() != 16)
        return QByteArray();

    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int length = 0;
    int tail = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const bool ok = ctx
        && EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const uchar *>(key.constData()),
                              reinterpret_cast<const uchar *>(iv.constData()))
        && EVP_EncryptUpdate(ctx, reinterpret_cast<uchar *>(out.data()), &length,
                             reinterpret_cast<const uchar *>(plain.constData()), plain.size())
        && EVP_EncryptFinal_ex(ctx, reinterpret_cast<uchar *>(out.data()) + length, &tail);
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out.left(length + tail).toBase64() : QByteArray();
}
