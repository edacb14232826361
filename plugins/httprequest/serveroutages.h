#pragma once

#include <QElapsedTimer>
#include <QHash>

#include <numeric>
#include <QSet>
#include <QString>

#include <memory>

// What the Webquery modules of the program know of servers that fail: one
// record for all of them, so that an outage of a server that many widgets
// poll is journalled once, not once per request or per module.
//
// An outage is journalled when it begins, once per kind of failure (the
// outcome and libcurl's error code), and once more when it ends, with the
// number of requests that failed meanwhile. While no request of a server is
// answered, every failing request of it is in the server's one outage, which
// ends when one of them is answered. A request (an entry of a request table)
// that goes on failing while others of its server are answered has an
// outage of its own, which ends when that request is answered again.
//
// The empty server stands for the program itself (no descriptor or memory
// left): its outage ends, unreported, when a request is answered once the
// program has lacked nothing for a while, so that a program at its limit,
// whose requests fail and are answered in turn, is not journalled at each
// turn. Used in the GUI thread only.
class ServerOutages
{
public:
    // The record the modules share; it lives as long as one of them holds it.
    static std::shared_ptr<ServerOutages> shared();

    // The request to the server failed that way: true when this is the
    // first failure of that kind in its outage, to be journalled.
    bool failed(const QString& server, const QString& request, int way);
    // The request to the server was answered: the number of requests that
    // failed in the outage this ends, 0 when it ends none.
    int answered(const QString& server, const QString& request);

private:
    struct Outage
    {
        QSet<int> waysJournalled;
        // The requests that failed in it, with their failures.
        QHash<QString, int> requests;

        int failures() const { return std::accumulate(requests.cbegin(), requests.cend(), 0); }
    };

    // By server: the outage that all its failing requests share.
    QHash<QString, Outage> m_servers;
    // By server, then request: outages of requests of their own.
    QHash<QString, QHash<QString, Outage>> m_requests;
    // Since the program last lacked a descriptor or memory.
    QElapsedTimer m_sinceLack;
};
