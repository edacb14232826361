#include "xserverlistener.h"

#include "xdescriptors.h"
#include "xserverconnection.h"
#include "xserversigningate.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
const int MAX_CONNECTIONS = 500;
// Descriptors that connections never take, so that the program can still
// open its files, start threads and save at exit however many peers connect.
const int RESERVED_DESCRIPTORS = 64;
// After a failed accept (a peer that reset at once, no descriptor left) the
// socket stays paused this long rather than being retried in a busy loop.
const int ACCEPT_RETRY_MS = 20;
// Connections the kernel completes before they are accepted: a burst of
// newcomers then waits there rather than for the peers' SYN retries.
const int LISTEN_BACKLOG = 1024;
// Newcomers accepted in one turn of the network thread's loop at most. A
// crowd that keeps the queue full (each peer that gives way is back at once)
// then still leaves the loop its turn to read, answer, go on with handshakes
// and delete what it closed, and a newcomer from elsewhere reaches the front
// of the queue within a few turns. Each newcomer may start a TLS handshake,
// and its socket a TLS context of its own, so this bounds those too.
const int ACCEPTS_PER_TURN = 16;
// TLS handshakes started in one turn at most. A handshake costs a TLS
// context and a signature, many times what accepting costs, so accepted
// connections wait their turn for it, the addresses taking turns, each
// address's oldest first: a crowd's connections that give way meanwhile
// never cost one, and a newcomer from elsewhere waits for a turn or two,
// not for the crowd. One a turn keeps each turn short, and so every step of
// everybody else's requests; it costs nothing in handshakes a second, since
// a turn is short when nothing else is due.
const int HANDSHAKES_PER_TURN = 1;

qint64 softDescriptorLimit()
{
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return qint64(limit.rlim_cur);
#endif
    return 0;
}
}

XServerListener::XServerListener(XServerConnections* connections)
    : m_connections(connections)
    , m_signInGate(new XServerSignInGate(this))
{
    // QTcpServer pauses for good after any failed accept.
    connect(this, &QTcpServer::acceptError, this, [this]() {
        QTimer::singleShot(ACCEPT_RETRY_MS, this, [this]() {
            if (isListening())
                resumeAccepting();
        });
    });
}

XServerListener::~XServerListener()
{
    stop();
    // Each goes here, while the listener is whole: one still open is
    // counted down as its socket closes.
    const QList<XServerConnection*> children
        = findChildren<XServerConnection*>(QString(), Qt::FindDirectChildrenOnly);
    for (XServerConnection* connection : children)
        delete connection;
}

QString XServerListener::start(quint16 port, const Settings& settings)
{
    stop();
    m_settings = settings;
    // No SO_REUSEPORT: with it, any program of the same user could bind the
    // port beside the server and be handed its newcomers.
    if (!listen(QHostAddress::Any, port))
        return errorString();
#ifdef Q_OS_UNIX
    // Listening again only sets the backlog, which QTcpServer fixes at 50.
    ::listen(int(socketDescriptor()), LISTEN_BACKLOG);
    // QTcpServer accepts until the queue is empty, pausing or not: a crowd
    // that is back the moment it gives way would keep it there for good. Its
    // own notifier stays off, and the listener accepts in bounded batches.
    pauseAccepting();
    m_acceptNotifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &XServerListener::acceptSome);
#endif
    // The program raises its own limit at start, so it is read here. Closed
    // connections leave gaps below the newest descriptor, so its number alone
    // does not tell how many are open: the connections also get a budget of
    // what the rest of the program leaves now.
    const qint64 limit = softDescriptorLimit();
    m_descriptorCeiling = limit > 0 ? limit - RESERVED_DESCRIPTORS : 0;
    m_descriptorBudget = std::numeric_limits<qint64>::max();
    if (m_descriptorCeiling > 0) {
        const int others = qMax(0, XDescriptors::openCount() - m_open.loadRelaxed());
        m_descriptorBudget = qMax<qint64>(0, m_descriptorCeiling - others);
    }
    m_port.storeRelease(serverPort());
    return QString();
}

void XServerListener::stop()
{
    m_port.storeRelease(0);
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    close();
}

quint16 XServerListener::listeningPort() const
{
    return quint16(m_port.loadAcquire());
}

int XServerListener::open() const
{
    return m_open.loadAcquire();
}

XServerConnections* XServerListener::connections() const
{
    return m_connections;
}

XServerSignInGate* XServerListener::signInGate() const
{
    return m_signInGate;
}

const XServerListener::Settings& XServerListener::settings() const
{
    return m_settings;
}

