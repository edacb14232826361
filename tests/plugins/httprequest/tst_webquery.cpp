#include "appglobals.h"
#include "applicationdata.h"
#include "freeport.h"
#include "headerfit.h"
#include "journalexchangeitem.h"
#include "journalitem.h"
#include "journalmodel.h"
#include "loopgapmeter.h"
#include "mainwindow.h"
#include "processstatus.h"
#include "testappfolder.h"
#include "xmodule.h"
#include "xmodulebase.h"
#include "xmodulestabwidget.h"
#include "xwidgetpanel.h"
#include "xwidgetsglobals.h"
#include "xwidgetstandart.h"
#include "xwidgetstandartcomponent.h"
#include "xwidgetstandartcomponentsettings.h"
#include "xwidgetstandartsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {
const char MODULE_NAME[] = "Requests";
const char PROXY_VARIABLES[][12]
    = { "http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY" };
// A host name that only the test's proxy knows.
const char PROXIED_HOST[] = "tank.proxied.test";
// Set for the test program run in a namespace whose lookups never answer.
const char INSIDE_NAMESPACE[] = "WEBQUERY_TEST_INSIDE_NAMESPACE";
// Inside a namespace of the test's own: a name of two addresses, the first
// routed to nowhere (it drops every connection attempt unanswered, as a host
// that is down behind a firewall does), the second this machine's own.
const char TWO_ADDRESS_HOST[] = "tank.two-addresses.test";
const char DEAD_ADDRESS[] = "10.7.0.5";
const char LIVE_ADDRESS[] = "10.6.0.1";
// How soon the live address's answer shows however the first one fails.
const int SECOND_ADDRESS_ANSWER_MS = 15000;
const char WIDGET_ID[] = "tank";
const char HEADER_END[] = "\r\n\r\n";

const int ANSWER_LIMIT = 4 * 1024 * 1024;
const int WAITING_PER_SERVER = 64;
const int CONNECTIONS_PER_SERVER = 6;
// How long the window may go without turning its event loop, however busy
// the machine, while the module takes in what a server sends.
const int MAX_LOOP_GAP_MS = 2000;
// How soon a healthy server's answer shows whatever another server does.
const int OTHER_SERVER_ANSWER_MS = 5000;

