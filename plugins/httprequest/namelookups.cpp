/*
 * Resolves host names on a pool of detached threads, so that a blocking getaddrinfo() holds up no
 * asker. lookUp() joins an asker to a running or queued lookup of the same name, or queues a new
 * job and starts a thread when the queued jobs outnumber the idle threads. work() takes jobs from
 * the front, resolves them without the lock and delivers one Result to each Client, whose wake
 * callback tells its owner to call takeResults(). A detached Client receives nothing more.
 */
#include "namelookups.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace {
// A lookup thread with nothing to do ends after this long.
const auto IDLE_THREAD_LIFE = std::chrono::seconds(30);
}

NameLookups::Client::Client(std::function<void()> wake)
    : m_wake(std::move(wake))
{
}

std::vector<NameLookups::Result> NameLookups::Client::takeResults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each result is handed over once; the list is left empty.
    return std::exchange(m_results, {});
}

void NameLookups::Client::detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Later deliveries, even from a lookup still running, are dropped and the callback is not
    // called again.
    m_wake = nullptr;
    m_results.clear();
}

void NameLookups::Client::deliver(const Result& result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_wake)
        return;
    m_results.push_back(result);
    m_wake();
}

std::shared_ptr<NameLookups> NameLookups::shared()
{
    static std::mutex guard;
    static std::weak_ptr<NameLookups> current;
    std::lock_guard<std::mutex> lock(guard);
    // One instance serves every caller while any caller or thread still holds it; after the last
    // lets go, the next call makes a new one.
    std::shared_ptr<NameLookups> lookups = current.lock();
    if (!lookups) {
        lookups = std::make_shared<NameLookups>();
        current = lookups;
    }
    return lookups;
}

void NameLookups::addClient(Job& job, const std::shared_ptr<Client>& client)
{
    // An asker already waiting on the job is not added twice, so it gets one result per job.
    if (std::find(job.clients.begin(), job.clients.end(), client) == job.clients.end())
        job.clients.push_back(client);
}

void NameLookups::lookUp(
    const std::shared_ptr<Client>& client, const QByteArray& name, const QDeadlineTimer& deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto running = m_running.find(name);
    if (running != m_running.end()) {
        addClient(running->second, client);
        return;
    }
    for (Job& queued : m_queue) {
        if (queued.name == name) {
            addClient(queued, client);
            // The queued job waits for the later of the two deadlines; a running job is joined as
            // it is.
            queued.deadline = qMax(queued.deadline, deadline);
            return;
        }
    }
    m_queue.push_back({ name, deadline, { client } });
    if (m_idle > 0)
        m_jobWaiting.notify_one();
    // An idle thread counts until it has woken: a new one is made while the
    // jobs queued outnumber them, so that a lookup that never ends holds up
    // no other while there is room for a thread.
    if (m_idle >= int(m_queue.size()) || m_threads >= MAX_LOOKUP_THREADS)
        return;
    try {
        // Each thread holds the object through shared_from_this(), so the pool outlives its
        // callers while threads run.
        std::thread([self = shared_from_this()] { self->work(); }).detach();
        ++m_threads;
    } catch (const std::system_error&) {
        // No thread to be had: the job waits for one of those there are,
        // or, with none, its askers learn that it did not start.
        if (m_threads > 0)
            return;
        // The job taken back is the one queued just now; its askers hear NotStarted once the lock
        // is released.
        Job job = std::move(m_queue.back());
        m_queue.pop_back();
        lock.unlock();
        Result result;
        result.name = name;
        result.status = Result::NotStarted;
        for (const auto& asker : job.clients)
            asker->deliver(result);
    }
}

void NameLookups::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (m_queue.empty()) {
            ++m_idle;
            const bool woken
                = m_jobWaiting.wait_for(lock, IDLE_THREAD_LIFE, [this] { return !m_queue.empty(); });
            --m_idle;
            // A thread that waited 30 seconds without a job leaves the count, so a later lookUp()
            // starts one afresh.
            if (!woken) {
                --m_threads;
                return;
            }
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        Result result;
        result.name = job.name;
        // A job whose deadline passed while it was queued is not resolved.
        if (job.deadline.hasExpired()) {
            result.status = Result::NotStarted;
        } else {
            const QByteArray name = job.name;
            // While getaddrinfo() blocks, the job sits in m_running, so later askers of the name
            // join it instead of starting a second lookup.
            m_running.emplace(name, std::move(job));
            lock.unlock();
            result = resolve(name);
            lock.lock();
            job = std::move(m_running.at(name));
            m_running.erase(name);
        }
        lock.unlock();
        // Results are delivered without the pool lock, so a slow callback does not block lookUp()
        // or the other threads.
        for (const auto& client : job.clients)
            client->deliver(result);
        job.clients.clear();
        lock.lock();
    }
}

NameLookups::Result NameLookups::resolve(const QByteArray& name)
{
    Result result;
    result.name = name;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int failure = getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (failure != 0) {
        result.reason = QString::fromLocal8Bit(gai_strerror(failure));
        return result;
    }
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        QByteArray address;
        if (entry->ai_family == AF_INET) {
            inet_ntop(
                AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, text, sizeof text);
            address = text;
        } else if (entry->ai_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, text,
                sizeof text);
            // IPv6 addresses come bracketed, as in a URL: "::1" becomes "[::1]".
            address = '[' + QByteArray(text) + ']';
        }
        // The hosts file may give an address twice.
        if (!address.isEmpty() && !result.addresses.contains(address))
            result.addresses << address;
    }
    freeaddrinfo(found);
    // A successful lookup that yields no IPv4 or IPv6 address counts as NotFound.
    result.status = result.addresses.isEmpty() ? Result::NotFound : Result::Found;
    return result;
}
