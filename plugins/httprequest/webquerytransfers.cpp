/*
 * Turns a module's requests into transfers on the program's one shared transfer loop: construction
 * takes the loop and registers this object as a client, get() fills a Request with the proxy
 * chosen from the environment and posts it, and destruction unregisters, after which no report
 * reaches this object.
 */
#include "webquerytransfers.h"

#include "webquerytransferloop.h"

#include <QMetaObject>

#include <curl/curl.h>

WebqueryTransfers::WebqueryTransfers(QObject* parent)
    : QObject(parent)
    , m_proxy(EnvironmentProxy::fromEnvironment())
    , m_loop(WebqueryTransferLoop::shared())
    , m_client(m_loop->addClient(this))
{
}

WebqueryTransfers::~WebqueryTransfers()
{
    m_loop->removeClient(m_client);
}

void WebqueryTransfers::get(quint64 id, const QUrl& url, const QDeadlineTimer& deadline)
{
    // Without a running thread no transfer can start, so each get fails with libcurl's
    // init-failure code.
    if (!m_loop->isRunning()) {
        // Reported as the transfer thread would, queued: the caller is not
        // called back from inside its own call.
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                emit finished(id, Failed, QByteArray(),
                    QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT)), CURLE_FAILED_INIT);
            },
            Qt::QueuedConnection);
        return;
    }
    const EnvironmentProxy::Choice proxy = m_proxy.choiceFor(url);
    const QString scheme = url.scheme().toLower();
    WebqueryTransferLoop::Request request;
    request.client = m_client;
    request.id = id;
    request.url = url.toEncoded();
    request.server = scheme.toLatin1() + "://" + QUrl::toAce(url.host()) + ':'
        + QByteArray::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
    request.deadline = deadline;
    request.proxy = proxy.url;
    request.proxyUser = proxy.user.toUtf8();
    request.proxyPassword = proxy.password.toUtf8();
    request.numericHost = proxy.numericHost;
    // A numeric address passes as Latin-1; a host name is turned into its ASCII form.
    request.connectHost = request.numericHost ? proxy.connectHost.toLatin1() : QUrl::toAce(proxy.connectHost);
    request.connectPort = proxy.connectPort;
    m_loop->get(request);
}

void WebqueryTransfers::dropAll()
{
    m_loop->dropAll(m_client);
}