// Answers every HTTP GET on 127.0.0.1 (or the address given) with the body
// set for its path, or with the bytes set for it as they stand, and notes the
// paths and the request heads in the order they came. Paths that begin with
// "/hang" are never answered, those that begin with "/drip" get their answer
// a byte every few milliseconds, those that begin with "/endless-headers" a
// header line every few milliseconds and never an end of the header, those
// that begin with "/reset" (or are listed in reset) have their connection
// reset, those that begin with "/private" are answered 401 unless the request
// carries credentials.
class AnswerServer : public QObject
{
public:
    explicit AnswerServer(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &AnswerServer::accept);
        m_server.listen(address, port);
    }

    QString url(const QString& path) const { return urlOn(QStringLiteral("127.0.0.1"), path); }
    QString urlOn(const QString& host, const QString& path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_server.serverPort()).arg(path);
    }
    bool isListening() const { return m_server.isListening(); }

    int openConnections() const { return m_open; }
    int mostOpen() const { return m_mostOpen; }

    QMap<QString, QByteArray> bodies;
    QMap<QString, QByteArray> raw;
    QSet<QString> reset;
    QStringList paths;
    QList<QByteArray> heads;

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_mostOpen = qMax(m_mostOpen, ++m_open);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                --m_open;
                socket->deleteLater();
            });
        }
    }

    void answer(QTcpSocket* socket)
    {
        QByteArray& received = m_received[socket];
        received += socket->readAll();
        if (!received.contains(HEADER_END))
            return;
        const QString path = QString::fromLatin1(received.split(' ').value(1));
        paths << path;
        heads << received.left(received.indexOf(HEADER_END));
        m_received.remove(socket);
        if (path.startsWith(QLatin1String("/private"))
            && !heads.last().toLower().contains("\r\nauthorization:")) {
            socket->write("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"tank\"\r\n"
                          "Content-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (path.startsWith(QLatin1String("/hang")))
            return;
        if (path.startsWith(QLatin1String("/drip"))) {
            socket->write("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(10);
            return;
        }
        if (path.startsWith(QLatin1String("/endless-headers"))) {
            socket->write("HTTP/1.1 200 OK\r\n");
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("X-More: more\r\n"); });
            drip->start(10);
            return;
        }
        if (path.startsWith(QLatin1String("/reset")) || reset.contains(path)) {
            const linger reset { 1, 0 };
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            socket->abort();
            return;
        }
        if (raw.contains(path)) {
            socket->write(raw.value(path));
        } else {
            const QByteArray body = bodies.value(path, "no such page");
            socket->write(
                "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + HEADER_END + body);
        }
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_received;
    int m_open = 0;
    int m_mostOpen = 0;
};

QByteArray gzip(const QByteArray& data)
{
    z_stream stream {};
    // 16 on top of the window bits asks for the gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray packed(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return done ? packed : QByteArray();
}

QByteArray httpAnswer(const QByteArray& status, const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + headers
        + "\r\n" + body;
}

// A gzip body of the given number of MiB of "a", sent in about a thousandth
// of that. Each MiB is flushed whole, so that every MiB after the first packs
// to the same bytes: the body is built without packing it all.
QByteArray gzipBomb(int mebibytes)
{
    const QByteArray block(1024 * 1024, 'a');
    z_stream stream {};
    if (mebibytes < 2
        || deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    const auto pack = [&stream, &block] {
        QByteArray packed(int(deflateBound(&stream, uLong(block.size()))) + 64, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
        stream.avail_in = uInt(block.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = uInt(packed.size());
        deflate(&stream, Z_FULL_FLUSH);
        packed.truncate(packed.size() - int(stream.avail_out));
        return packed;
    };
    const QByteArray first = pack();
    const QByteArray next = pack();
    deflateEnd(&stream);

    QByteArray bomb = first;
    for (int i = 1; i < mebibytes; ++i)
        bomb += next;
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(block.constData()), uInt(block.size()));
    uLong crc = 0;
    for (int i = 0; i < mebibytes; ++i)
        crc = crc32_combine(crc, blockCrc, block.size());
    // An empty last block, then the check sum and the length of the whole.
    bomb += QByteArray("\x03\x00", 2);
    const quint32 trailer[] = { qToLittleEndian(quint32(crc)), qToLittleEndian(quint32(quint64(mebibytes) << 20)) };
    bomb += QByteArray(reinterpret_cast<const char*>(trailer), sizeof trailer);
    return bomb;
}

// Descriptors of this process that a program it starts would inherit.
QSet<int> inheritableDescriptors()
{
    QSet<int> found;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System);
    for (const QString& entry : entries) {
        bool number = false;
        const int descriptor = entry.toInt(&number);
        const int flags = number ? fcntl(descriptor, F_GETFD) : -1;
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            found.insert(descriptor);
    }
    return found;
}

// Sends one answer from a thread of its own, so that the answer goes out
// while the test's window is busy; notes when the answer is gone, or when
// the client stopped taking it.
class ThreadServer
{
public:
    explicit ThreadServer(const QByteArray& answer)
        : m_answer(answer)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || listen(m_listener, 4) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~ThreadServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            close(m_listener);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    bool isListening() const { return m_port != 0; }
    bool isDone() const { return m_done; }

private:
    // Waits for the descriptor in short steps so that the destructor is heard.
    bool waitFor(int descriptor, short events) const
    {
        pollfd entry { descriptor, events, 0 };
        while (!m_stop) {
            if (poll(&entry, 1, 50) > 0)
                return true;
        }
        return false;
    }

    void serve()
    {
        if (!waitFor(m_listener, POLLIN))
            return;
        const int peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0)
            return;
        QByteArray request;
        char buffer[4096];
        while (!request.contains(HEADER_END) && waitFor(peer, POLLIN)) {
            const ssize_t got = recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, int(got));
        }
        for (qint64 sent = 0; sent < m_answer.size() && waitFor(peer, POLLOUT);) {
            const ssize_t put = send(peer, m_answer.constData() + sent, size_t(m_answer.size() - sent), MSG_NOSIGNAL);
            if (put < 0 && errno != EAGAIN)
                break;
            sent += qMax<ssize_t>(put, 0);
        }
        m_done = true;
        close(peer);
    }

    QByteArray m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

// An HTTP proxy of the test's own on 127.0.0.1: it answers a GET of any
// absolute URL itself, and takes a CONNECT as a tunnel, noting the first
// bytes the client sends through it. The host names it is asked for need
// not exist anywhere else. Once told to, it answers 407 to every request
// without credentials.
class TestProxy : public QObject
{
public:
    TestProxy()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TestProxy::accept);
        m_server.listen(QHostAddress::LocalHost);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // The request lines it was sent, in order, and their heads.
    QStringList requestLines;
    QList<QByteArray> heads;
    QByteArray tunnelled;
    bool asksForCredentials = false;

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void take(QTcpSocket* socket)
    {
        QByteArray& received = m_received[socket];
        received += socket->readAll();
        if (m_tunnels.contains(socket)) {
            tunnelled += received;
            received.clear();
            return;
        }
        if (!received.contains(HEADER_END))
            return;
        const QByteArray line = received.left(received.indexOf("\r\n"));
        requestLines << QString::fromLatin1(line);
        heads << received.left(received.indexOf(HEADER_END));
        received.remove(0, received.indexOf(HEADER_END) + 4);
        if (asksForCredentials && !heads.last().toLower().contains("\r\nproxy-authorization:")) {
            socket->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                          "Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (line.startsWith("CONNECT ")) {
            m_tunnels.insert(socket);
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            return;
        }
        const QByteArray body = "through the proxy";
        socket->write(
            "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + HEADER_END + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_received;
    QSet<QTcpSocket*> m_tunnels;
};

// A host name that this machine's hosts file gives an IPv4 loopback address,
// other than localhost (which never goes through a proxy), with that
// address; none when the file has no such name. Looked up without DNS.
QPair<QString, QHostAddress> namedLoopbackHost()
{
    QFile hosts(QStringLiteral("/etc/hosts"));
    if (!hosts.open(QIODevice::ReadOnly))
        return {};
    while (!hosts.atEnd()) {
        const QStringList fields = QString::fromLatin1(hosts.readLine())
                                       .section(QLatin1Char('#'), 0, 0)
                                       .simplified()
                                       .split(QLatin1Char(' '));
        const QHostAddress address(fields.first());
        if (fields.size() < 2 || address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback())
            continue;
        for (const QString& name : fields.mid(1)) {
            if (name != QLatin1String("localhost") && !name.startsWith(QLatin1String("localhost.")))
                return { name.toLower(), address };
        }
    }
    return {};
}

// Counts of this process from /proc.
int threadCount()
{
    return int(processStatusKiB("Threads:"));
}

int descriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// "http://127.0.0.1:port", as the journal names a server.
QString serverOfUrl(const QString& url)
{
    const QUrl parsed(url);
    return QStringLiteral("%1://%2:%3").arg(parsed.scheme(), parsed.host()).arg(parsed.port());
}

QVariantMap item(const QString& name, const QString& request)
{
    return { { "name", name }, { "request", request }, { "type", 0 }, { "comment", QString() } };
}

void writeJson(const QString& relative, const QVariantMap& map)
{
    TestAppFolder::writeOwnFile(relative, QJsonDocument(QJsonObject::fromVariantMap(map)).toJson());
}

QVariantMap readModuleSettings()
{
    return QJsonDocument::fromJson(
        TestAppFolder::readOwnFile(QStringLiteral("modules/%1.xmodule").arg(QLatin1String(MODULE_NAME))))
        .object()
        .toVariantMap()
        .value("libSettings")
        .toMap();
}
}

// The Webquery module in the real host: bound to a component of a standard
// widget, it sends the requests its values name to a local HTTP server.
class tst_Webquery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void valueSendsNamedRequest_data();
    void valueSendsNamedRequest();
    void answerReplacesValue_data();
    void answerReplacesValue();
    void answerAfterTabDeleted();
    void largeAnswerShownAsItsHead_data();
    void largeAnswerShownAsItsHead();
    void typedWidgetIdBindsFirstComponent();
    void tableEditsSavedAtExit();
    void secondModuleTakesSetterOver();
    void unboundComponentGetsItsRolesBack_data();
    void unboundComponentGetsItsRolesBack();
    void removedModuleGivesRolesBack();
    void onlyHttpRequestsSent_data();
    void onlyHttpRequestsSent();
    void failedRequestWritesNothing_data();
    void failedRequestWritesNothing();
    void hungRequestsFreeTheirConnections();
    void otherServerAnswersBesideAMisbehavingOne_data();
    void otherServerAnswersBesideAMisbehavingOne();
    void inflatingAnswerStopsAtTheLimitWhileWindowBusy();
    void valuesBeyondTheBoundNotSent();
    void quitStopsEveryRequest();
    void descriptorsCloseOnExec();
    void proxyFromEnvironment_data();
    void proxyFromEnvironment();
    void outageJournalledOncePerServer_data();
    void outageJournalledOncePerServer();
    void failingRequestBesideAnsweredOnesJournalledOnce_data();
    void failingRequestBesideAnsweredOnesJournalledOnce();
    void credentialsSentOnlyWhenAsked_data();
    void credentialsSentOnlyWhenAsked();
    void credentialsKeptForWhoAskedForThem_data();
    void credentialsKeptForWhoAskedForThem();
    void modulesShareOneTransferThread();
    void lackOfDescriptorsJournalledAsTheProgramsOwn();
    void lookupsThatNeverAnswerStayBounded();
    void deadFirstAddressPassedOver_data();
    void deadFirstAddressPassedOver();
    void rebindsAfterComponentsRebuilt();
    void columnTitlesShowInFull();

private:
    void startWindow(const QVariantMap& libSettings);
    XWidgetStandartComponent* hostComponent(const QString& name);
    QWidget* moduleTab();
    QObject* moduleObject() const;
    // Journal entries of the running window whose text begins with that
    // text, "[level] source".
    static QStringList journalEntries(const QString& start);
    // Binds component "level" to items "read" (the given URL), "open" and
    // "hang" on the server, the answer set to the component; the module's
    // request deadline is shortened when one is given.
    void startReading(const QString& readUrl, int deadlineMs = 0);
    // What the operator enters into a component that has a setter.
    static void enter(XWidgetStandartComponent* component, const QString& value);
    // Enters the value and waits until the module has no request left.
    void poll(XWidgetStandartComponent* component, const QString& value);
    // The part of lookupsThatNeverAnswerStayBounded() that runs in a network
    // and mount namespace of its own.
    void lookupsThatNeverAnswerInsideNamespace();
    void deadFirstAddressInsideNamespace();
    // Runs the current test function (and data row) as this test program in
    // a network and mount namespace of its own, once the shell commands of
    // setUp (which see the files as $2, $3, ...) have run there; skips where
    // no such namespace can be made.
    void runInsideNamespace(const QString& setUp, const QStringList& files);

    std::unique_ptr<ApplicationData> m_applicationData;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AnswerServer> m_server;
};

void tst_Webquery::initTestCase()
{
    TestAppFolder::linkStagedFolders();
}

void tst_Webquery::init()
{
    TestAppFolder::cleanOwnFolder();
    m_applicationData.reset(new ApplicationData);
    QCoreApplication::setApplicationName(m_applicationData->applicationName());
    m_server.reset(new AnswerServer);
    writeJson(QStringLiteral("standart_widgets/%1.sw").arg(QLatin1String(WIDGET_ID)),
        { { "name", "Tank" },
            { "components",
                QVariantMap { { "0", QVariantMap { { "name", "level" } } },
                    { "1", QVariantMap { { "name", "state" } } } } } });
}

void tst_Webquery::cleanup()
{
    for (const char* variable : PROXY_VARIABLES)
        qunsetenv(variable);
    m_window.reset();
    // Module objects go by deleteLater.
    QTRY_VERIFY(XModulesList.isEmpty());
    m_applicationData.reset();
    m_server.reset();
}

void tst_Webquery::startWindow(const QVariantMap& libSettings)
{
    writeJson(QStringLiteral("modules/%1.xmodule").arg(QLatin1String(MODULE_NAME)),
        { { "libName", "Webquery" }, { "libSettings", libSettings } });
    m_window.reset(new MainWindow(m_applicationData.get()));
    QCOMPARE(XModulesList.size(), 1);
}

XWidgetStandartComponent* tst_Webquery::hostComponent(const QString& name)
{
    auto* widget = qobject_cast<XWidgetStandart*>(XWidgetsPanel->getXWidgetByID(QLatin1String(WIDGET_ID)));
    return widget ? widget->component(name) : nullptr;
}

QWidget* tst_Webquery::moduleTab()
{
    auto* tabs = m_window->findChild<XModulesTabWidget*>();
    return tabs && tabs->count() > 1 ? tabs->widget(0) : nullptr;
}

QObject* tst_Webquery::moduleObject() const
{
    return XModulesList.isEmpty() ? nullptr : XModulesList.first()->moduleObject;
}

QStringList tst_Webquery::journalEntries(const QString& start)
{
    QStringList found;
    const QVariantMap journal = XJournalModel->map();
    for (const QVariant& entry : journal) {
        const QVariantMap map = entry.toMap();
        if (map.value("text").toString().startsWith(start))
            found << QStringLiteral("[%1] %2")
                         .arg(map.value("level").toInt())
                         .arg(map.value("sourse").toString());
    }
    return found;
}

void tst_Webquery::enter(XWidgetStandartComponent* component, const QString& value)
{
    component->setValueHandler(value, nullptr);
}

void tst_Webquery::valueSendsNamedRequest_data()
{
    QTest::addColumn<bool>("useExtraEnd");
    QTest::addColumn<QString>("divider");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("acknowledged");

    QTest::newRow("a name sends its request, the first of two") << false << "###"
                                                                << "open"
                                                                << "/open?x"
                                                                << "open";
    QTest::newRow("extra end appended, bare name acknowledged") << true << "###"
                                                                << "open###&v=5###rest"
                                                                << "/open?x&v=5"
                                                                << "open";
    QTest::newRow("extra end on, no divider in the value") << true << "###"
                                                           << "open"
                                                           << "/open?x"
                                                           << "open";
    QTest::newRow("empty divider splits nothing") << true << ""
                                                  << "open###5"
                                                  << ""
                                                  << "";
    QTest::newRow("extra end off: the whole text is the name") << false << "###"
                                                               << "open###5"
                                                               << ""
                                                               << "";
    QTest::newRow("the divider alone names nothing") << true << "###"
                                                     << "###"
                                                     << ""
                                                     << "";
    QTest::newRow("an unknown name is ignored") << false << "###"
                                                << "close"
                                                << ""
                                                << "";
    QTest::newRow("an empty request sends nothing") << false << "###"
                                                    << "idle"
                                                    << ""
                                                    << "";
}

void tst_Webquery::valueSendsNamedRequest()
{
    QFETCH(bool, useExtraEnd);
    QFETCH(QString, divider);
    QFETCH(QString, value);
    QFETCH(QString, path);
    QFETCH(QString, acknowledged);
    m_server->bodies.insert(QStringLiteral("/open?x"), "opened");

    startWindow({ { "xwidget", WIDGET_ID }, { "component", "state" }, { "useExtraEnd", useExtraEnd },
        { "extraEndDivider", divider },
        { "items",
            QVariantMap { { "0", item(QString(), m_server->url("/nameless")) },
                { "1", item("open", m_server->url("/open?x")) },
                { "2", item("open", m_server->url("/second")) }, { "3", item("idle", QString()) } } } });
    XWidgetStandartComponent* component = hostComponent(QStringLiteral("state"));
    QVERIFY(component);
    QWidget* tab = moduleTab();
    QVERIFY(tab);
    auto* answerBox = tab->findChild<QPlainTextEdit*>();
    QVERIFY(answerBox);

    enter(hostComponent(QStringLiteral("level")), QStringLiteral("open"));
    enter(component, value);
    // Acknowledged before any answer can have come.
    QCOMPARE(component->lastSetValue().toString(), acknowledged);
    if (path.isEmpty()) {
        // Nothing sent: the next request is the first the server sees.
        enter(component, QStringLiteral("open"));
        QTRY_COMPARE(m_server->paths, QStringList { "/open?x" });
    } else {
        QTRY_COMPARE(m_server->paths, QStringList { path });
    }
    if (path == QLatin1String("/open?x"))
        QTRY_COMPARE(answerBox->toPlainText(), QStringLiteral("opened"));
    QCOMPARE(component->setter(), static_cast<QObject*>(XModulesList.first()->moduleObject));
}

void tst_Webquery::answerReplacesValue_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("value");

    QTest::newRow("the answer text") << httpAnswer("200 OK", QByteArray(), "level 7") << "level 7";
    QTest::newRow("cut at the first zero byte")
        << httpAnswer("200 OK", QByteArray(), QByteArray("level 7\0tail", 12)) << "level 7";
    QTest::newRow("UTF-8 text") << httpAnswer("200 OK", QByteArray(), "F\xc3\xbcllstand")
                                << QString::fromUtf8("F\xc3\xbcllstand");
    QTest::newRow("a redirect is an answer of its own, not followed")
        << httpAnswer("302 Found", "Location: /elsewhere\r\n", "moved") << "moved";
    QTest::newRow("chunked, packed with gzip")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n"
                      "Connection: close\r\n\r\n")
            + QByteArray::number(gzip("level 7").size(), 16) + "\r\n" + gzip("level 7") + "\r\n0\r\n\r\n"
        << "level 7";
}