void XServerListener::acceptSome()
{
#ifdef Q_OS_UNIX
    // What is left waits for the next turn: the notifier fires again then.
    for (int i = 0; i < ACCEPTS_PER_TURN && m_acceptNotifier; ++i) {
        const int descriptor
            = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            incomingConnection(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // No descriptor left, or no memory: paused a while rather than retried in a busy loop.
        QSocketNotifier* notifier = m_acceptNotifier;
        notifier->setEnabled(false);
        QTimer::singleShot(ACCEPT_RETRY_MS, notifier, [notifier]() { notifier->setEnabled(true); });
        return;
    }
#endif
}

void XServerListener::incomingConnection(qintptr descriptor)
{
    if (m_settings.secure && !QSslSocket::supportsSsl()) {
        qDebug() << "SSL enabled for Web server, but maintained in the system";
        XServerConnection::closeDescriptor(descriptor);
        return;
    }
    if (full(descriptor) && !makeRoom()) {
        XServerConnection::closeDescriptor(descriptor);
        return;
    }
    auto* connection = new XServerConnection(++m_lastId, this);
    m_held.insert(connection->id(), connection);
    m_open.ref();
    if (!connection->start(descriptor)) {
        delete connection;
        XServerConnection::closeDescriptor(descriptor);
    }
}

void XServerListener::awaitHandshake(XServerConnection* connection)
{
    std::deque<quint64>& waiting = m_awaitingHandshake[connection->peerAddress()];
    if (waiting.empty())
        m_handshakeTurns.push_back(connection->peerAddress());
    waiting.push_back(connection->id());
    scheduleHandshakes();
}

void XServerListener::scheduleHandshakes()
{
    // In the next turn, after what else is due.
    if (m_handshakesDue)
        return;
    m_handshakesDue = true;
    QTimer::singleShot(0, this, &XServerListener::startHandshakes);
}

void XServerListener::startHandshakes()
{
    m_handshakesDue = false;
    int started = 0;
    while (started < HANDSHAKES_PER_TURN && !m_handshakeTurns.empty()) {
        const QString address = m_handshakeTurns.front();
        m_handshakeTurns.pop_front();
        const auto waiting = m_awaitingHandshake.find(address);
        XServerConnection* connection = nullptr;
        while (!connection && !waiting->empty()) {
            connection = m_held.value(waiting->front());
            waiting->pop_front();
        }
        if (connection) {
            connection->startHandshake();
            ++started;
        }
        if (waiting->empty())
            m_awaitingHandshake.erase(waiting);
        else
            m_handshakeTurns.push_back(address);
    }
    if (!m_handshakeTurns.empty())
        scheduleHandshakes();
}

bool XServerListener::full(qintptr descriptor) const
{
    // Descriptors are handed out lowest first, so a newcomer's number beyond
    // the ceiling tells that the rest of the program, or the files that
    // answers keep open, took more.
    const int open = m_open.loadRelaxed();
    return open >= MAX_CONNECTIONS || open >= m_descriptorBudget
        || (m_descriptorCeiling > 0 && descriptor >= m_descriptorCeiling);
}

bool XServerListener::makeRoom()
{
    for (;;) {
        // The address holding the most, the oldest of them where two hold as many.
        auto chosen = m_mayGiveWay.end();
        for (auto it = m_mayGiveWay.begin(); it != m_mayGiveWay.end(); ++it) {
            if (chosen == m_mayGiveWay.end() || it->size() > chosen->size()
                || (it->size() == chosen->size() && it->begin()->first < chosen->begin()->first))
                chosen = it;
        }
        if (chosen == m_mayGiveWay.end())
            return false;
        XServerConnection* connection = chosen->begin()->second;
        if (connection->giveWay())
            return true;
        // Its pass runs in the GUI thread: the next one is asked.
        setMayGiveWay(connection, false);
    }
}

void XServerListener::setMayGiveWay(XServerConnection* connection, bool may)
{
    if (may) {
        m_mayGiveWay[connection->peerAddress()].emplace(connection->id(), connection);
        return;
    }
    const auto it = m_mayGiveWay.find(connection->peerAddress());
    if (it != m_mayGiveWay.end()) {
        it->erase(connection->id());
        if (it->empty())
            m_mayGiveWay.erase(it);
    }
}

void XServerListener::connectionEnded(XServerConnection* connection)
{
    m_held.remove(connection->id());
    setMayGiveWay(connection, false);
    m_open.deref();
}

void XServerListener::passAnswered(
    quint64 id, const QString& address, const XServerSocketThread::Answer& answer)
{
    // The gate learns how the check went even when its connection is gone.
    const int holdMs = m_signInGate->checked(address, answer.signIn, m_settings.delay);
    XServerConnection* connection = m_held.value(id);
    if (!connection || !connection->passAnswered(answer, holdMs)) {
        if (holdMs > 0)
            m_signInGate->holdEnded();
    }
}
