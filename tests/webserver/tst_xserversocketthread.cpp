/*
 * Drives the web server end to end: each test starts a WebTest::Server on a free loopback port,
 * sends raw HTTP through real sockets and compares what comes back before the server closes the
 * connection. initTestCase fills this test's own application folder with the served folders, files
 * that must stay unreachable, a named pipe, an empty folder and the sign-in users. Every later
 * test relies on that layout and on the order of the users in XUsersList. The rows cover static
 * files and the 404 page, path traversal, requests split across packets, size and time limits, a
 * slow reader, sign-in and TLS. The TLS tests are skipped when their files could not be written.
 */
#include "testappfolder.h"
#include "useritem.h"
#include "webtestclient.h"
#include "xwidgetsglobals.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The delay handed to the server for sign-ins; refused sign-ins must take at least this long
// before their bytes arrive.
const int SIGN_IN_DELAY_MS = 300;
// 1048576 bytes for the whole request, headers and body together; the sizeLimit rows check that
// one byte more is closed without any answer.
const int MAX_REQUEST_SIZE = 1024 * 1024;
// 32768 bytes for the request line and headers together; the sizeLimit rows build requests that
// land on this exactly and one byte over it.
const int MAX_HEADER_SIZE = 32 * 1024;
// Ten seconds, checked only from outside: timeLimit expects silent connections to be closed near
// it, and other tests use half of it as the bound for an answer that is not held back.
const int REQUEST_TIMEOUT_MS = 10000;

const QByteArray INDEX_PAGE = "<html><body>index</body></html>";
const QByteArray NOT_FOUND_PAGE = "<html><body>not found page</body></html>";
const QByteArray SCRIPT = "var x = 1;\n";
// Written into the application folder's settings.ini and users files; no answer may ever contain
// it.
const QByteArray SECRET = "secret outside the served folders";
// The body of a successful sign-in.
const QByteArray EMPTY_ANSWER = "{\n}\n";
// Larger than what the kernel holds of an answer on the way, at both ends.
const int SLOW_FILE_SIZE = 300000;
// A receive buffer asked for on the slow client, so the server's answer backs up instead of
// landing at once.
const int SLOW_RECEIVE_BUFFER = 4096;
// What a slow reader takes each time it looks.
const int SLOW_PIECE = 16 * 1024;

// Fills the slow file with the alphabet repeated, byte i holding 'a' + i % 26 (byte 27 is 'b'), so
// a lost or doubled piece changes the content and not only the length.
QByteArray slowFile()
{
    QByteArray bytes(SLOW_FILE_SIZE, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}
}

// One connection thread per request, driven through a real server and real
// sockets; the application folder is this test's own folder.
class tst_XServerSocketThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void get_data();
    void get();
    void traversal_data();
    void traversal();
    void requestInPieces_data();
    void requestInPieces();
    void sizeLimit_data();
    void sizeLimit();
    void timeLimit();
    void answerWholeAfterMoreThanRequest_data();
    void answerWholeAfterMoreThanRequest();
    void signIn_data();
    void signIn();
    void signInRecordsLastRequest();
    void tls_data();
    void tls();
    void tlsAsksNoCertificate();

private:
    // Removes a name in the application folder whatever form it has: a symbolic link is removed as
    // a link and not followed, a real folder with all it holds, and a missing name is left alone.
    static void removeAppFolder(const QString& name)
    {
        const QFileInfo info(TestAppFolder::ownFilePath(name));
        if (info.isSymLink())
            QFile::remove(info.filePath());
        else if (info.isDir())
            QDir(info.filePath()).removeRecursively();
    }
    // Appends to the global XUsersList, which holds the user until cleanupTestCase deletes it; the
    // order of calls is the order of the list.
    static UserItem* addUser(const QString& userName, const QString& password)
    {
        auto* user = new UserItem;
        user->userName = userName;
        user->password = password;
        XUsersList.append(user);
        return user;
    }

    // The encoded 2x2 red image, written to Content/a.png and compared with served bodies byte for
    // byte.
    QByteArray m_png;
    // Set by initTestCase; the TLS tests skip when it is false.
    bool m_tlsReady = false;
};

