#include "webpanelfixture.h"
#include "webtestclient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
const int SIGN_IN_FLOOD = 500;
const int BATCH = 25;
// Beyond what the kernel buffers on the way, however it tunes them.
const int BIG_FILE_SIZE = 32 * 1024 * 1024;
const int ANSWER_TIMEOUT_MS = 30000;
const int REQUEST_TIMEOUT_MS = 10000;
// Sign-ins of one address that wait their turn while a failure holds it.
const int WAITING_SIGN_INS = 4;
// Sign-ins that wait or hold a failure's answer, all addresses together.
const int WAITING_IN_ALL = 100;
// The longest sign-in delay the settings take, longer than any wait here: a
// failure then holds its address for the rest of the test.
const int LONGEST_DELAY_MS = 60000;
// Enough for a flood's connections to be made and answered on a busy machine.
const int FLOOD_SENT_MS = 30000;
const int READER_FILE_SIZE = 4 * 1024 * 1024;
const int ENDLESS_HEADER_SIZE = 1024 * 1024;
const QByteArray INDEX_PAGE = "index";
const QByteArray NOT_FOUND_PAGE = "missing";
const QByteArray EMPTY_ANSWER = "{\n}\n";
const QByteArray GET_ROOT = "GET / HTTP/1.0\r\n\r\n";

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Guesses that keep their sockets, sent as soon as each is connected.
struct Guess
{
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    qint64 closedAt = 0;
};

std::vector<std::unique_ptr<Guess>> sendGuesses(quint16 port, int count, const QByteArray& request)
{
    std::vector<std::unique_ptr<Guess>> guesses;
    for (int i = 0; i < count; ++i) {
        guesses.push_back(std::make_unique<Guess>());
        Guess* guess = guesses.back().get();
        QObject::connect(
            &guess->socket, &QIODevice::readyRead, [guess]() { guess->received += guess->socket.readAll(); });
        QObject::connect(&guess->socket, &QAbstractSocket::disconnected, [guess]() {
            guess->closed = true;
            guess->closedAt = steadyMs();
        });
        QObject::connect(&guess->socket, &QAbstractSocket::connected,
            [guess, request]() { guess->socket.write(request); });
        guess->socket.connectToHost(QHostAddress::LocalHost, port);
        // In steps: a burst beyond the listen backlog is lost in the kernel.
        if ((i + 1) % BATCH == 0) {
            const bool settled = QTest::qWaitFor([&]() {
                return std::all_of(guesses.end() - BATCH, guesses.end(),
                    [](const auto& g) { return g->socket.state() != QAbstractSocket::ConnectingState; });
            });
            // The caller's counts then show what is missing.
            if (!settled)
                break;
        }
    }
    return guesses;
}

int countAnswered(const std::vector<std::unique_ptr<Guess>>& guesses, const QByteArray& answer)
{
    return int(std::count_if(guesses.begin(), guesses.end(),
        [&](const auto& guess) { return guess->closed && guess->received == answer; }));
}

int countBusy(const std::vector<std::unique_ptr<Guess>>& guesses)
{
    return int(std::count_if(guesses.begin(), guesses.end(),
        [&](const auto& guess) { return guess->closed && WebTest::isBusy(guess->received); }));
}

// Guesses sent and read by a thread of their own, so that the GUI thread can
// stand for a busy window meanwhile; every look at them runs in their thread.
class GuessThread
{
public:
    GuessThread()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~GuessThread()
    {
        run([this]() { m_guesses.clear(); });
        m_thread.quit();
        m_thread.wait();
    }
    GuessThread(const GuessThread&) = delete;
    GuessThread& operator=(const GuessThread&) = delete;

