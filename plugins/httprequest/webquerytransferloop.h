#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QVector>

#include <map>
#include <memory>
#include <thread>

class WebqueryTransfers;

// The one libcurl multi handle, and the one thread that drives it, for all
// the Webquery modules of the program: a module costs no thread and no
// descriptor of its own while idle, only its transfers do. Each module is a
// client of its own, with its own limits per server and in all, its own
// cookies and its own knowledge of which servers asked for credentials.
//
// Threads: made, called and destroyed in the GUI thread (the last module
// to go destroys it, which joins the thread). The transfer thread owns
// everything of libcurl and every client's state. Both touch the inbox
// (commands not taken yet, the mark to stop) under m_inboxMutex, after each
// change the GUI thread writes a byte into the wake-up pipe; and the
// clients' addresses under m_clientsMutex, which a report holds while it is
// handed to the client, so that no report reaches a client that has gone.
class WebqueryTransferLoop
{
public:
    // What a module asks for; the proxy is chosen by the module.
    struct Request
    {
        quint64 client = 0;
        quint64 id = 0;
        QByteArray url;
        // "scheme://host:port" of the URL: what credentials are kept for.
        QByteArray server;
        QDeadlineTimer deadline;
        // "http://host:port" or "socks5h://host:port"; empty: no proxy.
        QByteArray proxy;
        QByteArray proxyUser;
        QByteArray proxyPassword;
        // The host the connection goes to (the proxy's or the server's), in
        // ASCII, and whether it is a numeric address that needs no lookup.
        QByteArray connectHost;
        int connectPort = 0;
        bool numericHost = false;
    };

    // The loop of the program; it lives as long as a module holds it.
    static std::shared_ptr<WebqueryTransferLoop> shared();

    WebqueryTransferLoop();
    // Stops the thread and waits for it, which takes no longer than one
    // round of its loop.
    ~WebqueryTransferLoop();
    WebqueryTransferLoop(const WebqueryTransferLoop&) = delete;
    WebqueryTransferLoop& operator=(const WebqueryTransferLoop&) = delete;

    bool isRunning() const { return m_thread.joinable(); }

    // A module's transfers end as its finished() signal, emitted in the
    // transfer thread.
    quint64 addClient(WebqueryTransfers* client);
    // Once it returns, the client hears nothing more; what it had running
    // or waiting is dropped.
    void removeClient(quint64 client);
    void get(const Request& request);
    // Ends every transfer of the client, running or waiting, unreported.
    void dropAll(quint64 client);

private:
    class Worker;
    struct Command
    {
        enum Kind { Get, DropAll, RemoveClient };
        Kind kind = Get;
        Request request;
    };

    void post(Command command);
    void wake();
    // Hands a transfer's end to its client, if it is still there.
    void report(
        quint64 client, quint64 id, int outcome, const QByteArray& body, const QString& reason, int error);

    std::unique_ptr<Worker> m_worker;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    QMutex m_inboxMutex;
    QVector<Command> m_inbox;
    bool m_stop = false;
    QMutex m_clientsMutex;
    std::map<quint64, WebqueryTransfers*> m_clients;
    quint64 m_lastClient = 0;
    std::thread m_thread;
};