void tst_XServerSocketThread::initTestCase()
{
    TestAppFolder::cleanOwnFolder();
    // Clears the three served folders, whether they are links or real folders, before they are
    // written anew below.
    for (const char* folder : { "web", "Content", "widgets_components_lib" })
        removeAppFolder(QLatin1String(folder));

    // An image encoded in memory gives a binary file whose exact bytes are known.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer(&m_png);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(image.save(&buffer, "PNG"));

    TestAppFolder::writeOwnFile(QStringLiteral("web/index.html"), INDEX_PAGE);
    TestAppFolder::writeOwnFile(QStringLiteral("web/404.html"), NOT_FOUND_PAGE);
    TestAppFolder::writeOwnFile(QStringLiteral("web/sub/page.txt"), SCRIPT);
    TestAppFolder::writeOwnFile(QStringLiteral("Content/a.png"), m_png);
    TestAppFolder::writeOwnFile(QStringLiteral("content/b.txt"), SCRIPT);
    TestAppFolder::writeOwnFile(QStringLiteral("content/slow.txt"), slowFile());
    TestAppFolder::writeOwnFile(QStringLiteral("widgets_components_lib/x.js"), SCRIPT);
    // Both secret files sit in the application folder itself, outside every served folder, as
    // targets for the traversal rows.
    TestAppFolder::writeOwnFile(QStringLiteral("settings.ini"), SECRET);
    TestAppFolder::writeOwnFile(QStringLiteral("users"), SECRET);
    // Opened for reading, a named pipe waits for a writer that never comes.
    QCOMPARE(
        ::mkfifo(
            QFile::encodeName(TestAppFolder::ownFilePath(QStringLiteral("content/pipe"))).constData(), 0600),
        0);
    // An empty folder inside a served folder, to be refused like the pipe.
    QVERIFY(QDir().mkpath(TestAppFolder::ownFilePath(QStringLiteral("content/folder"))));

    m_tlsReady = WebTest::writeTlsFiles();

    // The order matters: signInRecordsLastRequest takes entries 0 and 1 as ann and the first bob,
    // and the second bob shows that only the first user of a name is checked.
    addUser(QStringLiteral("ann"), QStringLiteral("secret"));
    addUser(QStringLiteral("bob"), QStringLiteral("one"));
    addUser(QStringLiteral("bob"), QStringLiteral("two"));
    addUser(QStringLiteral("ann smith"), QStringLiteral("x"));
}

void tst_XServerSocketThread::cleanupTestCase()
{
    // The users were appended by addUser; they are deleted here and the list is emptied.
    qDeleteAll(XUsersList);
    XUsersList.clear();
}