    // Returns once every guess is on its way; the calling thread takes no
    // events meanwhile.
    void send(quint16 port, int count, const QByteArray& request)
    {
        run([&]() { m_guesses = sendGuesses(port, count, request); });
    }
    int busy()
    {
        int count = 0;
        run([&]() { count = countBusy(m_guesses); });
        return count;
    }
    int answered(const QByteArray& answer)
    {
        int count = 0;
        run([&]() { count = countAnswered(m_guesses, answer); });
        return count;
    }
    qint64 lastAnsweredAt(const QByteArray& answer)
    {
        qint64 last = 0;
        run([&]() {
            for (const auto& guess : m_guesses) {
                if (guess->closed && guess->received == answer)
                    last = qMax(last, guess->closedAt);
            }
        });
        return last;
    }

private:
    template <typename Call> void run(Call call)
    {
        QMetaObject::invokeMethod(&m_context, call, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::vector<std::unique_ptr<Guess>> m_guesses;
};

// The i-th of many loopback addresses, from 127.0.<first>.1 on.
QHostAddress crowdAddress(int first, int index)
{
    return QHostAddress(QStringLiteral("127.0.%1.%2").arg(first + index / 250).arg(1 + index % 250));
}

// Wrong sign-ins from many addresses, several connections each, every one
// opened again half a second after its answer. The crowd runs in a thread of
// its own, so that this thread stays free for the server's calls.
class SignInCrowd : public QObject
{
public:
    static const int REOPEN_MS = 500;

    SignInCrowd(quint16 port, int addresses, int perAddress, const QByteArray& request)
        : m_port(port)
        , m_addresses(addresses)
        , m_perAddress(perAddress)
        , m_request(request)
    {
    }

    void start()
    {
        for (int i = 0; i < m_addresses * m_perAddress; ++i)
            open(i);
    }

    int answers() const { return m_answers.loadRelaxed(); }

private:
    void open(int index)
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->bind(crowdAddress(24, index / m_perAddress)))
            return;
        connect(socket, &QAbstractSocket::connected, socket, [this, socket]() { socket->write(m_request); });
        connect(socket, &QIODevice::readyRead, socket, [socket]() { socket->readAll(); });
        connect(socket, &QAbstractSocket::stateChanged, this,
            [this, socket, index](QAbstractSocket::SocketState state) {
                if (state != QAbstractSocket::UnconnectedState)
                    return;
                socket->disconnect(this);
                socket->deleteLater();
                m_answers.fetchAndAddRelaxed(1);
                QTimer::singleShot(REOPEN_MS, this, [this, index]() { open(index); });
            });
        socket->connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port = 0;
    int m_addresses = 0;
    int m_perAddress = 0;
    QByteArray m_request;
    QAtomicInt m_answers = 0;
};

// Whether one request from the address is answered whole within the time:
// the answer's body, or nothing when it was not.
QByteArray answeredWithin(quint16 port, const QByteArray& request, const QHostAddress& from, int withinMs)
{
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    if (!socket.bind(from))
        return QByteArray();
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(withinMs))
        return QByteArray();
    socket.write(request);
    QByteArray received;
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < withinMs
        && socket.waitForReadyRead(int(qMax<qint64>(1, withinMs - clock.elapsed()))))
        received += socket.readAll();
    received += socket.readAll();
    const WebTest::HttpAnswer http = WebTest::parse(received);
    if (clock.elapsed() > withinMs || http.headerLines.value(0) != "HTTP/1.0 200 OK")
        return QByteArray();
    return http.body;
}

// The process's peak of resident memory since the last reset, in kB.
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

QStringList socketsOf(qint64 pid)
{
    QStringList sockets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& name : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fds.filePath(name));
        if (target.contains(QLatin1String("socket:")))
            sockets << name + QLatin1String(" -> ") + target;
    }
    return sockets;
}
}

// Ways for peers to shut others out of the web server, tried with real
// sockets: every one must leave room for a newcomer, and the server must
// still answer what it is sent.
class tst_WebShutOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void waitingSignInsLeaveRoom();
    void signInsWaitingOnBusyWindowCheckedOneDelayApart();
    void signInCrowdLeavesRoom_data();
    void signInCrowdLeavesRoom();
    void unreadAnswerIsAbortedAtItsDeadline();
    void slowReadersAndEndlessHeadersKeepMemoryBounded();
    void halfClosedPostIsAnswered();
    void framingIndependentOfArrival_data();
    void framingIndependentOfArrival();
    void linksServedOnlyInsideFolders_data();
    void linksServedOnlyInsideFolders();
    void linkSwappedWhileServed();
    void childHoldsNoServerSocket();
    void operatorBehindProxyWhileGuessesWait();
};

