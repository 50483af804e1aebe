/*
 * Serves the configuration service on loopback HTTPS: each POST, on any path, goes to
 * State::handle, which records the request body and answers by the current Mode with the stored
 * body, a 404, a dropped connection, or an Endless or Trickle reply written by content providers.
 * State holds everything that handler threads and the test share under one mutex; setters replace
 * values, readers copy them out. encrypt builds the "data" text with OpenSSL, so the installer's
 * decryption can be given payloads of any shape.
 */
#include "support/configservice.h"

#include "buildsettings.h"
#include "support/acceptedsockets.h"
#include "support/loopbackhttpsserver.h"

#include <QJsonDocument>

#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Shared with the server's handler threads; every field except https and stop is read and written
// only under mutex.
struct ConfigService::State
{
    mutable std::mutex mutex;
    QByteArray body = "{}";
    Mode mode = Mode::Answer;
    qint64 faultBound = -1;
    // Reset at the start of each Endless or Trickle request, so it always describes the latest
    // one.
    FaultReply faultReply;
    QList<QByteArray> requests;
    bool stopping = false;
    std::condition_variable stop;
    // Last, so it stops (and no handler runs) before the members above go.
    LoopbackHttpsServer https;

    // The body runs before any member is destroyed, so a waiting pause returns false at once and
    // its provider ends the reply before https, destroyed first, stops.
    ~State()
    {
        // A trickle waiting between two bytes must not hold the server's end.
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        stop.notify_all();
    }

    // False when the service is being destroyed.
    bool pause(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // With a predicate, wait_for returns true when stopping became true, so pause is true only
        // when the whole delay passed.
        return !stop.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    // Records what one faulty reply has written; false when the client has gone.
    bool sent(httplib::DataSink &sink, const QByteArray &bytes)
    {
        // Written outside the lock, since a write to a slow client may block; only the counters
        // are updated under it.
        const bool written = sink.write(bytes.constData(), size_t(bytes.size()));
        std::lock_guard<std::mutex> lock(mutex);
        if (written)
            faultReply.bytesSent += bytes.size();
        else
            faultReply.clientLeft = faultReply.ended = true;
        return written;
    }

    void ended()
    {
        std::lock_guard<std::mutex> lock(mutex);
        faultReply.ended = true;
    }

    bool beyondBound()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return faultBound >= 0 && faultReply.bytesSent >= faultBound;
    }

    void endless(const QByteArray &answer, httplib::Response &response)
    {
        // The answer without its closing quote and brace: a valid beginning whose "data" text never ends.
        const QByteArray beginning = answer.endsWith("\"}") ? answer.left(answer.size() - 2) : answer;
        response.status = 200;
        response.set_chunked_content_provider("application/json", [this, beginning](size_t offset, httplib::DataSink &sink) {
            // Offset 0 means the first call; later calls either close the string and end once past
            // the bound, or add 64 KiB and pause one millisecond.
            if (offset == 0)
                return sent(sink, beginning);
            if (beyondBound()) {
                sent(sink, "\"}");
                sink.done();
                ended();
                return true;
            }
            // About 64 MB a second: a fast link, and a bound a test reaches in a second, not at once.
            return sent(sink, QByteArray(64 * 1024, 'A')) && pause(1);
        });
    }

    void trickle(const QByteArray &answer, httplib::Response &response)
    {
        response.status = 200;
        // The Content-Length is the whole answer, so the client waits for every byte; offset
        // counts the bytes already written.
        response.set_content_provider(size_t(answer.size()), "application/json",
                                      [this, answer](size_t offset, size_t, httplib::DataSink &sink) {
            const QByteArray rest = answer.mid(int(offset));
            // Past the bound, everything left goes out in one write, the reply being marked ended
            // first.
            if (beyondBound()) {
                ended();
                return sent(sink, rest);
            }
            if (!sent(sink, rest.left(1)))
                return false;
            if (rest.size() == 1)
                ended();
            return pause(1000);
        });
    }

    void handle(const httplib::Request &request, httplib::Response &response)
    {
        QByteArray answer;
        Mode answerMode;
        {
            // Body and mode are copied under the lock, so a setter called during a reply affects
            // only later requests.
            std::lock_guard<std::mutex> lock(mutex);
            requests.append(QByteArray::fromStdString(request.body));
            answer = body;
            answerMode = mode;
            if (mode == Mode::Endless || mode == Mode::Trickle)
                faultReply = FaultReply();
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
        case Mode::Endless:
            endless(answer, response);
            return;
        case Mode::Trickle:
            trickle(answer, response);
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
    // The pattern matches every path, so url() with any path reaches this handler.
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
    // The compact JSON text is what gets encrypted; each setter below wraps one level less.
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

void ConfigService::setFaultBound(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->faultBound = bytes;
}

ConfigService::FaultReply ConfigService::lastFaultReply() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->faultReply;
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
    // Key or vector texts of the wrong length give an empty result.
    if (key.size() != 32 || iv.size() != 16)
        return QByteArray();

    // CBC with OpenSSL's default padding adds 1 to 16 bytes, so this size always suffices; e.g. 20
    // plain bytes encrypt to 32.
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
    // Only the length + tail bytes actually written are Base64-encoded; any failed step yields an
    // empty array.
    return ok ? out.left(length + tail).toBase64() : QByteArray();
}