void tst_XServerSocketThread::get_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("without404Page");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    // Asks the same MIME database for the .js file, so the expected type follows the system's
    // database instead of a fixed name.
    const QByteArray js
        = QMimeDatabase()
              .mimeTypeForFile(TestAppFolder::ownFilePath(QStringLiteral("widgets_components_lib/x.js")))
              .name()
              .toUtf8();
    QTest::newRow("root serves the index")
        << QByteArray("GET / HTTP/1.0\r\n\r\n") << false << 200 << QByteArray("text/html") << INDEX_PAGE;
    QTest::newRow("leading parents are dropped") << QByteArray("GET /../../index.html HTTP/1.0\r\n\r\n")
                                                 << false << 200 << QByteArray("text/html") << INDEX_PAGE;
    QTest::newRow("content prefix in any case") << QByteArray("GET /Content/a.png HTTP/1.0\r\n\r\n") << false
                                                << 200 << QByteArray("image/png") << m_png;
    QTest::newRow("component library file")
        << QByteArray("GET /widgets_components_lib/x.js HTTP/1.0\r\n\r\n") << false << 200 << js << SCRIPT;
    QTest::newRow("file in a subfolder of web") << QByteArray("GET /sub/page.txt HTTP/1.0\r\n\r\n") << false
                                                << 200 << QByteArray("text/plain") << SCRIPT;
    // A missing file is answered with 200 and the body of web/404.html while that page exists.
    QTest::newRow("missing file gets the 404 page")
        << QByteArray("GET /nothing.html HTTP/1.0\r\n\r\n") << false << 200 << QByteArray("text/html")
        << NOT_FOUND_PAGE;
    // With the page moved away, the answer is a plain 404 status with a fixed HTML text under a
    // text/plain type.
    QTest::newRow("missing file without a 404 page")
        << QByteArray("GET /nothing.html HTTP/1.0\r\n\r\n") << true << 404 << QByteArray("text/plain")
        << QByteArray("<h1>404 - Not Found</h1>");
    // The text after ? is not split off, so index.html?x=1 names no file.
    QTest::newRow("query part is part of the name")
        << QByteArray("GET /index.html?x=1 HTTP/1.0\r\n\r\n") << false << 200 << QByteArray("text/html")
        << NOT_FOUND_PAGE;
    QTest::newRow("percent-encoded letter") << QByteArray("GET /%69ndex.html HTTP/1.0\r\n\r\n") << false
                                            << 200 << QByteArray("text/html") << INDEX_PAGE;
    // Decoding %20 gives a blank, and the path ends there, leaving /index.html.
    QTest::newRow("encoded blank cuts the path") << QByteArray("GET /index.html%20extra HTTP/1.0\r\n\r\n")
                                                 << false << 200 << QByteArray("text/html") << INDEX_PAGE;
    QTest::newRow("lower-case get") << QByteArray("get / HTTP/1.0\r\n\r\n") << false << 200
                                    << QByteArray("text/html") << INDEX_PAGE;
    // Only plain files are served; what else a served folder holds is not found.
    QTest::newRow("named pipe") << QByteArray("GET /content/pipe HTTP/1.0\r\n\r\n") << false << 404
                                << QByteArray("text/plain") << QByteArray("<h1>404 - Not Found</h1>");
    QTest::newRow("folder") << QByteArray("GET /content/folder HTTP/1.0\r\n\r\n") << false << 404
                            << QByteArray("text/plain") << QByteArray("<h1>404 - Not Found</h1>");
    // Methods other than GET and POST are closed without a single byte, and quickly, as get
    // checks.
    QTest::newRow("DELETE gets no answer")
        << QByteArray("DELETE /index.html HTTP/1.0\r\n\r\n") << false << 0 << QByteArray() << QByteArray();
    QTest::newRow("PUT gets no answer")
        << QByteArray("PUT /index.html HTTP/1.0\r\nContent-Length: 2\r\n\r\nab") << false << 0 << QByteArray()
        << QByteArray();
}

void tst_XServerSocketThread::get()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, without404Page);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    // The 404 page is renamed away only for rows that ask for it, and put back before any check,
    // so a failed check does not leave later rows without it.
    const QString page = TestAppFolder::ownFilePath(QStringLiteral("web/404.html"));
    if (without404Page)
        QVERIFY(QFile::rename(page, page + QStringLiteral(".away")));
    WebTest::Server server;
    QVERIFY(server.server()->isListening());
    const WebTest::Answer answer = WebTest::exchange(server.port(), { request });
    if (without404Page)
        QVERIFY(QFile::rename(page + QStringLiteral(".away"), page));

    QVERIFY(answer.closed);
    // Answered or refused at once, not when the request's time runs out.
    QVERIFY2(answer.elapsedMs < REQUEST_TIMEOUT_MS / 2, QByteArray::number(answer.elapsedMs));
    // A status of 0 marks rows that expect the connection closed with nothing written.
    if (status == 0) {
        QCOMPARE(answer.bytes, QByteArray());
        return;
    }
    const WebTest::HttpAnswer http = WebTest::parse(answer.bytes);
    // Compares every header line in order, including a Content-Length derived from the expected
    // body's size.
    QCOMPARE(http.headerLines, WebTest::headerLines(status, contentType, body.size()));
    QCOMPARE(http.body, body);
}

void tst_XServerSocketThread::traversal_data()
{
    QTest::addColumn<QByteArray>("path");

    // Every row would reach a file outside the served folders if taken as it
    // stands; the folders it passes through exist.
    const QByteArray appFolder = QDir(QCoreApplication::applicationDirPath()).dirName().toUtf8();
    QTest::newRow("content up to the app folder") << QByteArray("/content/../settings.ini");
    // For an application folder named bin this is /content/../../bin/settings.ini: two levels up
    // from content, then back down into the application folder.
    QTest::newRow("content up two levels and back") << "/content/../../" + appFolder + "/settings.ini";
    QTest::newRow("encoded dots") << QByteArray("/%2e%2e/content/%2e%2e/settings.ini");
    QTest::newRow("web subfolder up two levels") << QByteArray("/sub/../../users");
    // %2f decodes to a slash, which would turn ..%2fusers into a parent step once decoded.
    QTest::newRow("encoded slash after the library prefix")
        << QByteArray("/widgets_components_lib/..%2fusers");
    QTest::newRow("dot segment before the parent") << QByteArray("/Content/./../users");
}