void tst_WebShutOut::initTestCase()
{
    QVERIFY(WebTest::raiseOwnDescriptorLimit() > 0);

    TestAppFolder::cleanOwnFolder();
    TestAppFolder::writeOwnFile(QStringLiteral("web/index.html"), INDEX_PAGE);
    TestAppFolder::writeOwnFile(QStringLiteral("web/404.html"), NOT_FOUND_PAGE);
    TestAppFolder::writeOwnFile(QStringLiteral("content/big.bin"), QByteArray(BIG_FILE_SIZE, 'x'));
    TestAppFolder::writeOwnFile(QStringLiteral("content/four.bin"), QByteArray(READER_FILE_SIZE, 'y'));
}

void tst_WebShutOut::waitingSignInsLeaveRoom()
{
    // The first guess fails, and its failure holds the address longer than
    // this test waits: every other guess comes while it holds, however long
    // the flood takes to send.
    WebTest::Server server(false, LONGEST_DELAY_MS);
    WebTest::Panel::addUser(QStringLiteral("ann"), QStringLiteral("pw"), {});
    const auto guesses
        = sendGuesses(server.port(), SIGN_IN_FLOOD, WebTest::postRequest("ann", R"({"password":"guess"})"));

    // Beyond the few that wait their turn, the guesses are answered at once,
    // without being checked: as busy, never as a wrong password.
    QTRY_VERIFY_WITH_TIMEOUT(countBusy(guesses) >= SIGN_IN_FLOOD - 1 - WAITING_SIGN_INS, FLOOD_SENT_MS);
    QCOMPARE(countAnswered(guesses, "SIGN_IN_ERROR"), 0);
    // They hold no more places than that, and another address is served; one
    // held behind the sign-ins would wait a delay.
    QTRY_VERIFY(server.server()->activeConnections() <= 1 + WAITING_SIGN_INS);
    const WebTest::Answer other = WebTest::exchange(
        server.port(), { GET_ROOT }, false, 0, 5000, QHostAddress(QStringLiteral("127.0.0.2")));
    QCOMPARE(WebTest::parse(other.bytes).body, INDEX_PAGE);
    qDeleteAll(XUsersList);
    XUsersList.clear();
}

void tst_WebShutOut::signInsWaitingOnBusyWindowCheckedOneDelayApart()
{
    const int delayMs = 1000;
    WebTest::Server server(false, delayMs);
    WebTest::Panel::addUser(QStringLiteral("ann"), QStringLiteral("pw"), {});
    GuessThread guesses;
    // This thread takes no events until the window is free below: the first
    // guess's check waits for it, the others wait behind it while there is
    // room, and the rest are answered busy as they come. Once that many are
    // busy, every guess has come.
    guesses.send(server.port(), SIGN_IN_FLOOD, WebTest::postRequest("ann", R"({"password":"guess"})"));
    QVERIFY(WebTest::pollFor(
        [&]() { return guesses.busy() >= SIGN_IN_FLOOD - 1 - WAITING_IN_ALL; }, FLOOD_SENT_MS));
    // Files do not wait for the window.
    QCOMPARE(answeredWithin(server.port(), GET_ROOT, QHostAddress(QStringLiteral("127.0.0.2")), 5000),
        INDEX_PAGE);

    // The first check fails, and of those behind it only the few that may
    // wait while a failure holds the address are checked, one delay apart.
    const qint64 windowFreeAt = steadyMs();
    QTRY_COMPARE_WITH_TIMEOUT(guesses.answered("SIGN_IN_ERROR") + guesses.busy(), SIGN_IN_FLOOD,
        (2 + WAITING_SIGN_INS) * delayMs + FLOOD_SENT_MS);
    const int checked = guesses.answered("SIGN_IN_ERROR");
    QVERIFY2(checked >= 1 && checked <= 1 + WAITING_SIGN_INS, QByteArray::number(checked));
    const qint64 lastAnswer = guesses.lastAnsweredAt("SIGN_IN_ERROR") - windowFreeAt;
    QVERIFY2(lastAnswer >= (checked - 1) * delayMs, QByteArray::number(lastAnswer));
    QTRY_COMPARE(server.server()->activeConnections(), 0);
    qDeleteAll(XUsersList);
    XUsersList.clear();
}