void tst_Webquery::answerReplacesValue()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, value);
    m_server->raw.insert(QStringLiteral("/read"), answer);

    startWindow({ { "xwidget", WIDGET_ID }, { "component", "level" }, { "setAnswerToComponent", true },
        { "items", QVariantMap { { "0", item("read", m_server->url("/read")) } } } });
    XWidgetStandartComponent* component = hostComponent(QStringLiteral("level"));
    QVERIFY(component);

    enter(component, QStringLiteral("read"));
    QVERIFY(!component->lastSetValue().isValid());
    QTRY_COMPARE(component->lastSetValue(), QVariant(value));
    QCOMPARE(m_server->paths, QStringList { "/read" });
}

void tst_Webquery::largeAnswerShownAsItsHead_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");

    const int shownLength = 4096;
    QTest::newRow("an answer at the size limit, one line")
        << QByteArray(ANSWER_LIMIT, 'a')
        << QString(shownLength, QLatin1Char('a'))
            + QStringLiteral("\n[%1 more characters not shown]").arg(ANSWER_LIMIT - shownLength);
    QTest::newRow("a character pair at the cut stays whole")
        << QByteArray(shownLength - 1, 'a') + "\xf0\x9f\x98\x80" + QByteArray(10, 'b')
        << QString(shownLength - 1, QLatin1Char('a')) + QStringLiteral("\n[12 more characters not shown]");
}

// The box lays out what it is given in the window's thread, which a
// megabyte-long line holds up for seconds.
void tst_Webquery::largeAnswerShownAsItsHead()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    m_server->raw.insert(QStringLiteral("/read"), httpAnswer("200 OK", QByteArray(), body));
    startWindow({ { "xwidget", WIDGET_ID }, { "component", "level" }, { "setAnswerToComponent", true },
        { "items", QVariantMap { { "0", item("read", m_server->url("/read")) } } } });
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    auto* answerBox = moduleTab()->findChild<QPlainTextEdit*>();

    const LoopGapMeter loop;
    enter(level, QStringLiteral("read"));
    QTRY_COMPARE(level->lastSetValue().toString(), QString::fromUtf8(body));
    QCOMPARE(answerBox->toPlainText(), shown);
    QVERIFY2(loop.longestGapMs() < MAX_LOOP_GAP_MS, qPrintable(QString::number(loop.longestGapMs())));
}

void tst_Webquery::answerAfterTabDeleted()
{
    m_server->bodies.insert(QStringLiteral("/read"), "late");
    startWindow({ { "xwidget", WIDGET_ID }, { "component", "level" }, { "setAnswerToComponent", true },
        { "items", QVariantMap { { "0", item("read", m_server->url("/read")) } } } });
    XWidgetStandartComponent* component = hostComponent(QStringLiteral("level"));
    QVERIFY(component);

    enter(component, QStringLiteral("read"));
    // The host deletes the module's tab before the module object itself; the
    // reply still finishes in between.
    delete moduleTab();
    QTRY_COMPARE(component->lastSetValue(), QVariant(QStringLiteral("late")));
}

void tst_Webquery::typedWidgetIdBindsFirstComponent()
{
    startWindow({ { "items", QVariantMap { { "0", item("open", m_server->url("/open")) } } } });
    QWidget* tab = moduleTab();
    QVERIFY(tab);
    auto* combo = tab->findChild<QComboBox*>();
    auto* idEdit = tab->findChild<QLineEdit*>();
    QVERIFY(combo && idEdit);
    QCOMPARE(combo->count(), 0);
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level && !level->setter());

    idEdit->setFocus();
    QTest::keyClicks(idEdit, QLatin1String(WIDGET_ID));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("level"));
    QCOMPARE(level->setter(), static_cast<QObject*>(XModulesList.first()->moduleObject));
    enter(level, QStringLiteral("open"));
    QTRY_COMPARE(m_server->paths, QStringList { "/open" });

    // A new selection: the old component's values reach the module no more.
    combo->setCurrentText(QStringLiteral("state"));
    enter(level, QStringLiteral("open"));
    enter(hostComponent(QStringLiteral("state")), QStringLiteral("open"));
    QTRY_COMPARE(m_server->paths.size(), 2);
    QTest::qWait(50);
    QCOMPARE(m_server->paths.size(), 2);

    m_window.reset();
    const QVariantMap saved = readModuleSettings();
    QCOMPARE(saved.value("xwidget").toString(), QLatin1String(WIDGET_ID));
    QCOMPARE(saved.value("component").toString(), QStringLiteral("state"));
}

