/*
 * Defines the std::function signatures a request can carry as callbacks, and registers each one
 * with Qt's meta-type system under an explicit name. Values of these types can then travel inside
 * a QVariant and be recovered with handlerFromVariant. The registration is lazy: a type gets its
 * id the first time Qt asks for it, and that id is cached. The specialisations are written at
 * global scope, because QMetaTypeId lives there.
 */
#pragma once

#include <QAuthenticator>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QNetworkReply>
#include <QSslError>
#include <QSslPreSharedKeyAuthenticator>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// Callback types that can be bound to a request in function form. The meta-type name a variant
// reports for one of them (normalised: "std::function<void(QString)>") is the key to bind it under.
namespace Wirelet {

using VoidCallback = std::function<void(void)>;
using BytesCallback = std::function<void(QByteArray)>;
using StringCallback = std::function<void(QString)>;
using VariantMapCallback = std::function<void(QVariantMap)>;
using JsonObjectCallback = std::function<void(QJsonObject)>;
using ReplyCallback = std::function<void(QNetworkReply *)>;
using ProgressCallback = std::function<void(qint64, qint64)>;
using NetworkErrorCallback = std::function<void(QNetworkReply::NetworkError)>;
using PreSharedKeyCallback = std::function<void(QSslPreSharedKeyAuthenticator *)>;
using UrlCallback = std::function<void(QUrl)>;
using SslErrorsCallback = std::function<void(QList<QSslError>)>;
using AuthenticatorCallback = std::function<void(QAuthenticator *)>;
using HeaderListCallback = std::function<void(QList<QNetworkReply::RawHeaderPair>)>;
using HeaderMapCallback = std::function<void(QMap<QString, QString>)>;

// The stored value as a callback of type F; empty when it holds none and none can be converted.
template <typename F>
F handlerFromVariant(const QVariant &value)
{
    // qvariant_cast gives a default-constructed F (an empty function) when the variant holds
    // neither F nor anything convertible to it. Callers must therefore test the result before
    // calling it.
    return qvariant_cast<F>(value);
}

} // namespace Wirelet

// Like Q_DECLARE_METATYPE, but under a name written out apart from the type, since several of the
// names hold commas that a macro argument cannot.
#define WIRELET_DECLARE_CALLBACK(TYPE, NAME)                                                        \
    template <>                                                                                     \
    struct QMetaTypeId<TYPE>                                                                        \
    {                                                                                               \
        enum { Defined = 1 };                                                                       \
        static int qt_metatype_id()                                                                 \
        {                                                                                           \
            static QBasicAtomicInt metatypeId = Q_BASIC_ATOMIC_INITIALIZER(0);                      \
            if (const int id = metatypeId.loadAcquire())                                            \
                return id;                                                                          \
            const int newId = qRegisterMetaType<TYPE>(NAME, reinterpret_cast<TYPE *>(quintptr(-1))); \
            metatypeId.storeRelease(newId);                                                         \
            return newId;                                                                           \
        }                                                                                           \
    };

// Each line ties one callback type to the name string given beside it, and that string is what a
// variant holding the type reports as its type name. As with Q_DECLARE_METATYPE, the non-null
// dummy pointer passed to qRegisterMetaType makes it register the type under this name. Without
// it, the call would look the type up through this same qt_metatype_id and recurse. The id is
// published with release and read with acquire, so later calls skip registration.
WIRELET_DECLARE_CALLBACK(Wirelet::VoidCallback, "std::function<void (void)>")
WIRELET_DECLARE_CALLBACK(Wirelet::BytesCallback, "std::function<void (QByteArray)>")
WIRELET_DECLARE_CALLBACK(Wirelet::StringCallback, "std::function<void (QString)>")
WIRELET_DECLARE_CALLBACK(Wirelet::VariantMapCallback, "std::function<void (QVariantMap)>")
WIRELET_DECLARE_CALLBACK(Wirelet::JsonObjectCallback, "std::function<void (QJsonObject)>")
WIRELET_DECLARE_CALLBACK(Wirelet::ReplyCallback, "std::function<void (QNetworkReply*)>")
WIRELET_DECLARE_CALLBACK(Wirelet::ProgressCallback, "std::function<void (qint64, qint64)>")
WIRELET_DECLARE_CALLBACK(Wirelet::NetworkErrorCallback, "std::function<void (QNetworkReply::NetworkError)>")
WIRELET_DECLARE_CALLBACK(Wirelet::PreSharedKeyCallback, "std::function<void (QSslPreSharedKeyAuthenticator*)>")
WIRELET_DECLARE_CALLBACK(Wirelet::UrlCallback, "std::function<void (QUrl)>")
WIRELET_DECLARE_CALLBACK(Wirelet::SslErrorsCallback, "std::function<void (QList<QSslError>)>")
WIRELET_DECLARE_CALLBACK(Wirelet::AuthenticatorCallback, "std::function<void (QAuthenticator*)>")
WIRELET_DECLARE_CALLBACK(Wirelet::HeaderListCallback, "std::function<void (QList<QNetworkReply::RawHeaderPair>)>")
WIRELET_DECLARE_CALLBACK(Wirelet::HeaderMapCallback, "std::function<void (QMap<QString, QString>)>")