void tst_XServerSocketThread::traversal()
{
    QFETCH(QByteArray, path);
    WebTest::Server server;
    const WebTest::Answer answer = WebTest::get(server.port(), path);
    // The secret must appear nowhere in the answer, headers included, and the body must be the 404
    // page: refused paths are answered like missing files.
    QVERIFY(!answer.bytes.contains(SECRET));
    QCOMPARE(WebTest::parse(answer.bytes).body, NOT_FOUND_PAGE);
}

void tst_XServerSocketThread::requestInPieces_data()
{
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::addColumn<QByteArray>("body");

    // A complete sign-in for ann; bodyStart is the first byte after the blank line, so the pieces
    // split exactly between the headers and the body.
    const QByteArray post = WebTest::postRequest("ann", R"({"password":"secret"})");
    const int bodyStart = post.indexOf("\r\n\r\n") + 4;
    QTest::newRow("request line split in two")
        << QList<QByteArray> { "GET /sub/pa", "ge.txt HTTP/1.0\r\n\r\n" } << SCRIPT;
    QTest::newRow("body in a second packet")
        << QList<QByteArray> { post.left(bodyStart), post.mid(bodyStart) } << EMPTY_ANSWER;
    QTest::newRow("body in three packets")
        << QList<QByteArray> { post.left(bodyStart), post.mid(bodyStart, 5), post.mid(bodyStart + 5) }
        << EMPTY_ANSWER;
}

void tst_XServerSocketThread::requestInPieces()
{
    QFETCH(QList<QByteArray>, packets);
    QFETCH(QByteArray, body);
    // The sign-in delay applies here as well; the exchange's default 300 ms pause separates the
    // packets, so each one arrives on its own.
    WebTest::Server server(false, SIGN_IN_DELAY_MS);
    const WebTest::Answer answer = WebTest::exchange(server.port(), packets);
    QVERIFY(answer.closed);
    QCOMPARE(WebTest::parse(answer.bytes).body, body);
}

void tst_XServerSocketThread::sizeLimit_data()
{
    QTest::addColumn<QByteArray>("request");
    // The answer's status line, or nothing when the connection is closed unanswered.
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("body");

    const QByteArray head = "GET /index.html HTTP/1.0\r\nX-Pad: ";
    const QByteArray tail = "\r\n\r\n";
    // Fills the header block to exactly 32768 bytes: the head is 33 bytes and the tail 4, which
    // leaves 32731 bytes of padding.
    const int padding = MAX_HEADER_SIZE - head.size() - tail.size();
    const QByteArray tooLarge = "HTTP/1.0 431 Request Header Fields Too Large";
    QTest::newRow("headers of exactly the limit")
        << head + QByteArray(padding, 'a') + tail << QByteArray("HTTP/1.0 200 OK") << INDEX_PAGE;
    QTest::newRow("headers one byte over the limit")
        << head + QByteArray(padding + 1, 'a') + tail << tooLarge << QByteArray();
    // No blank line ever comes, and the bytes run to twice the whole request limit; the answer
    // must still be 431, and it must come at once.
    QTest::newRow("headers that never end")
        << head + QByteArray(2 * MAX_REQUEST_SIZE, 'a') << tooLarge << QByteArray();
    // The request line alone, at more than 32768 bytes, counts against the header limit.
    QTest::newRow("request line over the limit") << "GET /" + QByteArray(MAX_HEADER_SIZE, 'a')
            + " HTTP/1.0\r\n\r\n" << tooLarge << QByteArray();

    // The body may take the request up to its own limit.
    const QByteArray body = R"({"password":"secret","pad":")";
    const QByteArray bodyEnd = R"("})";
    // The announced length has as many digits as the padded body's.
    const int bodyPadding = MAX_REQUEST_SIZE - WebTest::postRequest("ann", body + bodyEnd).size()
        - (QByteArray::number(MAX_REQUEST_SIZE).size() - QByteArray::number((body + bodyEnd).size()).size());
    QTest::newRow("request of exactly the limit")
        << WebTest::postRequest("ann", body + QByteArray(bodyPadding, 'a') + bodyEnd)
        << QByteArray("HTTP/1.0 200 OK") << EMPTY_ANSWER;
    // One byte over the whole-request limit is closed with no answer at all, unlike the 431 sent
    // for headers.
    QTest::newRow("request one byte over the limit")
        << WebTest::postRequest("ann", body + QByteArray(bodyPadding + 1, 'a') + bodyEnd) << QByteArray()
        << QByteArray();
    // Only the announced length is over the limit; a single body byte is sent, and the connection
    // is still closed unanswered without waiting for the rest.
    QTest::newRow("announced body over the limit")
        << QByteArray("POST /ann HTTP/1.0\r\nContent-Length: 2000000\r\n\r\n{") << QByteArray()
        << QByteArray();
}