void tst_Webquery::tableEditsSavedAtExit()
{
    // Row "1" is missing: row "2" is dropped. The divider is missing: "###".
    startWindow({ { "items",
        QVariantMap { { "0", item("open", "http://127.0.0.1/open") }, { "2", item("lost", "x") } } } });
    QWidget* tab = moduleTab();
    QVERIFY(tab);
    auto* table = tab->findChild<QTableView*>();
    QVERIFY(table && table->model());
    QAbstractItemModel* model = table->model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("HTTP request"));

    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    for (QPushButton* button : tab->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Add"))
            add = button;
        else if (button->text() == QLatin1String("Remove"))
            remove = button;
    }
    QVERIFY(add && remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(model->rowCount(), 1);
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(model->rowCount(), 3);
    QVERIFY(model->setData(model->index(1, 0), QStringLiteral("close")));
    QVERIFY(model->setData(model->index(1, 1), QStringLiteral("http://127.0.0.1/close")));
    QVERIFY(model->setData(model->index(1, 2), QStringLiteral("shuts it")));
    table->setCurrentIndex(model->index(2, 0));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(model->rowCount(), 2);

    table->horizontalHeader()->resizeSection(0, 123);
    QCheckBox* setAnswer = nullptr;
    QCheckBox* useExtraEnd = nullptr;
    for (QCheckBox* box : tab->findChildren<QCheckBox*>()) {
        if (box->text() == QLatin1String("Set answer to component"))
            setAnswer = box;
        else if (box->text() == QLatin1String("Use extra end"))
            useExtraEnd = box;
    }
    QVERIFY(setAnswer && useExtraEnd);
    setAnswer->setChecked(true);
    useExtraEnd->setChecked(true);

    m_window.reset();
    const QVariantMap saved = readModuleSettings();
    QCOMPARE(saved.value("setAnswerToComponent").toBool(), true);
    QCOMPARE(saved.value("useExtraEnd").toBool(), true);
    QCOMPARE(saved.value("extraEndDivider").toString(), QStringLiteral("###"));
    const QVariantList widths = saved.value("tableCollumnWith").toList();
    QCOMPARE(widths.size(), 2);
    QCOMPARE(widths.first().toInt(), 123);
    const QVariantMap items = saved.value("items").toMap();
    QCOMPARE(items.keys(), QStringList({ "0", "1" }));
    QCOMPARE(items.value("0").toMap(), item("open", "http://127.0.0.1/open"));
    const QVariantMap added { { "name", "close" }, { "request", "http://127.0.0.1/close" }, { "type", 0 },
        { "comment", "shuts it" } };
    QCOMPARE(items.value("1").toMap(), added);
}

void tst_Webquery::secondModuleTakesSetterOver()
{
    const QVariantMap binding { { "xwidget", WIDGET_ID }, { "component", "state" } };
    writeJson(
        QStringLiteral("modules/Second.xmodule"), { { "libName", "Webquery" }, { "libSettings", binding } });
    writeJson(QStringLiteral("modules/%1.xmodule").arg(QLatin1String(MODULE_NAME)),
        { { "libName", "Webquery" }, { "libSettings", binding } });
    m_window.reset(new MainWindow(m_applicationData.get()));
    QCOMPARE(XModulesList.size(), 2);
    XModule* second = XModulesList.at(1);
    QCOMPARE(second->objectName(), QStringLiteral("Second"));
    QCOMPARE(hostComponent(QStringLiteral("state"))->setter(), static_cast<QObject*>(second->moduleObject));

    const auto conflicts = [] {
        QStringList found;
        const QVariantMap journal = XJournalModel->map();
        for (const QVariant& entry : journal) {
            const QVariantMap map = entry.toMap();
            if (map.value("text").toString() == QLatin1String("Conflict of setters."))
                found << QStringLiteral("[%1] %2")
                             .arg(map.value("level").toInt())
                             .arg(map.value("sourse").toString());
        }
        return found;
    };
    QTRY_COMPARE(conflicts(), QStringList { "[3] Second" });
}

void tst_Webquery::unboundComponentGetsItsRolesBack_data()
{
    QTest::addColumn<QString>("library");
    // Writability given through the component before the module binds it;
    // invalid: none, the library object keeps what it was made with.
    QTest::addColumn<QVariant>("writableBefore");
    // What the component reports after a plain value "V" once unbound: its
    // last set value while not writable (a label), or, while writable, the
    // return value a setter would have left (none here) or the value itself.
    QTest::addColumn<QString>("reported");

    QTest::newRow("label, never made writable") << "Vistag" << QVariant() << "V";
    QTest::newRow("label made writable before") << "Vistag" << QVariant(true) << "";
    QTest::newRow("no library, writable from the start") << "" << QVariant() << "V";
    QTest::newRow("no library, made read-only before") << "" << QVariant(false) << "";
}

// The widget-ID field binds at every keystroke: "t" binds widget t, "t." no
// widget, "t.x" widget t.x. Widget t's component must come out as it went in.
void tst_Webquery::unboundComponentGetsItsRolesBack()
{
    QFETCH(QString, library);
    QFETCH(QVariant, writableBefore);
    QFETCH(QString, reported);
    const QVariantMap components { { "0", QVariantMap { { "name", "c" }, { "libName", library } } } };
    writeJson(QStringLiteral("standart_widgets/t.sw"), { { "components", components } });
    writeJson(QStringLiteral("standart_widgets/t.x.sw"), { { "components", components } });
    startWindow({ { "component", "c" }, { "items", QVariantMap { { "0", item("V", m_server->url("/v")) } } } });
    auto* t = qobject_cast<XWidgetStandart*>(XWidgetsPanel->getXWidgetByID(QStringLiteral("t")));
    auto* tx = qobject_cast<XWidgetStandart*>(XWidgetsPanel->getXWidgetByID(QStringLiteral("t.x")));
    QVERIFY(t && tx);
    XWidgetStandartComponent* component = t->component(QStringLiteral("c"));
    QVERIFY(component && component->object && !component->setter());
    if (writableBefore.isValid())
        component->setWritable(writableBefore.toBool());

    auto* idEdit = moduleTab()->findChild<QLineEdit*>();
    idEdit->setFocus();
    QTest::keyClick(idEdit, Qt::Key_T);
    QCOMPARE(component->setter(), moduleObject());
    QTest::keyClicks(idEdit, QStringLiteral(".x"));
    QCOMPARE(idEdit->text(), QStringLiteral("t.x"));
    QCOMPARE(tx->component(QStringLiteral("c"))->setter(), moduleObject());

    QVERIFY(!component->setter());
    enter(component, QStringLiteral("V"));
    QCOMPARE(component->getValue().toString(), reported);
    // The module works on t.x's component now.
    enter(tx->component(QStringLiteral("c")), QStringLiteral("V"));
    QTRY_COMPARE(m_server->paths, QStringList { "/v" });
}

void tst_Webquery::removedModuleGivesRolesBack()
{
    startWindow({ { "xwidget", WIDGET_ID }, { "component", "level" } });
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    QPointer<QObject> module = moduleObject();
    QCOMPARE(level->setter(), module.data());

    delete XModulesList.first();
    QTRY_VERIFY(module.isNull());
    QVERIFY(!level->setter());
}

void tst_Webquery::onlyHttpRequestsSent_data()
{
    QTest::addColumn<QString>("request");

    QTest::newRow("a local file") << QUrl::fromLocalFile(TestAppFolder::ownFilePath("secret.txt")).toString();
    QTest::newRow("a file URL in capitals") << QStringLiteral("FILE://")
            + TestAppFolder::ownFilePath("secret.txt");
    QTest::newRow("inline data") << QStringLiteral("data:text/plain,secret");
    QTest::newRow("a resource of the program") << QStringLiteral("qrc:/secret");
    QTest::newRow("no scheme") << QStringLiteral("secret.txt");
}

void tst_Webquery::onlyHttpRequestsSent()
{
    QFETCH(QString, request);
    TestAppFolder::writeOwnFile(QStringLiteral("secret.txt"), "secret");
    m_server->bodies.insert(QStringLiteral("/open"), "opened");
    startWindow({ { "xwidget", WIDGET_ID }, { "component", "level" },
        { "items",
            QVariantMap { { "0", item("local", request) }, { "1", item("open", m_server->url("/open")) } } } });
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    auto* answerBox = moduleTab()->findChild<QPlainTextEdit*>();

    enter(level, QStringLiteral("local"));
    QCOMPARE(journalEntries(QStringLiteral("Request <local> refused: only http and https URLs are sent")),
        QStringList { QStringLiteral("[3] %1").arg(QLatin1String(MODULE_NAME)) });
    // Not acknowledged either.
    QVERIFY(!level->lastSetValue().isValid());

    // The next request is the first and only one that finishes.
    enter(level, QStringLiteral("open"));
    QTRY_COMPARE(answerBox->toPlainText(), QStringLiteral("opened"));
    QCOMPARE(journalEntries(QStringLiteral("Request <local>")).size(), 1);
    QCOMPARE(m_server->paths, QStringList { "/open" });
}

