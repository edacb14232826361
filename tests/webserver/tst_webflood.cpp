#include "webpanelfixture.h"
#include "webtestclient.h"

#include <QSslSocket>
#include <QThread>
#include <QtTest>

namespace {
const int MAX_CONNECTIONS = 500;
const QByteArray INDEX_PAGE = "index";
const QByteArray GET_ROOT = "GET / HTTP/1.0\r\n\r\n";
const QHostAddress FLOOD_ADDRESS(QStringLiteral("127.0.0.9"));
const QHostAddress OTHER_ADDRESS(QStringLiteral("127.0.0.2"));

// Peers from one address, or spread over many, that connect (over TLS,
// finish the handshake, or only send a client's first handshake message:
// the server's costly part at a fraction of the cost to the client) and then
// say nothing, each opened again from its address the moment the server
// closes it. In a thread of its own, so that this thread stays free for the
// server's calls.
class Flood : public QObject
{
public:
    Flood(quint16 port, bool tls, int peers, int addresses, const QByteArray& hello = QByteArray())
        : m_port(port)
        , m_tls(tls)
        , m_peers(peers)
        , m_addresses(addresses)
        , m_hello(hello)
    {
    }

    void start()
    {
        for (int i = 0; i < m_peers; ++i)
            open(i % m_addresses);
    }

    int closed() const { return m_closed.loadRelaxed(); }

private:
    QHostAddress address(int index) const
    {
        if (m_addresses == 1)
            return FLOOD_ADDRESS;
        return QHostAddress(QStringLiteral("127.0.%1.%2").arg(40 + index / 250).arg(1 + index % 250));
    }

    void open(int index)
    {
        auto* socket = new QSslSocket(this);
        if (!socket->bind(address(index))) {
            delete socket;
            return;
        }
        connect(socket, &QAbstractSocket::stateChanged, this,
            [this, socket, index](QAbstractSocket::SocketState state) {
                if (state != QAbstractSocket::UnconnectedState)
                    return;
                socket->disconnect(this);
                socket->deleteLater();
                m_closed.fetchAndAddRelaxed(1);
                // Back at once, though not from inside the socket's own call.
                QMetaObject::invokeMethod(this, [this, index]() { open(index); }, Qt::QueuedConnection);
            });
        if (!m_hello.isEmpty()) {
            connect(socket, &QAbstractSocket::connected, socket, [this, socket]() { socket->write(m_hello); });
            socket->connectToHost(QHostAddress::LocalHost, m_port);
        } else if (m_tls) {
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
        } else {
            socket->connectToHost(QHostAddress::LocalHost, m_port);
        }
    }

    quint16 m_port = 0;
    bool m_tls = false;
    int m_peers = 0;
    int m_addresses = 1;
    QByteArray m_hello;
    QAtomicInt m_closed = 0;
};

// What a TLS client sends first: its hello, caught by a plain server.
QByteArray clientHello()
{
    QTcpServer catcher;
    if (!catcher.listen(QHostAddress::LocalHost))
        return QByteArray();
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), catcher.serverPort());
    if (!catcher.waitForNewConnection(5000))
        return QByteArray();
    QTcpSocket* caught = catcher.nextPendingConnection();
    QByteArray hello;
    // A record: five bytes of header, the last two its length.
    const auto whole = [&]() {
        return hello.size() >= 5 && hello.size() >= 5 + (uchar(hello.at(3)) << 8 | uchar(hello.at(4)));
    };
    const bool caughtWhole = QTest::qWaitFor(
        [&]() {
            hello += caught->readAll();
            return whole();
        },
        5000);
    return caughtWhole ? hello : QByteArray();
}
}

// More peers than the server has places, from one address, that are back the
// moment they give way: the server must still answer everybody else.
class tst_WebFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void crowdBackAtOnceLeavesOthersAnswered_data();
    void crowdBackAtOnceLeavesOthersAnswered();

private:
    bool m_tlsReady = false;
};