void tst_XServerSocketThread::sizeLimit()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, body);
    WebTest::Server server;
    const WebTest::Answer answer = WebTest::exchange(server.port(), { request });
    QVERIFY(answer.closed);
    // Well before the time-out: the size alone decides.
    QVERIFY2(answer.elapsedMs < REQUEST_TIMEOUT_MS / 2, QByteArray::number(answer.elapsedMs));
    if (statusLine.isEmpty()) {
        QCOMPARE(answer.bytes, QByteArray());
        return;
    }
    const WebTest::HttpAnswer http = WebTest::parse(answer.bytes);
    // Only the status line is compared; bodies are checked where a row gives one.
    QCOMPARE(http.headerLines.value(0), statusLine);
    if (!body.isEmpty())
        QCOMPARE(http.body, body);
}

void tst_XServerSocketThread::timeLimit()
{
    WebTest::Server server;
    QElapsedTimer clock;
    clock.start();

    // Silent, incomplete for ever, and completed half-way through the limit.
    QTcpSocket sockets[3];
    // Holds -1 until a socket sees the server close, and then the milliseconds since the clock
    // started.
    qint64 closedAt[3] = { -1, -1, -1 };
    QByteArray received[3];
    for (int i = 0; i < 3; ++i) {
        connect(&sockets[i], &QIODevice::readyRead, [&, i]() { received[i] += sockets[i].readAll(); });
        connect(&sockets[i], &QAbstractSocket::disconnected, [&, i]() { closedAt[i] = clock.elapsed(); });
        sockets[i].connectToHost(QHostAddress::LocalHost, server.port());
    }
    // Only the sockets that write need to be connected first; socket 0 never sends anything.
    QTRY_VERIFY(sockets[2].state() == QAbstractSocket::ConnectedState);
    QTRY_VERIFY(sockets[1].state() == QAbstractSocket::ConnectedState);
    sockets[1].write("GET / HTTP/1.0\r\n");
    sockets[2].write("GET / HTTP/1.0\r\n");
    // Half of the limit passes with both sockets holding an unfinished request before socket 2
    // ends its header block.
    QTest::qWait(REQUEST_TIMEOUT_MS / 2);
    sockets[2].write("\r\n");

    // Allows five seconds past the limit for the silent and the unfinished connections to be
    // closed.
    QVERIFY(QTest::qWaitFor([&]() { return closedAt[0] >= 0 && closedAt[1] >= 0 && closedAt[2] >= 0; },
        REQUEST_TIMEOUT_MS + 5000));
    for (int i = 0; i < 2; ++i) {
        // The two unfinished connections are closed no earlier than half a second before the limit
        // and receive nothing, while the completed one gets the index before the limit.
        QVERIFY2(closedAt[i] >= REQUEST_TIMEOUT_MS - 500, QByteArray::number(closedAt[i]));
        QCOMPARE(received[i], QByteArray());
    }
    QVERIFY(closedAt[2] < REQUEST_TIMEOUT_MS);
    QCOMPARE(WebTest::parse(received[2]).body, INDEX_PAGE);
}

void tst_XServerSocketThread::answerWholeAfterMoreThanRequest_data()
{
    QTest::addColumn<QByteArray>("more");
    QTest::newRow("a second request") << QByteArray("GET / HTTP/1.0\r\n\r\n");
    QTest::newRow("two stray bytes") << QByteArray("\r\n");
}