void tst_Webquery::startReading(const QString& readUrl, int deadlineMs)
{
    m_server->bodies.insert(QStringLiteral("/open"), "opened");
    startWindow({ { "xwidget", WIDGET_ID }, { "component", "level" }, { "setAnswerToComponent", true },
        { "items",
            QVariantMap { { "0", item("read", readUrl) }, { "1", item("open", m_server->url("/open")) },
                { "2", item("hang", m_server->url("/hang")) } } } });
    if (deadlineMs > 0)
        QVERIFY(moduleObject()->setProperty("requestDeadline", deadlineMs));
}

void tst_Webquery::failedRequestWritesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("journalled");

    const QString tooLarge
        = QStringLiteral("Request <read> aborted: the answer is larger than %1 bytes").arg(ANSWER_LIMIT);
    QTest::newRow("a body over the limit") << "/large" << 0 << tooLarge;
    QTest::newRow("a gzip body that inflates beyond the limit") << "/bomb" << 0 << tooLarge;
    QTest::newRow("a server that never answers")
        << "/hang" << 300 << "Request <read> aborted: no answer within 0.3 s";
    QTest::newRow("a server that answers too slowly")
        << "/drip" << 300 << "Request <read> aborted: no answer within 0.3 s";
    QTest::newRow("a reset connection") << "/reset" << 0 << "Request <read> failed: ";
    QTest::newRow("a refused connection") << QString() << 0 << "Request <read> failed: ";
    QTest::newRow("a chunk size that is no number") << "/broken-chunks" << 0 << "Request <read> failed: ";
    QTest::newRow("100,000 header lines") << "/many-headers" << 0 << "Request <read> failed: ";
    QTest::newRow("header lines without end")
        << "/endless-headers" << 300 << "Request <read> aborted: no answer within 0.3 s";
}

void tst_Webquery::failedRequestWritesNothing()
{
    QFETCH(QString, path);
    QFETCH(int, deadlineMs);
    QFETCH(QString, journalled);
    m_server->raw.insert(
        QStringLiteral("/large"), httpAnswer("200 OK", QByteArray(), QByteArray(ANSWER_LIMIT + 1, 'a')));
    const QByteArray bomb = gzip(QByteArray(16 * ANSWER_LIMIT, 'a'));
    QVERIFY(!bomb.isEmpty());
    m_server->raw.insert(QStringLiteral("/bomb"), httpAnswer("200 OK", "Content-Encoding: gzip\r\n", bomb));
    // What came before the bad chunk size must not pass for the answer.
    m_server->raw.insert(QStringLiteral("/broken-chunks"),
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\nzz-not-hex\r\nfghij\r\n0\r\n\r\n");
    QByteArray headers;
    for (int i = 0; i < 100000; ++i)
        headers += "X-Filler-" + QByteArray::number(i) + ": filler\r\n";
    m_server->raw.insert(QStringLiteral("/many-headers"), httpAnswer("200 OK", headers, "header end reached"));
    const QString url
        = path.isEmpty() ? QStringLiteral("http://127.0.0.1:%1/").arg(freeServerPort()) : m_server->url(path);
    startReading(url, deadlineMs);
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);

    const LoopGapMeter loop;
    enter(level, QStringLiteral("read"));
    QTRY_COMPARE(
        journalEntries(journalled), QStringList { QStringLiteral("[3] %1").arg(QLatin1String(MODULE_NAME)) });
    QVERIFY(!level->lastSetValue().isValid());
    // Whatever the server sends is taken in beside the window, not in it.
    QVERIFY2(loop.longestGapMs() < MAX_LOOP_GAP_MS, qPrintable(QString::number(loop.longestGapMs())));
    QVERIFY(moduleTab()->findChild<QPlainTextEdit*>()->toPlainText().isEmpty());

    // An error page is an answer like any other.
    m_server->raw.insert(QStringLiteral("/open"), httpAnswer("404 Not Found", QByteArray(), "no such tank"));
    enter(level, QStringLiteral("open"));
    QTRY_COMPARE(level->lastSetValue(), QVariant(QStringLiteral("no such tank")));
}

// A server that takes requests and never answers holds the connections the
// module opens to it. A request's deadline counts from when it is made: one
// that waits behind them for a connection ends unsent when its own time is
// up; once they are over, the next request gets through. The timeouts are one
// outage of the server, journalled once.
void tst_Webquery::hungRequestsFreeTheirConnections()
{
    startReading(m_server->url("/read"), 2000);
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    for (int i = 0; i < CONNECTIONS_PER_SERVER; ++i)
        enter(level, QStringLiteral("hang"));
    QTRY_COMPARE(m_server->paths.size(), CONNECTIONS_PER_SERVER);

    QVERIFY(moduleObject()->setProperty("requestDeadline", 300));
    enter(level, QStringLiteral("open"));
    QTRY_COMPARE(journalEntries(QStringLiteral("Request <open> aborted: no answer within 0.3 s")).size(), 1);
    QTRY_COMPARE(m_server->openConnections(), 0);
    QCOMPARE(journalEntries(QStringLiteral("Request <hang> aborted")).size(), 0);
    QCOMPARE(m_server->paths.size(), CONNECTIONS_PER_SERVER);
    QVERIFY(!m_server->paths.contains(QStringLiteral("/open")));
    QVERIFY(!level->lastSetValue().isValid());

    enter(level, QStringLiteral("open"));
    QTRY_COMPARE(level->lastSetValue(), QVariant(QStringLiteral("opened")));
}

void tst_Webquery::otherServerAnswersBesideAMisbehavingOne_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("deadlineMs");
    // Waited for before the other server is asked.
    QTest::addColumn<QString>("journalledFirst");

    QTest::newRow("70 requests to a server that never answers") << "/hang" << 70 << 0 << QString();
    QTest::newRow("header lines without end, past the deadline")
        << "/endless-headers" << 1 << 300 << "Request <bad> aborted: no answer within 0.3 s";
}

// Waiting is counted per server: a server that misbehaves costs its own
// requests, never those to another, and the program still ends at once.
void tst_Webquery::otherServerAnswersBesideAMisbehavingOne()
{
    QFETCH(QString, path);
    QFETCH(int, requests);
    QFETCH(int, deadlineMs);
    QFETCH(QString, journalledFirst);
    AnswerServer other;
    other.bodies.insert(QStringLiteral("/open"), "opened elsewhere");
    startWindow({ { "xwidget", WIDGET_ID }, { "component", "level" }, { "setAnswerToComponent", true },
        { "items",
            QVariantMap { { "0", item("bad", m_server->url(path)) }, { "1", item("other", other.url("/open")) } } } });
    if (deadlineMs > 0)
        QVERIFY(moduleObject()->setProperty("requestDeadline", deadlineMs));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);

    for (int i = 0; i < requests; ++i)
        enter(level, QStringLiteral("bad"));
    QTRY_COMPARE(m_server->paths.size(), qMin(requests, CONNECTIONS_PER_SERVER));
    if (!journalledFirst.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(journalEntries(journalledFirst).size(), 1, 20000);
    enter(level, QStringLiteral("other"));
    QTRY_COMPARE_WITH_TIMEOUT(
        level->lastSetValue(), QVariant(QStringLiteral("opened elsewhere")), OTHER_SERVER_ANSWER_MS);
    QCOMPARE(journalEntries(QStringLiteral("Request <bad> not sent: 64 requests are waiting already")).size(),
        qMax(0, requests - WAITING_PER_SERVER));
    QVERIFY(m_server->mostOpen() <= CONNECTIONS_PER_SERVER);

    QElapsedTimer exit;
    exit.start();
    m_window.reset();
    QTRY_VERIFY(XModulesList.isEmpty());
    QVERIFY2(exit.elapsed() < 3000, qPrintable(QString::number(exit.elapsed())));
}

// The panel is busy while a gzip body that inflates to 1 GiB arrives: what
// the module holds of it stays within its limit all the same.
void tst_Webquery::inflatingAnswerStopsAtTheLimitWhileWindowBusy()
{
    const QByteArray bomb = gzipBomb(1024);
    QVERIFY(!bomb.isEmpty());
    ThreadServer server(httpAnswer("200 OK", "Content-Encoding: gzip\r\n", bomb));
    QVERIFY(server.isListening());
    startReading(server.url("/bomb"));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);

    // The peak is counted from here on.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    QVERIFY(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1);
    clearRefs.close();
    const qint64 before = processStatusKiB("VmRSS:");
    QVERIFY(before > 0);

    enter(level, QStringLiteral("read"));
    QElapsedTimer busy;
    busy.start();
    while (!server.isDone() && busy.elapsed() < 5000)
        QThread::msleep(10);
    QTRY_COMPARE(journalEntries(QStringLiteral("Request <read> aborted: the answer is larger than %1 bytes")
                                    .arg(ANSWER_LIMIT))
                     .size(),
        1);
    const qint64 grown = processStatusKiB("VmHWM:") - before;
    QVERIFY2(grown < 150 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grown)));
    QVERIFY(!level->lastSetValue().isValid());
}

