#include "xserverlistener.h"

#include "xdescriptors.h"
#include "xserverconnection.h"
#include "xserversigningate.h"

#include <QDebug>
#include <QNetworkProxy>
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
// The time one turn may spend starting TLS handshakes (at least one is
// started). A handshake costs a TLS context and a signature, many times what
// accepting costs, so accepted connections wait their turn for it, the
// addresses that weigh least first, taking turns, each address's oldest
// first: a crowd's connections that give way meanwhile never cost one, and a
// newcomer from elsewhere waits for a turn or two, not for the crowd. Bounded by time rather than by
// count: one a turn left the thread idle between turns while clients queued,
// and a few milliseconds still keep every step of everybody else's requests
// prompt.
const int HANDSHAKE_TURN_MS = 4;
// How long a connection's giving way counts against its address, when a
// secure newcomer from elsewhere is weighed against it: as long as an idle
// peer keeps its place.
const qint64 GIVE_WAY_MEMORY_MS = 10000;
// Addresses whose giving way is remembered at most.
const int REMEMBERED_ADDRESSES = 4096;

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
    m_clock.start();
    // The server's socket never goes through a proxy: Qt would otherwise take
    // the one the environment names (http_proxy, all_proxy), and a socks
    // proxy there would have the server listen at the proxy, or nowhere.
    setProxy(QNetworkProxy::NoProxy);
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
    m_descriptorLimit.storeRelease(limit);
    qint64 budget = std::numeric_limits<qint64>::max();
    if (m_descriptorCeiling > 0) {
        const qint64 others = qMax<qint64>(0, XDescriptors::openCount() - m_open.loadRelaxed() - m_filesHeld);
        budget = qMax<qint64>(0, m_descriptorCeiling - others);
    }
    m_descriptorBudget.storeRelease(budget);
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

qint64 XServerListener::descriptorBudget() const
{
    return m_descriptorBudget.loadAcquire();
}