void tst_XServerSocketThread::answerWholeAfterMoreThanRequest()
{
    // A slow reader sends more once its answer has begun. Nobody reads that,
    // and it must not cost the reader the part of the answer still on the way.
    QFETCH(QByteArray, more);
    WebTest::Server server;
    // The small receive buffer keeps most of the 300000-byte answer waiting in the server while
    // the client sends more.
    WebTest::RawClient client(server.port(), SLOW_RECEIVE_BUFFER);
    QVERIFY(client.send("GET /content/slow.txt HTTP/1.0\r\n\r\n"));
    // Waits until the first bytes of the answer have arrived, so the extra bytes are sent while
    // the answer is still under way.
    QTRY_VERIFY(client.readAvailable(SLOW_PIECE) && !client.received.isEmpty());
    QVERIFY(client.send(more));
    // Reads on until the client sees the connection end, allowing 30 seconds for the answer to
    // drain through the small window.
    QTRY_VERIFY_WITH_TIMEOUT(!client.readAvailable(SLOW_PIECE), 30000);
    const WebTest::HttpAnswer answer = WebTest::parse(client.received);
    QCOMPARE(answer.body.size(), SLOW_FILE_SIZE);
    QVERIFY(answer.body == slowFile());
    // The server's connection count must return to zero once the answer has been delivered.
    QTRY_COMPARE(server.server()->activeConnections(), 0);
}

void tst_XServerSocketThread::signIn_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("right password") << WebTest::postRequest("ann", R"({"password":"secret"})")
                                    << EMPTY_ANSWER;
    QTest::newRow("lower-case post") << WebTest::postRequest("ann", R"({"password":"secret"})", "post")
                                     << EMPTY_ANSWER;
    QTest::newRow("percent-encoded password")
        << WebTest::postRequest("ann", R"({"password":"%73ecret"})") << EMPTY_ANSWER;
    QTest::newRow("wrong password") << WebTest::postRequest("ann", R"({"password":"guess"})")
                                    << QByteArray("SIGN_IN_ERROR");
    QTest::newRow("unknown user") << WebTest::postRequest("nobody", R"({"password":"secret"})")
                                  << QByteArray("SIGN_IN_ERROR");
    // bob exists twice, and his second password is refused: only the first user with that name is
    // checked.
    QTest::newRow("first user of the name decides")
        << WebTest::postRequest("bob", R"({"password":"two"})") << QByteArray("SIGN_IN_ERROR");
    QTest::newRow("user name is case-sensitive")
        << WebTest::postRequest("Ann", R"({"password":"secret"})") << QByteArray("SIGN_IN_ERROR");
    // %20 ends the name at ann, whose password is not x.
    QTest::newRow("encoded blank cuts the user name")
        << WebTest::postRequest("ann%20smith", R"({"password":"x"})") << QByteArray("SIGN_IN_ERROR");
    // The rows answered with ERROR are refused for the body itself: JSON spread over lines, no
    // JSON at all, an array, a missing password or an empty one.
    QTest::newRow("multi-line JSON body")
        << WebTest::postRequest("ann", "{\n\"password\": \"secret\"\n}") << QByteArray("ERROR");
    QTest::newRow("body is no JSON") << WebTest::postRequest("ann", "password=secret") << QByteArray("ERROR");
    QTest::newRow("body is a JSON array")
        << WebTest::postRequest("ann", R"(["secret"])") << QByteArray("ERROR");
    QTest::newRow("no password") << WebTest::postRequest("ann", R"({"GROUPS":1})") << QByteArray("ERROR");
    QTest::newRow("empty password") << WebTest::postRequest("ann", R"({"password":""})")
                                    << QByteArray("ERROR");
}

void tst_XServerSocketThread::signIn()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    WebTest::Server server(false, SIGN_IN_DELAY_MS);
    const WebTest::Answer answer = WebTest::exchange(server.port(), { request });
    QVERIFY(answer.closed);
    // A successful sign-in is a full HTTP answer, while refusals are compared as raw bytes.
    if (expected == EMPTY_ANSWER) {
        const WebTest::HttpAnswer http = WebTest::parse(answer.bytes);
        QCOMPARE(http.headerLines, WebTest::headerLines(200, "text/plain", expected.size()));
        QCOMPARE(http.body, expected);
    } else {
        // Bare bytes, no status line, and only after the delay.
        QCOMPARE(answer.bytes, expected);
        QVERIFY2(answer.elapsedMs >= SIGN_IN_DELAY_MS, QByteArray::number(answer.elapsedMs));
    }
}