void tst_WebShutOut::signInCrowdLeavesRoom_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("perAddress");
    QTest::newRow("100 addresses, 6 connections each") << 100 << 6;
    QTest::newRow("200 addresses, 6 connections each") << 200 << 6;
    QTest::newRow("600 addresses, 1 connection each") << 600 << 1;
}

void tst_WebShutOut::signInCrowdLeavesRoom()
{
    // Far more wrong sign-ins than places, all the time: a file and an
    // operator's exchange from other addresses are still answered promptly.
    QFETCH(int, addresses);
    QFETCH(int, perAddress);
    const int delayMs = 500;
    const int tries = 10;
    const int enough = 9;
    WebTest::Server server(false, delayMs);
    WebTest::Panel::addUser(QStringLiteral("ann"), QStringLiteral("pw"), {});

    QThread crowdThread;
    auto* crowd = new SignInCrowd(
        server.port(), addresses, perAddress, WebTest::postRequest("ann", R"({"password":"guess"})"));
    crowd->moveToThread(&crowdThread);
    crowdThread.start();
    QMetaObject::invokeMethod(crowd, [crowd]() { crowd->start(); });
    // Under way: every connection of the crowd has been answered once.
    QTRY_VERIFY_WITH_TIMEOUT(crowd->answers() >= addresses * perAddress, 15000);

    std::atomic<int> files { 0 };
    std::atomic<int> exchanges { 0 };
    std::atomic<int> finished { 0 };
    const quint16 port = server.port();
    std::thread fileClient([&]() {
        for (int i = 0; i < tries; ++i) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            if (answeredWithin(port, GET_ROOT, QHostAddress(QStringLiteral("127.0.0.2")), 1000) == INDEX_PAGE)
                ++files;
            std::this_thread::sleep_until(next);
        }
        ++finished;
    });
    std::thread operatorClient([&]() {
        const QByteArray request = WebTest::postRequest("ann", R"({"password":"pw","WIDGETS":{}})");
        for (int i = 0; i < tries; ++i) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            if (answeredWithin(port, request, QHostAddress(QStringLiteral("127.0.0.3")), 2000)
                    .startsWith("{"))
                ++exchanges;
            std::this_thread::sleep_until(next);
        }
        ++finished;
    });
    // This thread runs the server's sign-in checks meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(finished == 2, 60000);
    fileClient.join();
    operatorClient.join();
    QMetaObject::invokeMethod(
        crowd, [crowd]() { delete crowd; }, Qt::BlockingQueuedConnection);
    crowdThread.quit();
    crowdThread.wait();

    QVERIFY2(files >= enough, qPrintable(QStringLiteral("%1 of %2 files").arg(files).arg(tries)));
    QVERIFY2(exchanges >= enough, qPrintable(QStringLiteral("%1 of %2 exchanges").arg(exchanges).arg(tries)));
    QTRY_COMPARE_WITH_TIMEOUT(server.server()->activeConnections(), 0, 10000);
    qDeleteAll(XUsersList);
    XUsersList.clear();
}

void tst_WebShutOut::unreadAnswerIsAbortedAtItsDeadline()
{
    WebTest::Server server;
    WebTest::RawClient reader(server.port(), 4096);
    QVERIFY(reader.send("GET /content/big.bin HTTP/1.0\r\n\r\n"));
    QTRY_VERIFY(reader.readAvailable() && !reader.received.isEmpty());
    QCOMPARE(server.server()->activeConnections(), 1);

    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(server.server()->activeConnections(), 0, ANSWER_TIMEOUT_MS + 15000);
    QVERIFY2(clock.elapsed() > ANSWER_TIMEOUT_MS / 2, QByteArray::number(clock.elapsed()));
    QTRY_VERIFY(!reader.readAvailable());
    QVERIFY(reader.received.size() < BIG_FILE_SIZE);
}

