#pragma once

#include "xserversocketthread.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QHash>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>

#include <deque>
#include <map>

class QSocketNotifier;
class XServerConnection;
class XServerConnections;
class XServerSignInGate;

// The web server's network thread side: its one listening socket and every
// connection it accepted, held as its children until they are closed, with
// the count of places and the sign-in gate. Everything here runs in the
// network thread; the GUI thread only reads the port and the count.
class XServerListener : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int MAX_CONNECTIONS = 500;
    // Descriptors that connections never take, so that the program can still
    // open its files, start threads and save at exit however many peers connect.
    static constexpr int RESERVED_DESCRIPTORS = 64;

    struct Settings
    {
        int delay = 0;
        bool secure = false;
        // Certificate, key and the rest, made once for every secure connection.
        QSslConfiguration tls;
    };

    explicit XServerListener(XServerConnections* connections);
    ~XServerListener() override;

    // Listens anew on the port (a free one for port 0); empty on success,
    // else the reason. Connections already accepted go on.
    QString start(quint16 port, const Settings& settings);
    void stop();

    // Read by the GUI thread: 0 while not listening.
    quint16 listeningPort() const;
    // Read by the GUI thread: the connections open.
    int open() const;
    // The connections (and files they send) the descriptors allow at most,
    // and the descriptor limit itself; 0 when there is none. Read by the GUI
    // thread once listening has started.
    qint64 descriptorBudget() const;
    qint64 descriptorLimit() const;

    XServerConnections* connections() const;
    XServerSignInGate* signInGate() const;
    const Settings& settings() const;

    // Whether the connection may give way to a newcomer in its state.
    void setMayGiveWay(XServerConnection* connection, bool may);
    // A secure connection's handshake is started in its turn.
    void awaitHandshake(XServerConnection* connection);
    // The turn in which a connection began to be served: at its acceptance,
    // or under TLS when its handshake started.
    quint64 nextServiceTurn();
    // An answer that keeps a file open holds a descriptor besides its
    // connection's: false when none can be made free for it.
    bool holdFile();
    void fileReleased();
    // Called once per accepted connection, as its socket is closed.
    void connectionEnded(XServerConnection* connection);
    // A pass's answer back from the GUI thread, for a connection that may be gone.
    void passAnswered(quint64 id, const QString& address, const XServerSocketThread::Answer& answer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // The connections of one address that may give way: those being served
    // by the turn their service began, those waiting for their handshake by
    // their acceptance.
    struct GivingWay
    {
        std::map<quint64, XServerConnection*> served;
        std::map<quint64, XServerConnection*> awaiting;
        int size() const { return int(served.size() + awaiting.size()); }
    };
    enum class Room { Made, NewcomerGivesWay, None };
    struct RecentGiveWays
    {
        qint64 since = 0;
        qint64 count = 0;
    };

    void acceptSome();
    void scheduleHandshakes();
    void startHandshakes();
    bool full(qintptr descriptor) const;
    // The connections and the files answers keep open use every descriptor the server may.
    bool budgetSpent() const;
    // For a newcomer from the address (none for a file).
    Room makeRoom(const QString& newcomerAddress, bool secureNewcomer);
    qint64 recentGiveWays(const QString& address) const;
    // What an address weighs against a secure newcomer: its connections
    // that wait for their peers' requests, and those that gave way of late.
    qint64 weight(const QString& address) const;
    void noteGiveWay(const QString& address);

    XServerConnections* m_connections = nullptr;
    XServerSignInGate* m_signInGate = nullptr;
    Settings m_settings;
    // Tells of newcomers in place of QTcpServer's own notifier, while listening.
    QSocketNotifier* m_acceptNotifier = nullptr;
    QAtomicInt m_port = 0;
    QAtomicInt m_open = 0;
    // Connections the descriptors allow, and the number no newcomer's
    // descriptor may reach: what the rest of the program leaves of the
    // limit, less a reserve.
    QAtomicInteger<qint64> m_descriptorBudget = 0;
    QAtomicInteger<qint64> m_descriptorLimit = 0;
    qint64 m_descriptorCeiling = 0;
    // Files that answers keep open, each holding a descriptor of the budget.
    qint64 m_filesHeld = 0;
    quint64 m_lastId = 0;
    quint64 m_lastServiceTurn = 0;
    QHash<quint64, XServerConnection*> m_held;
    QHash<QString, GivingWay> m_mayGiveWay;
    // Of late, under TLS: since when, and how many times, an address's
    // connections gave way to newcomers.
    QHash<QString, RecentGiveWays> m_recentGiveWays;
    QElapsedTimer m_clock;
    // Secure connections whose handshake has not started, by address, each
    // address's oldest first (by id: one closed meanwhile is passed over),
    // and the addresses that have any, in the order of their turns.
    QHash<QString, std::deque<quint64>> m_awaitingHandshake;
    std::deque<QString> m_handshakeTurns;
    bool m_handshakesDue = false;
};
