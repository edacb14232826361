/*
 * Exercises the web server's settings record, its settings box and the server that the box starts
 * and stops. Each settings test builds a fresh Fixture, so that every case reads and writes its
 * own ini file. Server tests write keys under "web_server", call the box's loadSettings or
 * saveSettings, and then check the listening state, the state text, the journal and real HTTP
 * answers. Every served page is compared with the "index" body written by initTestCase. The tests
 * also cover port sharing, an ignored proxy environment and the cap on connections served at once.
 */
#include "applicationdata.h"
#include "mainwindow.h"
#include "testappfolder.h"
#include "webtestclient.h"
#include "xserverwidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Lets a journal level travel in a QVariant, so that QSignalSpy can record it and value<>() can
// read it back.
Q_DECLARE_METATYPE(JournalItem::ITEM_LEVEL_t)

namespace {
// connectionLimit opens this many idle clients and expects the next one to take the oldest one's
// place rather than be refused.
const int MAX_CONNECTIONS = 500;
// How long an idle peer keeps its place when nobody needs it.
const int REQUEST_TIMEOUT_MS = 10000;
}

// The server's settings, its box and its listening state, and the limit on
// connections served at once.
class tst_XServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsLoad_data();
    void settingsLoad();
    void settingsSave();
    void box();
    void boxLoadAndSave();
    void state_data();
    void state();
    void saveReopens();
    void portHeldByAnotherServer();
    void listensWhateverProxyTheEnvironmentNames_data();
    void listensWhateverProxyTheEnvironmentNames();
    void portNotShared_data();
    void portNotShared();
    void connectionLimit();
    void mainWindowMakesServer();

private:
    // Members are built in order: dir gives the path for settings, and record takes settings'
    // address. They are destroyed in reverse, so record never outlives settings.
    struct Fixture
    {
        QTemporaryDir dir;
        QSettings settings { dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
        XServerSettings record { &settings };
    };
};

