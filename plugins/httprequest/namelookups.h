#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Looks host names up for the Webquery modules of the program, in a few
// threads of its own, so that a name server that never answers holds up a
// bounded number of threads and descriptors, never one per request.
//
// A lookup cannot be stopped once it runs (the system resolver gives up
// when it will); what is bounded is how many run: at most
// MAX_LOOKUP_THREADS at once in the program, and one per name, whoever
// asks. A lookup still queued when the latest deadline it was asked with
// has passed is not started.
//
// Threads: lookUp() is called from the modules' transfer thread; each
// result goes into the inbox of every client that asked, under the
// client's mutex, and the client's wake-up is called there. A lookup thread
// holds the object (and the clients it serves) alive: it is never joined,
// so a program that ends does not wait for a lookup.
class NameLookups : public std::enable_shared_from_this<NameLookups>
{
public:
    static constexpr int MAX_LOOKUP_THREADS = 8;

    struct Result
    {
        enum Status { Found, NotFound, NotStarted };
        QByteArray name;
        Status status = NotFound;
        // Numeric addresses, IPv6 ones in brackets.
        QList<QByteArray> addresses;
        QString reason;
    };

    // One asker: the modules' transfer thread.
    class Client
    {
    public:
        explicit Client(std::function<void()> wake);
        // Results that came since the last call.
        std::vector<Result> takeResults();
        // No more wake-ups: called before the wake-up's target goes.
        void detach();

    private:
        friend class NameLookups;
        void deliver(const Result& result);

        std::mutex m_mutex;
        std::vector<Result> m_results;
        std::function<void()> m_wake;
    };

    // The lookups of the program; they live as long as a client or a
    // lookup thread holds them.
    static std::shared_ptr<NameLookups> shared();

    // Looks the name up for the client, unless a lookup of it is queued or
    // running already, which the client then joins; its result comes once.
    void lookUp(
        const std::shared_ptr<Client>& client, const QByteArray& name, const QDeadlineTimer& deadline);

private:
    struct Job
    {
        QByteArray name;
        QDeadlineTimer deadline;
        std::vector<std::shared_ptr<Client>> clients;
    };

    static void addClient(Job& job, const std::shared_ptr<Client>& client);
    static Result resolve(const QByteArray& name);
    void work();

    std::mutex m_mutex;
    std::condition_variable m_jobWaiting;
    std::deque<Job> m_queue;
    std::map<QByteArray, Job> m_running;
    int m_threads = 0;
    int m_idle = 0;
};
