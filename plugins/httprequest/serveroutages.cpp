/*
 * Files each failure in the outage it belongs to and ends that outage on an answer. failed() uses
 * the request's own outage when it has one, else its server's shared one. answered() ends one of
 * the two, or splits a shared outage when another request of the server is answered.
 */
#include "serveroutages.h"

namespace {
// How long the program must lack nothing before an answer ends its outage.
const qint64 PROGRAM_OUTAGE_QUIET_MS = 60 * 1000;
}

std::shared_ptr<ServerOutages> ServerOutages::shared()
{
    static std::weak_ptr<ServerOutages> current;
    std::shared_ptr<ServerOutages> outages = current.lock();
    if (!outages) {
        outages = std::make_shared<ServerOutages>();
        current = outages;
    }
    return outages;
}

bool ServerOutages::failed(const QString& server, const QString& request, int way)
{
    // Each lack restarts the quiet period that answered() waits out before it drops the program's
    // outage.
    if (server.isEmpty())
        m_sinceLack.start();
    const auto ownOutages = m_requests.find(server);
    // The server's shared outage is made by its first failure.
    Outage& outage = ownOutages != m_requests.end() && ownOutages->contains(request) ? (*ownOutages)[request]
                                                                                     : m_servers[server];
    ++outage.requests[request];
    if (outage.waysJournalled.contains(way))
        return false;
    outage.waysJournalled.insert(way);
    return true;
}

int ServerOutages::answered(const QString& server, const QString& request)
{
    // Checked before the lookups below, so a program outage ends without a report even when the
    // answer is for another server.
    if (m_sinceLack.isValid() && m_sinceLack.hasExpired(PROGRAM_OUTAGE_QUIET_MS)) {
        m_servers.remove(QString());
        m_requests.remove(QString());
        m_sinceLack.invalidate();
    }

    const auto ownOutages = m_requests.find(server);
    if (ownOutages != m_requests.end() && ownOutages->contains(request)) {
        const int failures = ownOutages->take(request).failures();
        if (ownOutages->isEmpty())
            m_requests.erase(ownOutages);
        return failures;
    }
    const auto shared = m_servers.find(server);
    if (shared == m_servers.end())
        return 0;
    const Outage outage = shared.value();
    m_servers.erase(shared);
    // Example: A failed twice and B once; B answered returns 3.
    if (outage.requests.contains(request))
        return outage.failures();
    // The server answers another request: those that failed go on failing
    // on their own, and what was journalled of them stands.
    QHash<QString, Outage>& own = m_requests[server];
    // Each failing request keeps the ways already journalled, so failing again the same way is not
    // journalled a second time.
    for (auto failing = outage.requests.cbegin(); failing != outage.requests.cend(); ++failing) {
        Outage& ofRequest = own[failing.key()];
        ofRequest.waysJournalled = outage.waysJournalled;
        ofRequest.requests.insert(failing.key(), failing.value());
    }
    return 0;
}