// Registration comes before any spy sees a journal level. The folder is emptied first, and then
// web/index.html is written with the body "index" that every later request compares against.
void tst_XServer::initTestCase()
{
    qRegisterMetaType<JournalItem::ITEM_LEVEL_t>();
    TestAppFolder::cleanOwnFolder();
    QVERIFY(QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/web")));
    QFile index(QCoreApplication::applicationDirPath() + QStringLiteral("/web/index.html"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("index");
}

void tst_XServer::settingsLoad_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("secure");

    // Columns after the stored map are the expected enabled, port, delay and secure values after
    // load.
    QTest::newRow("no keys give the defaults") << QVariantMap() << false << 80 << 1000 << false;
    QTest::newRow("every key") << QVariantMap { { "enabled", true }, { "port", 8080 }, { "delay", 250 },
        { "secureConnection", true } }
                               << true << 8080 << 250 << true;
    // Values are given as strings, the way an ini file reads them back, so load has to convert
    // text rather than rely on typed values.
    QTest::newRow("texts as the file holds them") << QVariantMap { { "enabled", "true" }, { "port", "81" },
        { "delay", "0" }, { "secureConnection", "false" } }
                                                  << true << 81 << 0 << false;
    // A port that is no number from 1 to 65535 counts as absent; 0 would let
    // the system pick one.
    QTest::newRow("port no number") << QVariantMap { { "port", "abc" } } << false << 80 << 1000 << false;
    QTest::newRow("port 0") << QVariantMap { { "port", "0" } } << false << 80 << 1000 << false;
    QTest::newRow("port negative") << QVariantMap { { "port", "-8080" } } << false << 80 << 1000 << false;
    QTest::newRow("port above 65535") << QVariantMap { { "port", "65536" } } << false << 80 << 1000 << false;
    QTest::newRow("port with a fraction") << QVariantMap { { "port", "8080.5" } } << false << 80 << 1000 << false;
    // Both ends of the accepted range, 1 and 65535, are kept as written.
    QTest::newRow("port 1") << QVariantMap { { "port", "1" } } << false << 1 << 1000 << false;
    QTest::newRow("port 65535") << QVariantMap { { "port", "65535" } } << false << 65535 << 1000 << false;
    // A delay outside the box's range, or no number, counts as absent: read
    // as it stands it would mean no delay at all, or one of a day.
    QTest::newRow("delay no number") << QVariantMap { { "delay", "abc" } } << false << 80 << 1000 << false;
    QTest::newRow("delay negative") << QVariantMap { { "delay", "-5" } } << false << 80 << 1000 << false;
    QTest::newRow("delay far negative")
        << QVariantMap { { "delay", "-100000" } } << false << 80 << 1000 << false;
    // 2147483648 is one past the largest 32-bit int, so a conversion that wrapped it to a negative
    // number must still fall back to 1000.
    QTest::newRow("delay past 32 bits")
        << QVariantMap { { "delay", "2147483648" } } << false << 80 << 1000 << false;
    QTest::newRow("delay above 60000")
        << QVariantMap { { "delay", "99999999" } } << false << 80 << 1000 << false;
    // 60000 is the largest delay the box allows, so it loads unchanged.
    QTest::newRow("delay 60000") << QVariantMap { { "delay", "60000" } } << false << 80 << 60000 << false;
}

void tst_XServer::settingsLoad()
{
    QFETCH(QVariantMap, stored);
    Fixture fixture;
    // Before load the record holds delay 500 and port 80; after load an absent delay reads as
    // 1000, per the rows above.
    QCOMPARE(fixture.record.delay, 500);
    QCOMPARE(fixture.record.port, 80);
    // Keys go under the "web_server" group, the same place the other tests write as
    // "web_server/<key>".
    fixture.settings.beginGroup(QStringLiteral("web_server"));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        fixture.settings.setValue(it.key(), it.value());
    fixture.settings.endGroup();

    fixture.record.load();
    QTEST(fixture.record.enabled, "enabled");
    QTEST(fixture.record.port, "port");
    QTEST(fixture.record.delay, "delay");
    QTEST(fixture.record.secureConnection, "secure");
}

void tst_XServer::settingsSave()
{
    Fixture fixture;
    fixture.record.enabled = true;
    fixture.record.port = 8443;
    fixture.record.delay = 0;
    fixture.record.secureConnection = true;
    fixture.record.save();
    // sync writes the file, so that a second QSettings on the same path sees what save stored.
    fixture.settings.sync();

    QSettings reread(fixture.dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    reread.beginGroup(QStringLiteral("web_server"));
    // Exactly four keys: save writes no others.
    QCOMPARE(reread.childKeys().size(), 4);
    QCOMPARE(reread.value(QStringLiteral("enabled")).toBool(), true);
    QCOMPARE(reread.value(QStringLiteral("port")).toInt(), 8443);
    QCOMPARE(reread.value(QStringLiteral("delay")).toInt(), 0);
    QCOMPARE(reread.value(QStringLiteral("secureConnection")).toBool(), true);
}

void tst_XServer::box()
{
    Fixture fixture;
    XServerWidget box(&fixture.record);
    QCOMPARE(box.title(), QStringLiteral("WEB server"));
    QVERIFY(box.isCheckable());

    auto* port = box.findChild<QSpinBox*>(QStringLiteral("portSpinBox"));
    auto* delay = box.findChild<QSpinBox*>(QStringLiteral("delaySpinBox"));
    auto* secure = box.findChild<QCheckBox*>(QStringLiteral("secureCheckBox"));
    QVERIFY(port && delay && secure);
    QCOMPARE(port->minimum(), 1);
    QCOMPARE(port->maximum(), 65534);
    QCOMPARE(delay->minimum(), 0);
    QCOMPARE(delay->maximum(), 60000);
    QCOMPARE(delay->suffix(), QStringLiteral(" ms"));
    // The checkbox text depends on whether an SSL backend is available at run time.
    QCOMPARE(secure->text(),
        QSslSocket::supportsSsl()
            ? QStringLiteral("Secure connection")
            : QStringLiteral("Secure connection (need install SSL, otherwise it will not work)"));
    // findChildren returns the labels in creation order, so the list compares order as well as
    // text; the fourth label is empty before any load.
    QStringList labels;
    for (QLabel* label : box.findChildren<QLabel*>())
        labels << label->text();
    QCOMPARE(labels,
        QStringList({ QStringLiteral("Port"), QStringLiteral("Delay due to incorrect login / password"),
            QStringLiteral("State: "), QString() }));
}

void tst_XServer::boxLoadAndSave()
{
    Fixture fixture;
    fixture.settings.setValue(QStringLiteral("web_server/enabled"), true);
    fixture.settings.setValue(QStringLiteral("web_server/port"), 8181);
    XServerWidget box(&fixture.record);
    // The spy counts settingsLoaded; saveSettings also emits it, which is why the count reaches 2.
    QSignalSpy loaded(&box, &XServerWidget::settingsLoaded);

    box.loadSettings();
    QCOMPARE(loaded.count(), 1);
    auto* port = box.findChild<QSpinBox*>(QStringLiteral("portSpinBox"));
    auto* delay = box.findChild<QSpinBox*>(QStringLiteral("delaySpinBox"));
    auto* secure = box.findChild<QCheckBox*>(QStringLiteral("secureCheckBox"));
    QVERIFY(box.isChecked());
    QCOMPARE(port->value(), 8181);
    // No delay key was stored, so the box shows the 1000 default.
    QCOMPARE(delay->value(), 1000);
    QVERIFY(!secure->isChecked());

    box.setChecked(false);
    port->setValue(9191);
    delay->setValue(20);
    secure->setChecked(true);
    box.saveSettings();
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(fixture.settings.value(QStringLiteral("web_server/enabled")).toBool(), false);
    QCOMPARE(fixture.settings.value(QStringLiteral("web_server/port")).toInt(), 9191);
    QCOMPARE(fixture.settings.value(QStringLiteral("web_server/delay")).toInt(), 20);
    QCOMPARE(fixture.settings.value(QStringLiteral("web_server/secureConnection")).toBool(), true);
    // Save also updates the shared record, not only the file.
    QCOMPARE(fixture.record.port, 9191);
}

void tst_XServer::state_data()
{
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("stateStart");

    // With a null string no "enabled" key is written at all, which behaves like "false".
    QTest::newRow("enabled absent") << QString() << false << false << QStringLiteral("Closed");
    QTest::newRow("switched off") << QStringLiteral("false") << false << false << QStringLiteral("Closed");
    QTest::newRow("switched on") << QStringLiteral("true") << false << true << QStringLiteral("Listening");
    QTest::newRow("port taken") << QStringLiteral("true") << true << false << QStringLiteral("Error. ");
}

void tst_XServer::state()
{
    QFETCH(QString, enabled);
    QFETCH(bool, portTaken);
    QFETCH(bool, listening);
    QFETCH(QString, stateStart);

    Fixture fixture;
    // To take a port, occupant listens on port 0 so that the system picks a free one, and the
    // server is then given that same port.
    QTcpServer occupant;
    if (portTaken)
        QVERIFY(occupant.listen(QHostAddress::Any, 0));
    const quint16 port = portTaken ? occupant.serverPort() : freeServerPort();
    if (!enabled.isNull())
        fixture.settings.setValue(QStringLiteral("web_server/enabled"), enabled);
    fixture.settings.setValue(QStringLiteral("web_server/port"), port);

    XServer server(&fixture.record);
    QVERIFY(!server.isListening());
    QCOMPARE(server.widget()->stateText(), QString());

    server.widget()->loadSettings();
    QCOMPARE(server.isListening(), listening);
    QVERIFY2(server.widget()->stateText().startsWith(stateStart), qPrintable(server.widget()->stateText()));
    if (portTaken)
        QVERIFY(server.widget()->stateText().size() > stateStart.size());
    if (listening)
        QCOMPARE(WebTest::parse(WebTest::get(port, "/").bytes).body, QByteArray("index"));
}

void tst_XServer::saveReopens()
{
    Fixture fixture;
    fixture.settings.setValue(QStringLiteral("web_server/enabled"), true);
    fixture.settings.setValue(QStringLiteral("web_server/port"), freeServerPort());
    XServer server(&fixture.record);
    server.widget()->loadSettings();
    QVERIFY(server.isListening());

    // A connection accepted before the save is served after it.
    QTcpSocket early;
    // QTRY waits until the server has counted the accepted socket, so the save below happens with
    // a live connection.
    early.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTRY_COMPARE(server.activeConnections(), 1);
    server.widget()->saveSettings();
    QVERIFY(server.isListening());
    QCOMPARE(server.widget()->stateText(), QStringLiteral("Listening"));
    // An HTTP/1.0 request ends with the server closing, so waiting for the unconnected state means
    // the whole answer has arrived.
    early.write("GET / HTTP/1.0\r\n\r\n");
    QTRY_VERIFY(early.state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(WebTest::parse(early.readAll()).body, QByteArray("index"));

    server.widget()->setChecked(false);
    server.widget()->saveSettings();
    QVERIFY(!server.isListening());
    QCOMPARE(server.widget()->stateText(), QStringLiteral("Closed"));
}

void tst_XServer::portHeldByAnotherServer()
{
    // The server's listeners share their port among themselves: another
    // server, of this program or another instance, must still be refused it.
    const quint16 port = freeServerPort();
    Fixture first;
    first.settings.setValue(QStringLiteral("web_server/enabled"), true);
    first.settings.setValue(QStringLiteral("web_server/port"), port);
    XServer holder(&first.record);
    holder.widget()->loadSettings();
    QVERIFY(holder.isListening());

    Fixture second;
    second.settings.setValue(QStringLiteral("web_server/enabled"), true);
    second.settings.setValue(QStringLiteral("web_server/port"), port);
    XServer latecomer(&second.record);
    // journalEntry's arguments are the message and its level.
    QSignalSpy journalled(&latecomer, &XServer::journalEntry);
    latecomer.widget()->loadSettings();
    QVERIFY(!latecomer.isListening());
    QCOMPARE(latecomer.widget()->stateText(), QStringLiteral("Error. The bound address is already in use"));
    QCOMPARE(journalled.count(), 1);
    QCOMPARE(journalled.at(0).at(0).toString(),
        QStringLiteral("The web server cannot listen on port %1: The bound address is already in use").arg(port));
    QCOMPARE(journalled.at(0).at(1).value<JournalItem::ITEM_LEVEL_t>(), JournalItem::ITEM_LEVEL_CRITICAL);

    // Every newcomer reaches the holder: nothing of the latecomer listens.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Twenty clients on the shared port must all be counted by the holder and none by the
    // latecomer.
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    QTRY_COMPARE(holder.activeConnections(), 20);
    QCOMPARE(latecomer.activeConnections(), 0);
    // Destroying the sockets closes them before the holder is switched off.
    clients.clear();

    holder.widget()->setChecked(false);
    holder.widget()->saveSettings();
    QVERIFY(!holder.isListening());
    // Once the holder has closed, loading again lets the latecomer take the port.
    latecomer.widget()->loadSettings();
    QVERIFY(latecomer.isListening());
    QCOMPARE(WebTest::parse(WebTest::get(port, "/").bytes).body, QByteArray("index"));
}

void tst_XServer::listensWhateverProxyTheEnvironmentNames_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::newRow("http_proxy") << QByteArray("http_proxy");
    QTest::newRow("https_proxy") << QByteArray("https_proxy");
    QTest::newRow("all_proxy") << QByteArray("all_proxy");
}

void tst_XServer::listensWhateverProxyTheEnvironmentNames()
{
    // A socks proxy where nothing answers: the server's socket is to ignore
    // it, as Webquery's requests do not.
    QFETCH(QByteArray, variable);
    // Listening and then closing yields a local port where nothing answers, which serves as a dead
    // proxy address.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QByteArray proxy = "socks5://127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();
    qputenv(variable.constData(), proxy);
    // The guard unsets the variable on every exit, including a failed QVERIFY, so that later tests
    // see no proxy.
    const auto restore = qScopeGuard([&]() { qunsetenv(variable.constData()); });

    WebTest::Server server;
    QVERIFY(server.server()->isListening());
    QCOMPARE(WebTest::parse(WebTest::get(server.port(), "/").bytes).body, QByteArray("index"));
}

void tst_XServer::portNotShared_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("every IPv4 address") << QStringLiteral("0.0.0.0");
    QTest::newRow("IPv4 loopback") << QStringLiteral("127.0.0.1");
    QTest::newRow("every IPv6 address") << QStringLiteral("::");
}

void tst_XServer::portNotShared()
{
    // A program of the same user that asks the kernel to share the port
    // (SO_REUSEPORT) would be handed newcomers, and their passwords, beside
    // the server: it is refused on every address the server listens on.
    QFETCH(QString, address);
    WebTest::Server server;
    QVERIFY(server.server()->isListening());

    const QHostAddress host(address);
    const bool inet6 = host.protocol() == QAbstractSocket::IPv6Protocol;
    // A raw socket is used because the test needs SO_REUSEPORT, which the Qt socket classes do not
    // set.
    const int descriptor = ::socket(inet6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(descriptor >= 0);
    const int on = 1;
    QCOMPARE(::setsockopt(descriptor, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)), 0);
    // Both reuse options are set before bind, so the only thing that can refuse the port is the
    // server's own listener.
    QCOMPARE(::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)), 0);
    sockaddr_storage storage {};
    // size is set per address family, because bind must be given the length of the structure
    // actually filled in.
    socklen_t size = 0;
    if (inet6) {
        auto* inet = reinterpret_cast<sockaddr_in6*>(&storage);
        inet->sin6_family = AF_INET6;
        inet->sin6_port = htons(server.port());
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        // The 16 address bytes are copied as they are, since Q_IPV6ADDR already holds them in
        // network order.
        memcpy(&inet->sin6_addr, &bytes, sizeof(bytes));
        size = sizeof(sockaddr_in6);
    } else {
        auto* inet = reinterpret_cast<sockaddr_in*>(&storage);
        inet->sin_family = AF_INET;
        inet->sin_port = htons(server.port());
        inet->sin_addr.s_addr = htonl(host.toIPv4Address());
        size = sizeof(sockaddr_in);
    }
    const int bound = ::bind(descriptor, reinterpret_cast<sockaddr*>(&storage), size);
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(descriptor);
    QCOMPARE(bound, -1);
    QCOMPARE(error, EADDRINUSE);
}

