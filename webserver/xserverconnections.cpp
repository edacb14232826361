#include "xserverconnections.h"

#include "xserverlistener.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslDiffieHellmanParameters>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>

// The key's RSA object is kept by the TLS library's own RSA code, not
// handed to its default provider: Qt gives each connection's TLS context a
// key object of its own around the one RSA object, and the provider would
// copy the key into a new one for each, preparing it anew (blinding,
// Montgomery forms) for every handshake's signature, which doubled what the
// signature costs. An RSA object with a method of its own stays where it
// is, and keeps what it prepared. The functions for that are deprecated in
// OpenSSL 3 without a replacement that Qt 5's contexts would use.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rsa.h>

namespace {
const char CERTIFICATE_FILE[] = "/ssl/key.pem";
const char PRIVATE_KEY_FILE[] = "/ssl/key.key";

void keepPreparedKey(const QSslKey& key)
{
    if (key.algorithm() != QSsl::Rsa || key.isNull())
        return;
    // One method for the program's life: every key given it refers to it.
    static RSA_METHOD* const ownMethod = RSA_meth_dup(RSA_PKCS1_OpenSSL());
    if (ownMethod)
        RSA_set_method(reinterpret_cast<RSA*>(key.handle()), ownMethod);
}
}

XServerConnections::XServerConnections()
    : m_thread(std::make_unique<QThread>())
    , m_guiContext(std::make_unique<QObject>())
    , m_applicationFolder(QCoreApplication::applicationDirPath())
{
    m_thread->setObjectName(QStringLiteral("web server"));
    // Holds no socket until it listens, which it does in its own thread.
    m_listener = new XServerListener(this);
    m_listener->moveToThread(m_thread.get());
    m_thread->start();
}

XServerConnections::~XServerConnections()
{
    m_stopping.storeRelease(1);
    // No answer may be posted to the listener once it is gone.
    m_serialisers.clear();
    m_serialisers.waitForDone();
    // It closes its connections and goes in its own thread, so every socket
    // is closed where it was opened.
    inNetworkThread([this]() { delete m_listener; });
    m_listener = nullptr;
    m_thread->quit();
    m_thread->wait();
    // Passes not yet run in the GUI thread go unanswered with it; this thread
    // has run none of them meanwhile, and nobody posts any more.
    m_guiContext.reset();
}

template <typename Call> void XServerConnections::inNetworkThread(Call call)
{
    QMetaObject::invokeMethod(m_listener, call, Qt::BlockingQueuedConnection);
}

QString XServerConnections::listen(quint16 port, int delay, bool secure)
{
    XServerListener::Settings settings;
    settings.delay = delay;
    settings.secure = secure;
    // Read once for all the connections until the settings change.
    if (secure) {
        settings.tls = QSslConfiguration::defaultConfiguration();
        QFile certificateFile(m_applicationFolder + QLatin1String(CERTIFICATE_FILE));
        if (certificateFile.open(QIODevice::ReadOnly))
            settings.tls.setLocalCertificate(QSslCertificate(certificateFile.readAll(), QSsl::Pem));
        QFile keyFile(m_applicationFolder + QLatin1String(PRIVATE_KEY_FILE));
        if (keyFile.open(QIODevice::ReadOnly)) {
            const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, QByteArray());
            keepPreparedKey(key);
            settings.tls.setPrivateKey(key);
        }
        settings.tls.setProtocol(QSsl::TlsV1_2);
        // Browsers sign in with a password: asked for a certificate, one
        // with certificates installed shows its user a picker at every
        // sign-in. Without checking any, the server needs no authorities
        // either, which each handshake's TLS context would otherwise load.
        settings.tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        settings.tls.setCaCertificates({});
        // Each connection's TLS context is made from these anew: the ciphers
        // that an RSA certificate serves with ephemeral elliptic-curve keys
        // (what every browser offers) rather than the sixty Qt lists, and so
        // no Diffie-Hellman group to load either.
        QList<QSslCipher> ciphers;
        const QList<QSslCipher> all = settings.tls.ciphers();
        for (const QSslCipher& cipher : all) {
            if (cipher.keyExchangeMethod() == QLatin1String("ECDH")
                && cipher.authenticationMethod() == QLatin1String("RSA"))
                ciphers.append(cipher);
        }
        if (!ciphers.isEmpty()) {
            settings.tls.setCiphers(ciphers);
            settings.tls.setDiffieHellmanParameters(QSslDiffieHellmanParameters());
        }
        // A session ticket would be sealed with keys of that connection's
        // own context, which no later connection can open: it costs the
        // handshake its sealing and resumes nothing.
        settings.tls.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
        settings.tls.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    }
    QString error;
    inNetworkThread([&]() { error = m_listener->start(port, settings); });
    return error;
}

qint64 XServerConnections::descriptorBudget() const
{
    return m_listener->descriptorBudget();
}

qint64 XServerConnections::descriptorLimit() const
{
    return m_listener->descriptorLimit();
}

void XServerConnections::stopListening()
{
    inNetworkThread([this]() { m_listener->stop(); });
}

bool XServerConnections::isListening() const
{
    return port() != 0;
}

quint16 XServerConnections::port() const
{
    return m_listener->listeningPort();
}

int XServerConnections::active() const
{
    return m_listener->open();
}

void XServerConnections::runInGuiThread(std::function<void()> task)
{
    if (isStopping())
        return;
    QMetaObject::invokeMethod(m_guiContext.get(), std::move(task), Qt::QueuedConnection);
}

void XServerConnections::answerPass(quint64 id, const QString& address, XServerSocketThread::Answer answer)
{
    XServerListener* listener = m_listener;
    const auto deliver = [listener, id, address](const XServerSocketThread::Answer& ready) {
        QMetaObject::invokeMethod(
            listener, [listener, id, address, ready]() { listener->passAnswered(id, address, ready); },
            Qt::QueuedConnection);
    };
    if (!answer.answeredWithData) {
        deliver(answer);
        return;
    }
    m_serialisers.start([answer, deliver]() mutable {
        answer.response = XServerSocketThread::dataResponse(answer.data);
        answer.answeredWithData = false;
        answer.data.clear();
        deliver(answer);
    });
}

bool XServerConnections::isStopping() const
{
    return m_stopping.loadAcquire() != 0;
}

QString XServerConnections::applicationFolder() const
{
    return m_applicationFolder;
}