qint64 XServerListener::descriptorLimit() const
{
    return m_descriptorLimit.loadAcquire();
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
    if (full(descriptor)
        && makeRoom(m_settings.secure ? XServerConnection::peerAddressOf(descriptor) : QString(), m_settings.secure)
            != Room::Made) {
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

quint64 XServerListener::nextServiceTurn()
{
    return ++m_lastServiceTurn;
}

void XServerListener::startHandshakes()
{
    m_handshakesDue = false;
    QElapsedTimer turn;
    turn.start();
    int started = 0;
    while ((started == 0 || turn.elapsed() < HANDSHAKE_TURN_MS) && !m_handshakeTurns.empty()) {
        // The address that weighs least goes first, by the turns where several
        // weigh as little: one whose connections do not sit idle and gave no
        // way of late is no crowd, and does not wait behind one.
        auto next = m_handshakeTurns.begin();
        qint64 lightest = std::numeric_limits<qint64>::max();
        for (auto it = m_handshakeTurns.begin(); it != m_handshakeTurns.end(); ++it) {
            const qint64 weighs = weight(*it);
            if (weighs < lightest) {
                lightest = weighs;
                next = it;
            }
        }
        const QString address = *next;
        m_handshakeTurns.erase(next);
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
    return m_open.loadRelaxed() >= MAX_CONNECTIONS || budgetSpent()
        || (m_descriptorCeiling > 0 && descriptor >= m_descriptorCeiling);
}

XServerListener::Room XServerListener::makeRoom(const QString& newcomerAddress, bool secureNewcomer)
{
    for (;;) {
        // The address that holds the most gives way; for a secure newcomer,
        // the one that weighs the most. Where two hold (weigh) as much, one
        // waiting for its handshake gives way first, the latest (it has cost
        // nothing yet, and the older ones are nearer their turn), else the
        // one served longest.
        auto chosen = m_mayGiveWay.cend();
        qint64 chosenWeight = 0;
        const auto precedes = [](const GivingWay& one, const GivingWay& other) {
            if (one.awaiting.empty() != other.awaiting.empty())
                return !one.awaiting.empty();
            if (!one.awaiting.empty())
                return one.awaiting.rbegin()->first > other.awaiting.rbegin()->first;
            return one.served.begin()->first < other.served.begin()->first;
        };
        for (auto it = m_mayGiveWay.cbegin(); it != m_mayGiveWay.cend(); ++it) {
            const qint64 weighs = secureNewcomer ? weight(it.key()) : it->size();
            if (chosen == m_mayGiveWay.cend() || weighs > chosenWeight
                || (weighs == chosenWeight && precedes(*it, *chosen))) {
                chosen = it;
                chosenWeight = weighs;
            }
        }
        if (chosen == m_mayGiveWay.cend())
            return Room::None;
        // A secure newcomer from an address that weighs anything takes a
        // place only from one that weighs more. A crowd that is back the
        // moment it gives way then waits for a free place instead of having
        // one of its own, or of its like, close for it at the cost of a
        // handshake each time, which would keep the handshakes queued for
        // ever and a newcomer from elsewhere waiting behind them; that
        // newcomer, whose address holds nothing idle and gave nothing way,
        // still finds a place at once.
        if (secureNewcomer) {
            const qint64 newcomers = weight(newcomerAddress);
            if (newcomers > 0 && newcomers >= chosenWeight)
                return Room::NewcomerGivesWay;
        }
        const QString address = chosen.key();
        XServerConnection* connection = chosen->awaiting.empty() ? chosen->served.begin()->second
                                                                  : chosen->awaiting.rbegin()->second;
        if (connection->giveWay()) {
            if (m_settings.secure)
                noteGiveWay(address);
            return Room::Made;
        }
        // Its pass runs in the GUI thread: the next one is asked.
        setMayGiveWay(connection, false);
    }
}

qint64 XServerListener::weight(const QString& address) const
{
    qint64 idle = 0;
    const auto places = m_mayGiveWay.constFind(address);
    if (places != m_mayGiveWay.cend()) {
        idle = qint64(places->awaiting.size());
        for (const auto& served : places->served)
            idle += served.second->waitsForRequest() ? 1 : 0;
    }
    return idle + recentGiveWays(address);
}

qint64 XServerListener::recentGiveWays(const QString& address) const
{
    const auto it = m_recentGiveWays.constFind(address);
    if (it == m_recentGiveWays.cend() || m_clock.elapsed() - it->since > GIVE_WAY_MEMORY_MS)
        return 0;
    return it->count;
}

void XServerListener::noteGiveWay(const QString& address)
{
    const qint64 now = m_clock.elapsed();
    if (m_recentGiveWays.size() >= REMEMBERED_ADDRESSES && !m_recentGiveWays.contains(address)) {
        for (auto it = m_recentGiveWays.begin(); it != m_recentGiveWays.end();) {
            if (now - it->since > GIVE_WAY_MEMORY_MS)
                it = m_recentGiveWays.erase(it);
            else
                ++it;
        }
        // Beyond that many addresses at once, what they did is forgotten.
        if (m_recentGiveWays.size() >= REMEMBERED_ADDRESSES)
            m_recentGiveWays.clear();
    }
    RecentGiveWays& recent = m_recentGiveWays[address];
    if (now - recent.since > GIVE_WAY_MEMORY_MS || recent.count == 0)
        recent = { now, 0 };
    ++recent.count;
}

void XServerListener::setMayGiveWay(XServerConnection* connection, bool may)
{
    const QString address = connection->peerAddress();
    if (may) {
        GivingWay& places = m_mayGiveWay[address];
        if (connection->awaitsHandshake())
            places.awaiting.emplace(connection->id(), connection);
        else
            places.served.emplace(connection->serviceTurn(), connection);
        return;
    }
    const auto it = m_mayGiveWay.find(address);
    if (it != m_mayGiveWay.end()) {
        it->awaiting.erase(connection->id());
        const auto served = it->served.find(connection->serviceTurn());
        if (served != it->served.end() && served->second == connection)
            it->served.erase(served);
        if (it->size() == 0)
            m_mayGiveWay.erase(it);
    }
}

bool XServerListener::budgetSpent() const
{
    return m_open.loadRelaxed() + m_filesHeld >= m_descriptorBudget.loadRelaxed();
}

bool XServerListener::holdFile()
{
    if (budgetSpent() && makeRoom(QString(), false) != Room::Made)
        return false;
    ++m_filesHeld;
    return true;
}

void XServerListener::fileReleased()
{
    --m_filesHeld;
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