void tst_WebShutOut::slowReadersAndEndlessHeadersKeepMemoryBounded()
{
    // Peers decide how much they send and how fast they read; the memory the
    // server holds for them must not follow.
    const int readers = 200;
    const int endless = 200;
    WebTest::Server server;
    const quint16 port = server.port();
    QVERIFY(resetPeakResident());
    const qint64 before = peakResidentKb();
    QVERIFY(before > 0);

    std::vector<std::unique_ptr<WebTest::RawClient>> readerPeers;
    for (int i = 0; i < readers; ++i) {
        readerPeers.push_back(
            std::make_unique<WebTest::RawClient>(port, 4096, qPrintable(crowdAddress(40, i / 2).toString())));
        QVERIFY(readerPeers.back()->send("GET /content/four.bin HTTP/1.0\r\n\r\n"));
    }
    const QByteArray header = "GET / HTTP/1.0\r\nX-Pad: " + QByteArray(ENDLESS_HEADER_SIZE, 'a');
    std::vector<std::unique_ptr<WebTest::RawClient>> endlessPeers;
    std::vector<qint64> sent(size_t(endless), 0);
    for (int i = 0; i < endless; ++i) {
        endlessPeers.push_back(
            std::make_unique<WebTest::RawClient>(port, 0, qPrintable(crowdAddress(42, i / 2).toString())));
        QVERIFY(endlessPeers.back()->connected());
    }

    // Every reader is being answered, and every endless header has been
    // refused, while the peers push what the kernel takes.
    const auto allUnderWay = [&]() {
        bool done = true;
        for (size_t i = 0; i < endlessPeers.size(); ++i) {
            if (sent[i] >= 0 && sent[i] < header.size())
                sent[i] = endlessPeers[i]->sendSome(header, sent[i]);
            if (endlessPeers[i]->readAvailable())
                done = false;
        }
        for (const auto& reader : readerPeers) {
            if (reader->received.isEmpty()) {
                reader->readAvailable();
                done = done && !reader->received.isEmpty();
            }
        }
        return done;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allUnderWay(), 20000);
    // A copy of the file per reader alone would be 800 MB.
    const qint64 grownMb = (peakResidentKb() - before) / 1024;
    QVERIFY2(grownMb < 100, qPrintable(QStringLiteral("peak grew by %1 MB").arg(grownMb)));
    for (const auto& peer : endlessPeers)
        QCOMPARE(WebTest::parse(peer->received).headerLines.value(0),
            QByteArray("HTTP/1.0 431 Request Header Fields Too Large"));

    // Another address gets in, and not only once a peer's time runs out.
    const WebTest::Answer other
        = WebTest::exchange(port, { GET_ROOT }, false, 0, 5000, QHostAddress(QStringLiteral("127.0.0.2")));
    QCOMPARE(WebTest::parse(other.bytes).body, INDEX_PAGE);
    QVERIFY2(other.elapsedMs < REQUEST_TIMEOUT_MS / 2, QByteArray::number(other.elapsedMs));
    readerPeers.clear();
    endlessPeers.clear();
    QTRY_COMPARE(server.server()->activeConnections(), 0);
}

void tst_WebShutOut::halfClosedPostIsAnswered()
{
    WebTest::Server server;
    WebTest::Panel::addUser(QStringLiteral("ann"), QStringLiteral("pw"), {});
    WebTest::RawClient client(server.port());
    QVERIFY(client.send(WebTest::postRequest("ann", R"({"password":"pw"})")));
    client.halfClose();
    QTRY_VERIFY(!client.readAvailable());
    QCOMPARE(WebTest::parse(client.received).body, EMPTY_ANSWER);
    qDeleteAll(XUsersList);
    XUsersList.clear();
}