void tst_Webquery::valuesBeyondTheBoundNotSent()
{
    const int values = 1000;
    const int bound = WAITING_PER_SERVER;
    startReading(m_server->url("/read"));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    XModuleBase* module = XModulesList.first()->moduleObject;
    QVERIFY(module && module->journal);
    int notSent = 0;
    connect(module->journal, &JournalExchangeItem::addSignal, this, [&notSent](JournalItem* entry) {
        if (entry->level == JournalItem::ITEM_LEVEL_CRITICAL
            && entry->text == QLatin1String("Request <hang> not sent: 64 requests are waiting already"))
            ++notSent;
    });

    for (int i = 0; i < values; ++i)
        enter(level, QStringLiteral("hang"));
    QCOMPARE(notSent, values - bound);
    QTRY_COMPARE(m_server->paths.size(), CONNECTIONS_PER_SERVER);
    QVERIFY(m_server->mostOpen() <= CONNECTIONS_PER_SERVER);
}

// Requests still waiting when the program quits are dropped, and those on a
// connection are stopped.
void tst_Webquery::quitStopsEveryRequest()
{
    startReading(m_server->url("/read"));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    for (int i = 0; i < 10; ++i)
        enter(level, QStringLiteral("hang"));
    QTRY_COMPARE(m_server->openConnections(), 6);
    QTRY_COMPARE(m_server->paths.size(), 6);

    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCOMPARE(qApp->exec(), 0);
    QTRY_COMPARE(m_server->openConnections(), 0);
    QCOMPARE(m_server->paths.size(), 6);
    QVERIFY(journalEntries(QStringLiteral("Request <hang>")).isEmpty());
}

// A program started from the panel inherits none of the module's
// descriptors: neither its connections nor what its transfers wait on.
void tst_Webquery::descriptorsCloseOnExec()
{
    // Those this process was given are not the module's.
    const QSet<int> before = inheritableDescriptors();
    startReading(m_server->url("/read"));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    for (int i = 0; i < CONNECTIONS_PER_SERVER; ++i)
        enter(level, QStringLiteral("hang"));
    QTRY_COMPARE(m_server->paths.size(), CONNECTIONS_PER_SERVER);
    QCOMPARE(inheritableDescriptors() - before, QSet<int>());
}

void tst_Webquery::proxyFromEnvironment_data()
{
    QTest::addColumn<QStringList>("environment");
    // "proxied": the host only the proxy knows; "named": a name of the hosts
    // file for a loopback address; "loopback": 127.0.0.1.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("scheme");
    // The request line the proxy is to see (%1: the URL's host and port), or
    // none: the request goes straight.
    QTest::addColumn<QString>("proxySees");

    const QString get = QStringLiteral("GET http://%1/level HTTP/1.1");
    const QString tunnel = QStringLiteral("CONNECT %1:443 HTTP/1.1").arg(QLatin1String(PROXIED_HOST));
    QTest::newRow("http_proxy for an http URL") << QStringList { "http_proxy=%1" } << "proxied"
                                                << "http" << get;
    QTest::newRow("https_proxy tunnels an https URL") << QStringList { "https_proxy=%1" } << "proxied"
                                                      << "https" << tunnel;
    QTest::newRow("http_proxy stands in for a missing https_proxy")
        << QStringList { "http_proxy=%1" } << "proxied"
        << "https" << tunnel;
    QTest::newRow("https_proxy is not for http URLs") << QStringList { "https_proxy=%1" } << "named"
                                                      << "http" << QString();
    QTest::newRow("names in capitals are not read")
        << QStringList { "HTTP_PROXY=%1", "HTTPS_PROXY=%1" } << "named"
        << "http" << QString();
    QTest::newRow("no_proxy names the host")
        << QStringList { "http_proxy=%1", "no_proxy=other.test, %2" } << "named"
        << "http" << QString();
    QTest::newRow("no_proxy names other hosts")
        << QStringList { "http_proxy=%1", "no_proxy=other.test,.proxied" } << "named"
        << "http" << get;
    QTest::newRow("NO_PROXY in capitals is not read")
        << QStringList { "http_proxy=%1", "NO_PROXY=%2" } << "named"
        << "http" << get;
    QTest::newRow("a loopback address goes straight") << QStringList { "http_proxy=%1" } << "loopback"
                                                      << "http" << QString();
    QTest::newRow("nothing set") << QStringList() << "named"
                                 << "http" << QString();
}

// The proxy variables as Qt's network client read them, which the module
// used before: a request goes through the proxy they name, an https one as a
// tunnel, unless no_proxy names its host.
void tst_Webquery::proxyFromEnvironment()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, host);
    QFETCH(QString, scheme);
    QFETCH(QString, proxySees);
    const QPair<QString, QHostAddress> named = namedLoopbackHost();
    if (host == QLatin1String("named") && named.first.isEmpty())
        QSKIP("The hosts file names no loopback address but localhost.");
    TestProxy proxy;
    AnswerServer server(
        host == QLatin1String("named") ? named.second : QHostAddress(QHostAddress::LocalHost));
    QVERIFY(server.isListening());
    server.bodies.insert(QStringLiteral("/level"), "straight");
    for (const QString& variable : qAsConst(environment)) {
        const QString value = variable.section(QLatin1Char('='), 1)
                                  .replace(QLatin1String("%1"), proxy.url())
                                  .replace(QLatin1String("%2"), named.first);
        qputenv(variable.section(QLatin1Char('='), 0, 0).toLatin1().constData(), value.toLatin1());
    }
    QString url;
    QString authority = QLatin1String(PROXIED_HOST);
    if (host == QLatin1String("proxied")) {
        url = QStringLiteral("%1://%2/level").arg(scheme, authority);
    } else {
        url = server.urlOn(
            host == QLatin1String("named") ? named.first : QStringLiteral("127.0.0.1"), "/level");
        authority = QUrl(url).authority();
    }
    startReading(url);
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);

    enter(level, QStringLiteral("read"));
    if (proxySees.isEmpty()) {
        QTRY_COMPARE(level->lastSetValue(), QVariant(QStringLiteral("straight")));
        QCOMPARE(proxy.requestLines, QStringList());
    } else if (scheme == QLatin1String("https")) {
        // The tunnel leads nowhere: the TLS handshake that starts through it
        // is what shows that the request took it.
        QTRY_VERIFY(proxy.tunnelled.startsWith('\x16'));
        QCOMPARE(proxy.requestLines, QStringList { proxySees });
        QVERIFY(server.paths.isEmpty());
    } else {
        QTRY_COMPARE(level->lastSetValue(), QVariant(QStringLiteral("through the proxy")));
        QCOMPARE(proxy.requestLines, QStringList { proxySees.arg(authority) });
        QVERIFY(server.paths.isEmpty());
    }
}

void tst_Webquery::outageJournalledOncePerServer_data()
{
    // The path the second module reads.
    QTest::addColumn<QString>("secondPath");

    QTest::newRow("one request in two modules") << "/level";
    QTest::newRow("two requests of the server") << "/other";
}

// Two modules read from one server that refuses connections, 30 requests
// in all: the outage is journalled once, and once more when the server
// answers again.
void tst_Webquery::outageJournalledOncePerServer()
{
    QFETCH(QString, secondPath);
    const quint16 port = freeServerPort();
    QVERIFY(port);
    for (const auto& binding : { qMakePair(QStringLiteral("Second"), QStringLiteral("state")),
             qMakePair(QString::fromLatin1(MODULE_NAME), QStringLiteral("level")) }) {
        const QString path = binding.first == QLatin1String("Second") ? secondPath : QStringLiteral("/level");
        const QVariantMap items { { "0", item("read", QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)) } };
        writeJson(QStringLiteral("modules/%1.xmodule").arg(binding.first),
            { { "libName", "Webquery" },
                { "libSettings",
                    QVariantMap { { "xwidget", WIDGET_ID }, { "component", binding.second },
                        { "setAnswerToComponent", true }, { "items", items } } } });
    }
    m_window.reset(new MainWindow(m_applicationData.get()));
    QCOMPARE(XModulesList.size(), 2);
    const QList<XWidgetStandartComponent*> components { hostComponent(QStringLiteral("level")),
        hostComponent(QStringLiteral("state")) };
    for (XWidgetStandartComponent* component : components) {
        QVERIFY(component);
        for (int i = 0; i < 15; ++i)
            enter(component, QStringLiteral("read"));
    }
    for (XModule* module : qAsConst(XModulesList))
        QTRY_COMPARE(module->moduleObject->property("requestsWaiting").toInt(), 0);
    for (XWidgetStandartComponent* component : components)
        QVERIFY(!component->lastSetValue().isValid());

    AnswerServer back(QHostAddress::LocalHost, port);
    QVERIFY(back.isListening());
    back.bodies.insert(QStringLiteral("/level"), "back");
    back.bodies.insert(QStringLiteral("/other"), "back");
    for (XWidgetStandartComponent* component : components) {
        enter(component, QStringLiteral("read"));
        QTRY_COMPARE(component->lastSetValue(), QVariant(QStringLiteral("back")));
    }
    QCOMPARE(journalEntries(QStringLiteral("Request <read> failed: ")).size(), 1);
    QCOMPARE(
        journalEntries(QStringLiteral("Request <read> answered: http://127.0.0.1:%1 answers again after 30 "
                                      "failed requests")
                           .arg(port)),
        QStringList { QStringLiteral("[1] %1").arg(QLatin1String(MODULE_NAME)) });
    QCOMPARE(journalEntries(QStringLiteral("Request <read>")).size(), 2);
}

