/*
 * Decides how a request reaches its server, from proxy variables read once: fromEnvironment()
 * parses http_proxy, https_proxy and no_proxy, and choiceFor() sends local and exempted hosts
 * straight and otherwise picks the proxy for the URL's scheme. The result is a libcurl proxy URL,
 * the host and port to connect to, and the credentials kept apart from the URL.
 */
#include "environmentproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {
const int HTTP_PROXY_PORT = 8080;
const int SOCKS_PROXY_PORT = 1080;

QUrl proxyUrl(const char* variable)
{
    QString value = QString::fromLocal8Bit(qgetenv(variable)).trimmed();
    if (value.isEmpty())
        return QUrl();
    if (!value.contains(QLatin1String("://")))
        value.prepend(QLatin1String("http://"));
    return QUrl(value);
}

bool isLoopbackAddress(const QString& host)
{
    const QByteArray text = host.toLatin1();
    in_addr v4 {};
    in6_addr v6 {};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_V4MAPPED(&v6))
        return v6.s6_addr[12] == 127;
    return IN6_IS_ADDR_LOOPBACK(&v6);
}

bool isLocal(const QString& host)
{
    return host == QLatin1String("localhost") || host.startsWith(QLatin1String("localhost."))
        || isLoopbackAddress(host);
}

bool isNumericAddress(const QString& host)
{
    const QByteArray text = host.toLatin1();
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.constData(), address) == 1
        || inet_pton(AF_INET6, text.constData(), address) == 1;
}
}

EnvironmentProxy EnvironmentProxy::fromEnvironment()
{
    EnvironmentProxy proxy;
    proxy.m_httpProxy = proxyUrl("http_proxy");
    proxy.m_httpsProxy = proxyUrl("https_proxy");
    for (const QByteArray& token : qgetenv("no_proxy").trimmed().split(',')) {
        if (!token.trimmed().isEmpty())
            proxy.m_noProxy << token.trimmed();
    }
    return proxy;
}

bool EnvironmentProxy::bypasses(const QString& host) const
{
    // Qt's matching, case and all: a suffix match on whole name parts.
    const QByteArray dotted = (host.startsWith(QLatin1Char('.')) ? host : QLatin1Char('.') + host).toUtf8();
    for (QByteArray token : m_noProxy) {
        if (token.startsWith('*'))
            token = token.mid(1);
        // A token's trailing dot is dropped unless the host ends in one, so "example.com." still
        // matches "example.com".
        if (token.endsWith('.') && !dotted.endsWith('.'))
            token.chop(1);
        if (!token.startsWith('.'))
            token.prepend('.');
        if (dotted.endsWith(token))
            return true;
    }
    return false;
}

EnvironmentProxy::Choice EnvironmentProxy::choiceFor(const QUrl& url) const
{
    Choice choice;
    const QString scheme = url.scheme().toLower();
    choice.connectHost = url.host();
    // These defaults stand whenever the connection goes straight.
    choice.connectPort = url.port(scheme == QLatin1String("https") ? 443 : 80);
    choice.numericHost = isNumericAddress(choice.connectHost);
    if (isLocal(url.host()) || bypasses(url.host()))
        return choice;
    const QUrl& proxy
        = scheme == QLatin1String("https") && m_httpsProxy.isValid() ? m_httpsProxy : m_httpProxy;
    const QString kind = proxy.scheme().toLower();
    QByteArray curlScheme;
    int port = HTTP_PROXY_PORT;
    if (kind == QLatin1String("http")) {
        curlScheme = "http";
    } else if (kind == QLatin1String("socks5") || kind == QLatin1String("socks5h")) {
        // Qt left the lookup of the URL's host to a SOCKS 5 proxy.
        curlScheme = "socks5h";
        port = SOCKS_PROXY_PORT;
    }
    // A proxy of another kind, such as https, or one without a host leaves the connection
    // straight.
    if (curlScheme.isEmpty() || proxy.host().isEmpty())
        return choice;
    choice.connectHost = proxy.host();
    // A port in the variable wins; otherwise 8080 for http, 1080 for SOCKS.
    choice.connectPort = proxy.port(port);
    choice.numericHost = isNumericAddress(choice.connectHost);
    QUrl forCurl;
    forCurl.setScheme(QString::fromLatin1(curlScheme));
    forCurl.setHost(choice.connectHost);
    forCurl.setPort(choice.connectPort);
    choice.url = forCurl.toEncoded();
    choice.user = proxy.userName();
    choice.password = proxy.password();
    return choice;
}