void tst_WebShutOut::framingIndependentOfArrival_data()
{
    QTest::addColumn<QList<QByteArray>>("packets");

    // Headers ended by a bare LF, a body that holds a CR LF blank line.
    const QByteArray body = "{\"password\":\"x\r\n\r\n\"}\n";
    const QByteArray header
        = "POST /ann HTTP/1.0\nContent-Length: " + QByteArray::number(body.size()) + "\n\n";
    QTest::newRow("whole") << QList<QByteArray> { header + body };
    QTest::newRow("headers first") << QList<QByteArray> { header, body };
    QTest::newRow("split in the body's blank line")
        << QList<QByteArray> { header + body.left(16), body.mid(16) };
}

void tst_WebShutOut::framingIndependentOfArrival()
{
    QFETCH(QList<QByteArray>, packets);
    WebTest::Server server;
    const WebTest::Answer answer = WebTest::exchange(server.port(), packets);
    QVERIFY(answer.closed);
    QCOMPARE(answer.bytes, QByteArray("ERROR"));
}

void tst_WebShutOut::linksServedOnlyInsideFolders_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("served");

    QTest::newRow("content to a file elsewhere")
        << "content/elsewhere" << QByteArray("/content/elsewhere") << "outside" << false;
    QTest::newRow("web to the users file")
        << "web/users-link" << QByteArray("/users-link") << "users" << false;
    QTest::newRow("components to a file elsewhere")
        << "widgets_components_lib/x.js" << QByteArray("/widgets_components_lib/x.js") << "outside" << false;
    QTest::newRow("content to a file of its own")
        << "content/alias" << QByteArray("/content/alias") << "content/real.txt" << true;
}

void tst_WebShutOut::linksServedOnlyInsideFolders()
{
    QFETCH(QString, link);
    QFETCH(QByteArray, path);
    QFETCH(QString, target);
    QFETCH(bool, served);
    const QString app = QCoreApplication::applicationDirPath();
    const QByteArray secret = "not for browsers";
    TestAppFolder::writeOwnFile(target, secret);
    QDir().mkpath(QFileInfo(app + QLatin1Char('/') + link).path());
    QFile::remove(app + QLatin1Char('/') + link);
    QVERIFY(QFile::link(app + QLatin1Char('/') + target, app + QLatin1Char('/') + link));

    WebTest::Server server;
    const QByteArray body = WebTest::parse(WebTest::get(server.port(), path).bytes).body;
    QCOMPARE(body, served ? secret : NOT_FOUND_PAGE);
}

void tst_WebShutOut::linkSwappedWhileServed()
{
    // The link is swapped between a file of the folder and one outside it
    // all the while: whatever the server opens is what it checks.
    const QString app = QCoreApplication::applicationDirPath();
    const QByteArray secret = "kept outside the served folders";
    const QByteArray plain = "plain file of the folder";
    TestAppFolder::writeOwnFile(QStringLiteral("secret-outside"), secret);
    TestAppFolder::writeOwnFile(QStringLiteral("content/plain.txt"), plain);
    const QByteArray race = QFile::encodeName(app + QStringLiteral("/content/race"));
    const QByteArray swap = race + ".swap";
    const QByteArray targets[] = { QFile::encodeName(app + QStringLiteral("/content/plain.txt")),
        QFile::encodeName(app + QStringLiteral("/secret-outside")) };
    ::unlink(race.constData());
    QCOMPARE(::symlink(targets[0].constData(), race.constData()), 0);

    std::atomic<bool> stop { false };
    std::thread swapper([&]() {
        for (int i = 0; !stop; ++i) {
            ::unlink(swap.constData());
            if (::symlink(targets[i % 2].constData(), swap.constData()) == 0)
                ::rename(swap.constData(), race.constData());
        }
    });
    WebTest::Server server;
    int leaked = 0;
    int served = 0;
    for (int i = 0; i < 2000; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        if (!socket.waitForConnected(5000))
            break;
        socket.write("GET /content/race HTTP/1.0\r\n\r\n");
        QByteArray received;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            received += socket.readAll();
        received += socket.readAll();
        const QByteArray body = WebTest::parse(received).body;
        leaked += body == secret ? 1 : 0;
        served += body == plain ? 1 : 0;
    }
    stop = true;
    swapper.join();
    QCOMPARE(leaked, 0);
    QVERIFY(served > 0);
}