void tst_Webquery::poll(XWidgetStandartComponent* component, const QString& value)
{
    enter(component, value);
    QTRY_COMPARE(moduleObject()->property("requestsWaiting").toInt(), 0);
}

void tst_Webquery::failingRequestBesideAnsweredOnesJournalledOnce_data()
{
    QTest::addColumn<QString>("way");

    QTest::newRow("an answer over the limit") << "large";
    QTest::newRow("a reset connection") << "reset";
}

// One request of a server fails every time while another of the same server
// is answered, each polled in turn: that is one outage of the failing
// request, journalled once, and once more when it is answered again; the
// answers of the other request end nothing.
void tst_Webquery::failingRequestBesideAnsweredOnesJournalledOnce()
{
    QFETCH(QString, way);
    const QString failing = QStringLiteral("/failing");
    if (way == QLatin1String("large"))
        m_server->raw.insert(failing, httpAnswer("200 OK", QByteArray(), QByteArray(ANSWER_LIMIT + 1, 'a')));
    else
        m_server->reset.insert(failing);
    startReading(m_server->url(failing));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);

    const int rounds = 20;
    for (int i = 0; i < rounds; ++i) {
        poll(level, QStringLiteral("read"));
        poll(level, QStringLiteral("open"));
    }
    QCOMPARE(level->lastSetValue(), QVariant(QStringLiteral("opened")));
    QCOMPARE(journalEntries(QStringLiteral("Request <")),
        QStringList { QStringLiteral("[3] %1").arg(QLatin1String(MODULE_NAME)) });

    m_server->raw.remove(failing);
    m_server->reset.remove(failing);
    m_server->bodies.insert(failing, "mended");
    poll(level, QStringLiteral("read"));
    poll(level, QStringLiteral("open"));
    poll(level, QStringLiteral("read"));
    QCOMPARE(level->lastSetValue(), QVariant(QStringLiteral("mended")));
    QCOMPARE(journalEntries(QStringLiteral("Request <read> answered: %1 answers again after %2 failed requests")
                                .arg(serverOfUrl(m_server->url(failing)))
                                .arg(rounds)),
        QStringList { QStringLiteral("[1] %1").arg(QLatin1String(MODULE_NAME)) });
    QCOMPARE(journalEntries(QStringLiteral("Request <")).size(), 2);
}

void tst_Webquery::credentialsSentOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");

    QTest::newRow("asked for with a 401") << "/private"
                                          << "inside" << true;
    QTest::newRow("never asked for") << "/open"
                                     << "opened" << false;
}

// Credentials in the URL go to the server only once it asks for them, as
// Qt's network client sent them: never unasked, in clear, on plain http.
void tst_Webquery::credentialsSentOnlyWhenAsked()
{
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    m_server->bodies.insert(QStringLiteral("/private"), "inside");
    startReading(m_server->url(path).replace(QLatin1String("://"), QLatin1String("://tank:secret@")));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);

    enter(level, QStringLiteral("read"));
    QTRY_COMPARE(level->lastSetValue(), QVariant(answer));
    QCOMPARE(m_server->heads.size(), asked ? 2 : 1);
    QVERIFY2(
        !m_server->heads.first().toLower().contains("authorization"), m_server->heads.first().constData());
    if (asked)
        QVERIFY2(m_server->heads.last().contains(
                     "\r\nAuthorization: Basic " + QByteArray("tank:secret").toBase64()),
            m_server->heads.last().constData());
}

void tst_Webquery::credentialsKeptForWhoAskedForThem_data()
{
    QTest::addColumn<bool>("proxy");

    QTest::newRow("a server that asks with 401") << false;
    QTest::newRow("a proxy that asks with 407") << true;
}

// Once a server (a proxy) has asked for credentials, they go with every
// later request to it, as Qt's client sent them, not after a 401 (407) each
// time; never to another server.
void tst_Webquery::credentialsKeptForWhoAskedForThem()
{
    QFETCH(bool, proxy);
    const auto withCredentials
        = [](QString url) { return url.replace(QLatin1String("://"), QLatin1String("://tank:secret@")); };
    TestProxy testProxy;
    testProxy.asksForCredentials = proxy;
    if (proxy)
        qputenv("http_proxy", withCredentials(testProxy.url()).toLatin1());
    AnswerServer other;
    other.bodies.insert(QStringLiteral("/open"), "opened elsewhere");
    m_server->bodies.insert(QStringLiteral("/private"), "inside");
    const QString asking = proxy ? QStringLiteral("http://%1/level").arg(QLatin1String(PROXIED_HOST))
                                 : withCredentials(m_server->url("/private"));
    const QString answer = proxy ? QStringLiteral("through the proxy") : QStringLiteral("inside");
    startWindow({ { "xwidget", WIDGET_ID }, { "component", "level" }, { "setAnswerToComponent", true },
        { "items",
            QVariantMap { { "0", item("read", asking) },
                { "1", item("other", withCredentials(other.url("/open"))) } } } });
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);

    const int polls = 10;
    for (int i = 0; i < polls; ++i) {
        poll(level, QStringLiteral("read"));
        QCOMPARE(level->lastSetValue(), QVariant(answer));
    }
    const QList<QByteArray> heads = proxy ? testProxy.heads : m_server->heads;
    QVERIFY2(heads.size() <= polls + 2, qPrintable(QString::number(heads.size())));
    poll(level, QStringLiteral("other"));
    QCOMPARE(level->lastSetValue(), QVariant(QStringLiteral("opened elsewhere")));
    QCOMPARE(other.heads.size(), 1);
    QVERIFY2(!other.heads.first().toLower().contains("authorization"), other.heads.first().constData());
}

// A host name whose lookups never end, asked for ten times a second: the
// module's threads and descriptors stay bounded, another server is answered
// beside it, and the program ends at once. Run as this test program in a
// network and mount namespace of its own, whose resolver asks a local port
// that never answers.
void tst_Webquery::lookupsThatNeverAnswerStayBounded()
{
    if (qEnvironmentVariableIsSet(INSIDE_NAMESPACE)) {
        lookupsThatNeverAnswerInsideNamespace();
        return;
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString resolver = folder.filePath(QStringLiteral("resolv.conf"));
    QFile conf(resolver);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
    conf.close();
    runInsideNamespace(QStringLiteral("mount --bind \"$2\" /etc/resolv.conf"), { resolver });
}

void tst_Webquery::runInsideNamespace(const QString& setUp, const QStringList& files)
{
    if (geteuid() != 0)
        QSKIP("Namespaces of its own need root.");
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag());
    QProcess inside;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(INSIDE_NAMESPACE), QStringLiteral("1"));
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    // The script's $0 is this program, $1 the test function, $2... the
    // files; exit status 77 says the namespace could not be made here.
    inside.start(QStringLiteral("unshare"),
        QStringList { "-m", "-n", "sh", "-c",
            QStringLiteral("ip link set lo up && %1 || exit 77; exec \"$0\" \"$1\"").arg(setUp),
            QCoreApplication::applicationFilePath(), function }
            + files);
    QVERIFY(inside.waitForStarted());
    QVERIFY(inside.waitForFinished(90000));
    const QByteArray output = inside.readAll();
    if (inside.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("No namespace of its own: %1").arg(QString::fromLocal8Bit(output))));
    QVERIFY2(inside.exitStatus() == QProcess::NormalExit && inside.exitCode() == 0, output.constData());
}

void tst_Webquery::lookupsThatNeverAnswerInsideNamespace()
{
    // Takes the resolver's questions and never answers them.
    QUdpSocket nameServer;
    QVERIFY(nameServer.bind(QHostAddress::LocalHost, 53));
    const QString never = QStringLiteral("http://tank.never-answers.test:%1/level").arg(freeServerPort());
    startReading(never, 500);
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    const int threadsBefore = threadCount();
    const int descriptorsBefore = descriptorCount();
    const QSet<int> inheritableBefore = inheritableDescriptors();

    int sent = 0;
    int mostThreads = threadsBefore;
    int mostDescriptors = descriptorsBefore;
    QTimer pace;
    connect(&pace, &QTimer::timeout, this, [&] {
        enter(level, QStringLiteral("read"));
        ++sent;
        mostThreads = qMax(mostThreads, threadCount());
        mostDescriptors = qMax(mostDescriptors, descriptorCount());
    });
    pace.start(100);
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 40, 20000);
    QCOMPARE(inheritableDescriptors() - inheritableBefore, QSet<int>());
    enter(level, QStringLiteral("open"));
    QTRY_COMPARE_WITH_TIMEOUT(
        level->lastSetValue(), QVariant(QStringLiteral("opened")), OTHER_SERVER_ANSWER_MS);
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 80, 20000);
    pace.stop();
    QVERIFY2(mostThreads - threadsBefore <= 10,
        qPrintable(QStringLiteral("%1 threads more").arg(mostThreads - threadsBefore)));
    QVERIFY2(mostDescriptors - descriptorsBefore <= 20,
        qPrintable(QStringLiteral("%1 descriptors more").arg(mostDescriptors - descriptorsBefore)));

    QElapsedTimer exit;
    exit.start();
    m_window.reset();
    QTRY_VERIFY(XModulesList.isEmpty());
    QVERIFY2(exit.elapsed() < 2000, qPrintable(QString::number(exit.elapsed())));
}

