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

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {
const char CERTIFICATE_FILE[] = "/ssl/key.pem";
const char PRIVATE_KEY_FILE[] = "/ssl/key.key";

// The key for every handshake, as one object of the TLS library. Given as
// text, Qt makes each connection's TLS context a key object of its own, and
// the library then prepares the key anew for its first signature each time:
// that doubled what a handshake's signature costs. Null when the library
// does not read the key; it is then given as text.
QSslKey sharedPrivateKey(const QByteArray& pem)
{
    BIO* source = BIO_new_mem_buf(pem.constData(), pem.size());
    if (!source)
        return QSslKey();
    // No pass phrase, as for the key given as text: never asked for on a terminal.
    const auto noPassPhrase = [](char*, int, int, void*) { return 0; };
    EVP_PKEY* key = PEM_read_bio_PrivateKey(source, nullptr, noPassPhrase, nullptr);
    BIO_free(source);
    if (!key)
        return QSslKey();
    // The key takes the object over.
    return QSslKey(Qt::HANDLE(key), QSsl::PrivateKey);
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
            const QByteArray pem = keyFile.readAll();
            const QSslKey shared = sharedPrivateKey(pem);
            settings.tls.setPrivateKey(shared.isNull()
                    ? QSslKey(pem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, QByteArray())
                    : shared);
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
