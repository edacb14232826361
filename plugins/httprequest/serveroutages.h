#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

// What the Webquery modules of the program know of servers that fail: one
// record for all of them, so that an outage of a server that many widgets
// poll is journalled once, not once per request or per module.
//
// A server fails "the same way" while its requests end with the same kind
// of failure (the outcome and libcurl's error code), whatever the request.
// Used in the GUI thread only.
class ServerOutages
{
public:
    // The record the modules share; it lives as long as one of them holds it.
    static std::shared_ptr<ServerOutages> shared();

    // A request to the server failed that way: true when this is the first
    // failure of that kind since the server last answered, to be journalled.
    bool failed(const QString& server, int way);
    // A request to the server was answered: the number of its requests that
    // failed since it last answered, 0 when none did.
    int answered(const QString& server);

private:
    struct Outage
    {
        QSet<int> waysJournalled;
        int failures = 0;
    };

    QHash<QString, Outage> m_outages;
};