void tst_Webquery::deadFirstAddressPassedOver_data()
{
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("requestsAtOnce");

    QTest::newRow("one request at a time, three times") << 3 << 1;
    QTest::newRow("a burst of 20") << 1 << 20;
}

// Every time-out libcurl asks for must run, or it never gives up on the
// first address of a name to try the next.
void tst_Webquery::deadFirstAddressPassedOver()
{
    if (qEnvironmentVariableIsSet(INSIDE_NAMESPACE)) {
        deadFirstAddressInsideNamespace();
        return;
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString hosts = folder.filePath(QStringLiteral("hosts"));
    const QString sorting = folder.filePath(QStringLiteral("gai.conf"));
    QFile hostsFile(hosts);
    QVERIFY(hostsFile.open(QIODevice::WriteOnly));
    hostsFile.write(QStringLiteral("127.0.0.1 localhost\n%1 %3\n%2 %3\n")
                        .arg(QLatin1String(DEAD_ADDRESS), QLatin1String(LIVE_ADDRESS),
                            QLatin1String(TWO_ADDRESS_HOST))
                        .toLatin1());
    hostsFile.close();
    // The system's address sorting would put the machine's own address
    // first: the dead one is given the highest precedence.
    QFile sortingFile(sorting);
    QVERIFY(sortingFile.open(QIODevice::WriteOnly));
    sortingFile.write(QStringLiteral("precedence ::1/128 50\nprecedence ::/0 40\nprecedence 2002::/16 30\n"
                                     "precedence ::/96 20\nprecedence ::ffff:0:0/96 10\n"
                                     "precedence ::ffff:%1/128 60\n")
                          .arg(QLatin1String(DEAD_ADDRESS))
                          .toLatin1());
    sortingFile.close();
    runInsideNamespace(QStringLiteral("ip addr add %1/32 dev lo && ip route add %2/32 dev lo"
                                      " && mount --bind \"$2\" /etc/hosts && mount --bind \"$3\" /etc/gai.conf")
                           .arg(QLatin1String(LIVE_ADDRESS), QLatin1String(DEAD_ADDRESS)),
        { hosts, sorting });
}

void tst_Webquery::deadFirstAddressInsideNamespace()
{
    QFETCH(int, rounds);
    QFETCH(int, requestsAtOnce);
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    QCOMPARE(getaddrinfo(TWO_ADDRESS_HOST, nullptr, &hints, &found), 0);
    QStringList addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next)
        addresses << QHostAddress(entry->ai_addr).toString();
    freeaddrinfo(found);
    QCOMPARE(addresses, QStringList({ DEAD_ADDRESS, LIVE_ADDRESS }));

    AnswerServer live { QHostAddress(QLatin1String(LIVE_ADDRESS)) };
    QVERIFY(live.isListening());
    startReading(live.urlOn(QLatin1String(TWO_ADDRESS_HOST), QStringLiteral("/level")));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    for (int round = 1; round <= rounds; ++round) {
        const QByteArray answer = "live " + QByteArray::number(round);
        live.bodies.insert(QStringLiteral("/level"), answer);
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < requestsAtOnce; ++i)
            enter(level, QStringLiteral("read"));
        QTRY_COMPARE_WITH_TIMEOUT(live.paths.size(), round * requestsAtOnce, SECOND_ADDRESS_ANSWER_MS);
        QTRY_COMPARE_WITH_TIMEOUT(
            level->lastSetValue(), QVariant(QString::fromLatin1(answer)), SECOND_ADDRESS_ANSWER_MS);
        QTRY_COMPARE(moduleObject()->property("requestsWaiting").toInt(), 0);
        qInfo("Round %d answered after %lld ms", round, took.elapsed());
    }
    QCOMPARE(journalEntries(QStringLiteral("Request <read>")), QStringList());
}

// A panel of many measuring points has a module for each: they cost no
// thread and no descriptor each.
void tst_Webquery::modulesShareOneTransferThread()
{
    startWindow({});
    const int threadsWithOne = threadCount();
    const int descriptorsWithOne = descriptorCount();
    m_window.reset();
    QTRY_VERIFY(XModulesList.isEmpty());

    const int modules = 40;
    for (int i = 1; i < modules; ++i)
        writeJson(QStringLiteral("modules/More%1.xmodule").arg(i), { { "libName", "Webquery" } });
    m_window.reset(new MainWindow(m_applicationData.get()));
    QCOMPARE(XModulesList.size(), modules);
    const int threadsMore = threadCount() - threadsWithOne;
    const int descriptorsMore = descriptorCount() - descriptorsWithOne;
    QVERIFY2(threadsMore <= 2, qPrintable(QStringLiteral("%1 threads more").arg(threadsMore)));
    QVERIFY2(descriptorsMore <= 4, qPrintable(QStringLiteral("%1 descriptors more").arg(descriptorsMore)));
}

// With every descriptor of the program taken, a request cannot be sent: the
// journal says so, once, and blames no server for it.
void tst_Webquery::lackOfDescriptorsJournalledAsTheProgramsOwn()
{
    m_server->bodies.insert(QStringLiteral("/read"), "read");
    startReading(m_server->url("/read"));
    XWidgetStandartComponent* level = hostComponent(QStringLiteral("level"));
    QVERIFY(level);
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(descriptorCount() + 16);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    QVector<int> fillers;
    for (int filler; (filler = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;)
        fillers << filler;
    for (int i = 0; i < 3; ++i)
        enter(level, QStringLiteral("read"));
    const bool ended = QTest::qWaitFor([this] { return moduleObject()->property("requestsWaiting").toInt() == 0; });
    for (const int filler : qAsConst(fillers))
        close(filler);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(ended);
    QCOMPARE(journalEntries(QStringLiteral("Request <read> not sent: the program lacks the resources for it "
                                           "(No connection could be opened: Too many open files)")),
        QStringList { QStringLiteral("[3] %1").arg(QLatin1String(MODULE_NAME)) });

    poll(level, QStringLiteral("read"));
    QCOMPARE(level->lastSetValue(), QVariant(QStringLiteral("read")));
    QCOMPARE(journalEntries(QStringLiteral("Request <")).size(), 1);
}

// The settings dialog rebuilds a widget's components: it hands the old ones
// to deleteLater() and makes new ones from the records. Done here the same way.
void tst_Webquery::rebindsAfterComponentsRebuilt()
{
    startWindow({ { "xwidget", WIDGET_ID }, { "component", "state" },
        { "items", QVariantMap { { "0", item("open", m_server->url("/open")) } } } });
    auto* widget = qobject_cast<XWidgetStandart*>(XWidgetsPanel->getXWidgetByID(QLatin1String(WIDGET_ID)));
    QVERIFY(widget);
    QPointer<XWidgetStandartComponent> old = widget->component(QStringLiteral("state"));
    QCOMPARE(old->setter(), moduleObject());

    for (XWidgetStandartComponent* component : qAsConst(widget->components))
        component->deleteLater();
    widget->components.clear();
    widget->settings->components.first()->name = QStringLiteral("renamed");
    widget->acceptSettings();
    XWidgetStandartComponent* rebuilt = widget->component(QStringLiteral("state"));
    QVERIFY(rebuilt && rebuilt != old);

    QTRY_VERIFY(old.isNull());
    QTRY_COMPARE(rebuilt->setter(), moduleObject());
    enter(rebuilt, QStringLiteral("open"));
    QTRY_COMPARE(m_server->paths, QStringList { "/open" });
    QCOMPARE(rebuilt->lastSetValue().toString(), QStringLiteral("open"));
    QVERIFY(!widget->component(QStringLiteral("renamed"))->setter());
}

void tst_Webquery::columnTitlesShowInFull()
{
    startWindow({});
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QWidget* tab = moduleTab();
    QVERIFY(tab);
    auto* table = tab->findChild<QTableView*>();
    QVERIFY(table);
    const QStringList cut = cutColumnTitles(table);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

QTEST_MAIN(tst_Webquery)
#include "tst_webquery.moc"