void tst_WebShutOut::childHoldsNoServerSocket()
{
    WebTest::Server server;
    QVERIFY(server.server()->isListening());
    QProcess child;
    child.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    QVERIFY(child.waitForStarted());
    QCOMPARE(socketsOf(child.processId()), QStringList());

    // Switched off and on while the child runs.
    server.server()->settingsLoaded();
    QVERIFY(server.server()->isListening());
    QCOMPARE(WebTest::parse(WebTest::get(server.port(), "/").bytes).body, INDEX_PAGE);
    child.kill();
    child.waitForFinished();
}

void tst_WebShutOut::operatorBehindProxyWhileGuessesWait()
{
    const QString nginx = QStandardPaths::findExecutable(
        QStringLiteral("nginx"), { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin") });
    if (nginx.isEmpty())
        QSKIP("nginx is not installed");
    // Long enough that the few delays the operator waits stand out from a
    // busy machine's slowness.
    const int delayMs = 500;
    const int guessCount = 40;
    WebTest::Server server(false, delayMs);
    WebTest::Panel::addUser(QStringLiteral("ann"), QStringLiteral("pw"), {});

    QTemporaryDir dir;
    const quint16 proxyPort = freeServerPort();
    QFile config(dir.filePath(QStringLiteral("nginx.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral("daemon off;\nmaster_process off;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                       "events { worker_connections 512; }\n"
                       "http {\n access_log off;\n client_body_temp_path %1/body;\n"
                       " proxy_temp_path %1/proxy;\n fastcgi_temp_path %1/fastcgi;\n"
                       " uwsgi_temp_path %1/uwsgi;\n scgi_temp_path %1/scgi;\n"
                       " server {\n  listen 127.0.0.1:%2;\n"
                       "  location / { proxy_pass http://127.0.0.1:%3; }\n }\n}\n")
            .arg(dir.path())
            .arg(proxyPort)
            .arg(server.port())
            .toUtf8());
    config.close();
    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::ForwardedChannels);
    proxy.start(nginx,
        { QStringLiteral("-p"), dir.path(), QStringLiteral("-e"), dir.filePath(QStringLiteral("error.log")),
            QStringLiteral("-c"), config.fileName() });
    QVERIFY(proxy.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&]() { return proxy.state() != QProcess::Running || WebTest::get(proxyPort, "/").closed; }, 10000));
    QCOMPARE(WebTest::parse(WebTest::get(proxyPort, "/").bytes).body, INDEX_PAGE);

    // Every browser behind the proxy has the proxy's address.
    const auto guesses
        = sendGuesses(proxyPort, guessCount, WebTest::postRequest("ann", R"({"password":"guess"})"));
    QTRY_VERIFY(std::all_of(
        guesses.begin(), guesses.end(), [](const auto& guess) { return guess->socket.bytesToWrite() == 0; }));
    // Every guess has reached the server: waiting there, or answered.
    QTRY_VERIFY(server.server()->activeConnections()
            + std::count_if(guesses.begin(), guesses.end(), [](const auto& guess) { return guess->closed; })
        >= guessCount);

    // The operator's browser asks again after a sign-in error, as it polls.
    QElapsedTimer clock;
    clock.start();
    QByteArray body;
    while (body != EMPTY_ANSWER && clock.elapsed() < 40 * delayMs) {
        body = WebTest::parse(WebTest::exchange(proxyPort,
                                  { WebTest::postRequest("ann", R"({"password":"pw"})") }, false, 0, 20000)
                                  .bytes)
                   .body;
    }
    QCOMPARE(body, EMPTY_ANSWER);
    QVERIFY2(clock.elapsed() < 8 * delayMs, QByteArray::number(clock.elapsed()));
    proxy.terminate();
    proxy.waitForFinished();
    qDeleteAll(XUsersList);
    XUsersList.clear();
}

QTEST_MAIN(tst_WebShutOut)
#include "tst_webshutout.moc"
