#include "serveroutages.h"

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

bool ServerOutages::failed(const QString& server, int way)
{
    Outage& outage = m_outages[server];
    ++outage.failures;
    if (outage.waysJournalled.contains(way))
        return false;
    outage.waysJournalled.insert(way);
    return true;
}

int ServerOutages::answered(const QString& server)
{
    return m_outages.take(server).failures;
}
