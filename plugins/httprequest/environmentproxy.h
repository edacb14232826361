#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// The proxy that the program's environment names for a request, read as
// Qt's network client read it on this platform, which the module used
// before:
// - http URLs go through http_proxy, https URLs through https_proxy or,
//   when that is not set, through http_proxy (as a CONNECT tunnel);
// - no_proxy is a comma-separated list of host names and domains (a
//   leading "*" or "." allowed), matched against the end of the URL's host;
// - only the names in small letters are read, all_proxy not at all;
// - localhost and loopback addresses are always reached straight;
// - an http or SOCKS 5 proxy; another kind of proxy is not used.
// Where Qt failed outright, on a proxy given without a scheme
// ("proxy.example:3128"), the proxy is taken as an http proxy.
class EnvironmentProxy
{
public:
    struct Choice
    {
        // For libcurl, without credentials: "http://host:port",
        // "socks5h://host:port"; empty: straight to the server.
        QByteArray url;
        // The host whose address the connection needs: the proxy's or,
        // straight, the URL's.
        QString connectHost;
        int connectPort = 0;
        // A numeric address, which needs no lookup.
        bool numericHost = false;
        QString user;
        QString password;
    };

    // Reads the variables once; the program's environment does not change
    // while it runs.
    static EnvironmentProxy fromEnvironment();

    Choice choiceFor(const QUrl& url) const;

private:
    bool bypasses(const QString& host) const;

    QUrl m_httpProxy;
    QUrl m_httpsProxy;
    QList<QByteArray> m_noProxy;
};