void tst_WebFlood::initTestCase()
{
    QVERIFY(WebTest::raiseOwnDescriptorLimit() > 0);
    TestAppFolder::cleanOwnFolder();
    TestAppFolder::writeOwnFile(QStringLiteral("web/index.html"), INDEX_PAGE);
    m_tlsReady = WebTest::writeTlsFiles();
}

void tst_WebFlood::crowdBackAtOnceLeavesOthersAnswered_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("peers");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<bool>("helloOnly");
    QTest::newRow("HTTP, 600 peers") << false << 600 << 1 << false;
    // Each newcomer costs the server a TLS context and a handshake.
    QTest::newRow("HTTPS, 600 peers") << true << 600 << 1 << false;
    // Every address holds about as many as the newcomer's, and the
    // handshakes queue: a connection waiting for its handshake must not give
    // way to the crowd before its turn.
    QTest::newRow("HTTPS, 1000 hellos over 500 addresses") << true << 1000 << 500 << true;
}

void tst_WebFlood::crowdBackAtOnceLeavesOthersAnswered()
{
    QFETCH(bool, tls);
    QFETCH(int, peers);
    QFETCH(int, addresses);
    QFETCH(bool, helloOnly);
    if (tls && !m_tlsReady)
        QSKIP("no openssl program or no TLS back end");
    const int tries = 10;
    const int enough = 9;
    const int withinMs = 1000;
    WebTest::Server server(tls);
    WebTest::Panel::addUser(QStringLiteral("ann"), QStringLiteral("pw"), {});

    QThread floodThread;
    const QByteArray hello = helloOnly ? clientHello() : QByteArray();
    QVERIFY(!helloOnly || !hello.isEmpty());
    auto* flood = new Flood(server.port(), tls, peers, addresses, hello);
    flood->moveToThread(&floodThread);
    floodThread.start();
    const auto stopFlood = [&]() {
        if (!floodThread.isRunning())
            return;
        QMetaObject::invokeMethod(
            flood, [flood]() { delete flood; }, Qt::BlockingQueuedConnection);
        floodThread.quit();
        floodThread.wait();
    };
    // On every way out, a failed check's too.
    const auto cleanUp = qScopeGuard([&]() {
        stopFlood();
        qDeleteAll(XUsersList);
        XUsersList.clear();
    });
    QMetaObject::invokeMethod(flood, [flood]() { flood->start(); });
    // Under way: the places are taken and the crowd is being turned away.
    QTRY_VERIFY_WITH_TIMEOUT(flood->closed() >= peers - MAX_CONNECTIONS, 20000);

    int files = 0;
    int exchanges = 0;
    QList<qint64> slowest;
    const QByteArray exchange = WebTest::postRequest("ann", R"({"password":"pw","WIDGETS":{}})");
    // Whether the answer's body came within the time, and how long it took.
    const auto ask = [&](const QByteArray& request, const QByteArray& bodyStart) {
        QElapsedTimer clock;
        clock.start();
        const WebTest::Answer answer
            = WebTest::exchange(server.port(), { request }, tls, 0, 2 * withinMs, OTHER_ADDRESS);
        slowest << clock.elapsed();
        return WebTest::parse(answer.bytes).body.startsWith(bodyStart) && clock.elapsed() < withinMs;
    };
    for (int i = 0; i < tries; ++i) {
        files += ask(GET_ROOT, INDEX_PAGE);
        exchanges += ask(exchange, "{");
    }
    std::sort(slowest.begin(), slowest.end());
    const QString figures = QStringLiteral("%1 of %2 files, %3 of %2 exchanges within %4 ms; slowest %5 ms")
                                .arg(files)
                                .arg(tries)
                                .arg(exchanges)
                                .arg(withinMs)
                                .arg(slowest.last());
    QVERIFY2(files >= enough, qPrintable(figures));
    QVERIFY2(exchanges >= enough, qPrintable(figures));
    stopFlood();
    QTRY_COMPARE_WITH_TIMEOUT(server.server()->activeConnections(), 0, 15000);
}

QTEST_MAIN(tst_WebFlood)
#include "tst_webflood.moc"