void tst_XServer::connectionLimit()
{
    WebTest::Server server;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // In batches: a burst beyond the listen backlog would lose connections in
    // the kernel, not in the server.
    const int batch = 25;
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, server.port());
        // The oldest is accepted alone, so that it is known to be the oldest.
        if ((i + 1) % batch == 0 || i == 0)
            QTRY_COMPARE(server.server()->activeConnections(), i + 1);
    }

    // One more takes the place of the oldest, which only waits on its peer:
    // at once, not when that peer's time runs out.
    const WebTest::Answer newcomer = WebTest::get(server.port(), "/");
    QCOMPARE(WebTest::parse(newcomer.bytes).body, QByteArray("index"));
    // Half the idle timeout, 5000 ms, separates an immediate handover from one that waited for the
    // oldest peer's time to run out.
    QVERIFY2(newcomer.elapsedMs < REQUEST_TIMEOUT_MS / 2, QByteArray::number(newcomer.elapsedMs));
    QTRY_COMPARE(clients.front()->state(), QAbstractSocket::UnconnectedState);
    // The oldest is gone and the newcomer has finished, so 499 remain.
    QTRY_COMPARE(server.server()->activeConnections(), MAX_CONNECTIONS - 1);

    // Aborting the second-oldest brings the count to 498, below the cap, so the next request is
    // served without anyone being displaced.
    clients.at(1)->abort();
    QTRY_COMPARE(server.server()->activeConnections(), MAX_CONNECTIONS - 2);
    QCOMPARE(WebTest::parse(WebTest::get(server.port(), "/").bytes).body, QByteArray("index"));

    clients.clear();
    // Destroying every client closes it, and the server must release each one until none are left.
    QTRY_COMPARE(server.server()->activeConnections(), 0);
}

void tst_XServer::mainWindowMakesServer()
{
    const quint16 port = freeServerPort();
    {
        // The inner scope destroys the QSettings so its keys reach the file before MainWindow
        // reads the same settings.ini.
        QSettings ini(
            QCoreApplication::applicationDirPath() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("web_server/enabled"), true);
        ini.setValue(QStringLiteral("web_server/port"), port);
    }
    ApplicationData applicationData;
    MainWindow window(&applicationData);
    // The server is found as a child of the window, so the window must have made it.
    auto* server = window.findChild<XServer*>();
    QVERIFY(server);
    QVERIFY(server->widget());

    // The settings tab lays out the box and its load starts the server.
    QVERIFY(server->widget()->parent());
    // Nothing here calls loadSettings, so the window's own setup must have loaded the box and
    // started listening on the stored port.
    QVERIFY(server->isListening());
    QCOMPARE(server->serverPort(), port);
    QCOMPARE(server->widget()->stateText(), QStringLiteral("Listening"));
    QCOMPARE(WebTest::parse(WebTest::get(port, "/").bytes).body, QByteArray("index"));
}

QTEST_MAIN(tst_XServer)
#include "tst_xserver.moc"