void tst_XServerSocketThread::signInRecordsLastRequest()
{
    // Relies on initTestCase's order: entry 0 is ann and entry 1 the first bob.
    UserItem* ann = XUsersList.first();
    UserItem* bob = XUsersList.at(1);
    // Both records are emptied first, so values left by earlier tests cannot pass the checks.
    ann->lastWebRequest = {};
    bob->lastWebRequest = {};
    WebTest::Server server;
    // The lower bound starts one second before the exchanges.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    WebTest::exchange(server.port(), { WebTest::postRequest("ann", R"({"password":"secret"})") });
    WebTest::exchange(server.port(), { WebTest::postRequest("bob", R"({"password":"wrong"})") });

    QVERIFY(ann->lastWebRequest.dateTime >= before);
    QVERIFY(ann->lastWebRequest.dateTime <= QDateTime::currentDateTime());
    // endsWith also accepts the loopback address written in an IPv6 form that ends with it, such
    // as ::ffff:127.0.0.1.
    QVERIFY2(ann->lastWebRequest.address.endsWith(QLatin1String("127.0.0.1")),
        qPrintable(ann->lastWebRequest.address));
    // A refused sign-in leaves bob's record untouched.
    QVERIFY(bob->lastWebRequest.dateTime.isNull());
    QVERIFY(bob->lastWebRequest.address.isEmpty());
}

void tst_XServerSocketThread::tls_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("halfClose");
    QTest::newRow("root") << QByteArray("GET / HTTP/1.0\r\n\r\n") << false;
    QTest::newRow("content file") << QByteArray("GET /content/a.png HTTP/1.0\r\n\r\n") << false;
    QTest::newRow("missing file") << QByteArray("GET /nothing HTTP/1.0\r\n\r\n") << false;
    QTest::newRow("sign-in") << WebTest::postRequest("ann", R"({"password":"secret"})") << false;
    QTest::newRow("wrong password") << WebTest::postRequest("ann", R"({"password":"guess"})") << false;
    // Answered in the GUI thread, well after the peer has closed its side.
    QTest::newRow("sign-in, then half-closed")
        << WebTest::postRequest("ann", R"({"password":"secret"})") << true;
    QTest::newRow("file, then half-closed") << QByteArray("GET /content/a.png HTTP/1.0\r\n\r\n") << true;
}

void tst_XServerSocketThread::tls()
{
    if (!m_tlsReady)
        QSKIP("no openssl program or no TLS back end");
    QFETCH(QByteArray, request);
    QFETCH(bool, halfClose);
    // The same request goes to a plain server and a TLS server, and the TLS answer must match the
    // plain one byte for byte.
    WebTest::Server plain;
    WebTest::Server secure(true);
    const WebTest::Answer expected
        = WebTest::exchange(plain.port(), { request }, false, 0, 5000, QHostAddress(), halfClose);
    const WebTest::Answer answer
        = WebTest::exchange(secure.port(), { request }, true, 0, 5000, QHostAddress(), halfClose);
    // The handshake must settle on TLS 1.2.
    QCOMPARE(answer.protocol, QSsl::TlsV1_2);
    QVERIFY(answer.closed);
    // Keeps two empty answers from passing by matching each other.
    QVERIFY(!expected.bytes.isEmpty());
    QCOMPARE(answer.bytes, expected.bytes);
}

void tst_XServerSocketThread::tlsAsksNoCertificate()
{
    // A browser with certificates installed would show its user a picker.
    if (!m_tlsReady)
        QSKIP("no openssl program or no TLS back end");
    WebTest::Server secure(true);
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    // openssl s_client with -msg prints every handshake message, so the output shows which
    // messages the server sent.
    client.start(QStringLiteral("openssl"),
        { QStringLiteral("s_client"), QStringLiteral("-connect"),
            QStringLiteral("127.0.0.1:%1").arg(secure.port()), QStringLiteral("-tls1_2"),
            QStringLiteral("-msg") });
    QVERIFY(client.waitForStarted());
    client.write("GET / HTTP/1.0\r\n\r\n");
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
    const QByteArray output = client.readAll();
    // ServerHelloDone shows that the server's handshake messages were printed; neither a
    // CertificateRequest nor a list of acceptable CA names may appear among them.
    QVERIFY2(output.contains("ServerHelloDone"), output.constData());
    QVERIFY2(!output.contains("CertificateRequest"), output.constData());
    QVERIFY2(!output.contains("Acceptable client certificate CA names"), output.constData());
}

QTEST_MAIN(tst_XServerSocketThread)
#include "tst_xserversocketthread.moc"
