#include "filesizelimit.h"
#include "freeport.h"
#include "testappfolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QSharedMemory>
#include <QSize>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cerrno>

namespace {
const int DEFAULT_WEB_PORT = 80;
const int WARNING_LEVEL = 2;
const int CRITICAL_LEVEL = 3;
const int MAILBOX_TIMEOUT_MS = 30000;
// The web server comes up with the settings tab, late in the window's build.
const int LISTENING_TIMEOUT_MS = 20000;
const int CONNECT_ATTEMPT_MS = 500;
// A change reaches its file a few seconds after it was made.
const int SAVED_WHILE_RUNNING_TIMEOUT_MS = 20000;
// A file that could not be written is saved within this long of the disk taking it again.
const int SAVED_AFTER_ROOM_RETURNS_MS = 15000;
// Widgets of a panel whose save is killed part-way.
const int KILLED_SAVE_WIDGETS = 300;
const char GROUP_NAME[] = "Boiler room";

bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, port);
}

bool someoneListensOn(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

// Connects the socket once the port listens, retrying within the time-out: a
// program started a moment ago may not listen yet.
bool connectWhenListening(QTcpSocket* socket, quint16 port)
{
    return QTest::qWaitFor(
        [&] {
            socket->abort();
            socket->connectToHost(QHostAddress::LocalHost, port);
            return socket->waitForConnected(CONNECT_ATTEMPT_MS);
        },
        LISTENING_TIMEOUT_MS);
}

// A signed-in request; the whole answer, or nothing when none came.
QByteArray signedInRequest(quint16 port, const QByteArray& user, const QByteArray& body)
{
    QTcpSocket client;
    if (!connectWhenListening(&client, port))
        return QByteArray();
    client.write("POST /" + user + " HTTP/1.0\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body);
    QByteArray answer;
    QDeadlineTimer deadline(LISTENING_TIMEOUT_MS);
    while (client.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        client.waitForReadyRead(100);
        answer += client.readAll();
    }
    return answer + client.readAll();
}

// The value under a "/"-separated member path of a JSON object; invalid when
// some member on the way is missing.
QVariant memberAt(const QByteArray& json, const QString& path)
{
    QJsonValue value = QJsonDocument::fromJson(json).object();
    const QStringList names = path.split(QLatin1Char('/'));
    for (const QString& name : names) {
        if (!value.isObject() || !value.toObject().contains(name))
            return QVariant();
        value = value.toObject().value(name);
    }
    return value.toVariant();
}

// The TCP ports on which the process has listening sockets, from /proc.
QSet<int> listeningPorts(qint64 pid)
{
    const QString procDir = QStringLiteral("/proc/%1").arg(pid);
    QSet<QString> socketInodes;
    const QFileInfoList descriptors = QDir(procDir + QStringLiteral("/fd")).entryInfoList(QDir::System);
    for (const QFileInfo& descriptor : descriptors) {
        const QString target = descriptor.symLinkTarget();
        const int open = target.indexOf(QLatin1String("socket:["));
        if (open >= 0)
            socketInodes.insert(target.mid(open + 8).chopped(1));
    }
    QSet<int> ports;
    for (const char* table : { "/net/tcp", "/net/tcp6" }) {
        QFile file(procDir + QLatin1String(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            const bool listening = fields.size() > 9 && fields.at(3) == "0A";
            if (listening && socketInodes.contains(QString::fromLatin1(fields.at(9))))
                ports.insert(fields.at(1).split(':').last().toInt(nullptr, 16));
        }
    }
    return ports;
}

struct JournalEntry
{
    int level = -1;
    QString text;
};

// What the journal's files hold: `journal`, then the entries added since it
// was written whole, one line each after the record's first line.
QList<JournalEntry> journalEntries(const TestAppFolder& folder)
{
    const QJsonObject object = QJsonDocument::fromJson(folder.readFile(QStringLiteral("journal"))).object();
    QList<QJsonObject> stored;
    for (int i = 0; object.contains(QString::number(i)); ++i)
        stored.append(object.value(QString::number(i)).toObject());
    const QList<QByteArray> lines = folder.readFile(QStringLiteral(".journal.velmora-added")).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            stored.append(QJsonDocument::fromJson(lines.at(i)).object());
    }
    QList<JournalEntry> entries;
    for (const QJsonObject& entry : qAsConst(stored))
        entries.append(
            { entry.value(QStringLiteral("level")).toInt(), entry.value(QStringLiteral("text")).toString() });
    return entries;
}

QStringList textsAtLevel(const TestAppFolder& folder, int level)
{
    QStringList texts;
    const QList<JournalEntry> entries = journalEntries(folder);
    for (const JournalEntry& entry : entries) {
        if (entry.level == level)
            texts.append(entry.text);
    }
    return texts;
}

QStringList criticalTexts(const TestAppFolder& folder)
{
    return textsAtLevel(folder, CRITICAL_LEVEL);
}

// The entries that name both a stored file (by its path) and the copy kept of it (by its name).
QStringList naming(
    const QStringList& texts, const TestAppFolder& folder, const QString& name, const QString& copy)
{
    return texts.filter(folder.filePath(name)).filter(QFileInfo(copy).fileName());
}

// A settings file as the program writes it: web server on, a group.
QByteArray goodSettings(
    quint16 port, const QString& portValue = QString(), const QVariantMap& moreGroups = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("useStyles"), true);
        settings.setValue(QStringLiteral("Journal/maxRow"), 7);
        settings.setValue(QStringLiteral("web_server/enabled"), true);
        settings.setValue(QStringLiteral("web_server/port"),
            portValue.isEmpty() ? QVariant(int(port)) : QVariant(portValue));
        settings.setValue(QStringLiteral("web_server/delay"), 0);
        settings.setValue(QStringLiteral("web_server/secureConnection"), false);
        settings.setValue(QStringLiteral("groups/Boiler room"),
            QVariantMap {
                { "name", "Boiler room" }, { "position", QPoint(20, 20) }, { "size", QSize(360, 200) } });
        for (auto it = moreGroups.cbegin(); it != moreGroups.cend(); ++it)
            settings.setValue(QStringLiteral("groups/") + it.key(), it.value());
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray replaced(QByteArray bytes, const QByteArray& before, const QByteArray& after)
{
    return bytes.replace(before, after);
}

const char OPERATOR_USER[] = R"({"userName": "operator", "password": "demo", "access": {"Boiler room": 2},
    "saveParametersWEB": true, "lastWebRequest": {"address": "", "dateTime": null}})";

// An application folder whose web server listens on the port, with a group
// and a user who may change it.
bool installWithOperator(TestAppFolder& folder, quint16 port)
{
    return folder.install() && folder.writeFile(QStringLiteral("settings.ini"), goodSettings(port))
        && folder.writeFile(QStringLiteral("users"), "{\"1\": " + QByteArray(OPERATOR_USER) + "}");
}

// A widget of the settings' group whose script runs the given body on each click.
bool writeScriptedWidget(const TestAppFolder& folder, const QString& id, const QByteArray& onClick)
{
    const QString script = id + QStringLiteral(".js");
    const QJsonObject widget { { "base", QJsonObject { { "id", id }, { "group", GROUP_NAME } } },
        { "name", id }, { "scriptName", script } };
    return folder.writeFile(QStringLiteral("scripts/") + script,
               "XObj.clicked.connect(function () {\n    " + onClick + "\n});\n")
        && folder.writeFile(QStringLiteral("standart_widgets/") + id + QStringLiteral(".sw"),
            QJsonDocument(widget).toJson());
}

// An exchange that clicks the widgets.
QByteArray clicking(const QStringList& ids)
{
    QJsonObject widgets;
    for (const QString& id : ids)
        widgets.insert(id, QJsonObject { { "clicked", true } });
    return QJsonDocument(QJsonObject { { "password", "demo" }, { "WIDGETS", widgets } })
        .toJson(QJsonDocument::Compact);
}

QStringList journalTexts(const TestAppFolder& folder)
{
    QStringList texts;
    const QList<JournalEntry> entries = journalEntries(folder);
    for (const JournalEntry& entry : entries)
        texts.append(entry.text);
    return texts;
}

// The real program, started and waited for until its window is built: a 1
// put into its mailbox is taken back to 0 only by the window's timer (or by
// the 0 stored once the window is shown).
struct RunningProgram
{
    explicit RunningProgram(TestAppFolder& folder, const QProcessEnvironment& environment = {})
        : process(folder.start(false, environment))
    {
        QDeadlineTimer deadline(MAILBOX_TIMEOUT_MS);
        QSharedMemory mailbox(folder.program() + QStringLiteral("_2"));
        const bool attached
            = QTest::qWaitFor([&] { return process->state() != QProcess::Running || mailbox.attach(); },
                  int(deadline.remainingTime()))
            && mailbox.isAttached();
        if (!attached) {
            diagnosis = "no mailbox: " + mailbox.errorString().toUtf8();
            return;
        }
        reachable = true;
        mailbox.lock();
        *static_cast<qint32*>(mailbox.data()) = 1;
        mailbox.unlock();
        built = QTest::qWaitFor(
                    [&] { return process->state() != QProcess::Running || folder.mailboxValue() == 0; },
                    int(deadline.remainingTime()))
            && folder.mailboxValue() == 0;
        diagnosis = "mailbox " + QByteArray::number(folder.mailboxValue());
    }
    // For the failure message: what the program said when it was not ready.
    QByteArray state() const
    {
        return diagnosis + ", state " + QByteArray::number(process->state()) + ", exit code "
            + QByteArray::number(process->exitCode()) + ": " + process->readAllStandardError();
    }
    std::unique_ptr<QProcess> process;
    // False when this process cannot reach the program's mailbox at all: with
    // System V keys, a leftover segment of another program whose key collides
    // can take the key file with it.
    bool reachable = false;
    bool built = false;
    QByteArray diagnosis;
};

// Checks made while the program runs need its window built.
#define REQUIRE_BUILT(program)                                                                               \
    do {                                                                                                     \
        if (!(program).reachable)                                                                            \
            QSKIP((program).state().constData());                                                            \
        if (!(program).built)                                                                                \
            QFAIL((program).state().constData());                                                            \
    } while (false)

// Undoes chattr +i however the test ends: an immutable file outlives its folder.
struct ImmutableFile
{
    explicit ImmutableFile(const QString& path)
        : path(path)
    {
        set = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), path }) == 0;
    }
    ~ImmutableFile() { release(); }
    // Room returns: the file may be replaced again.
    void release()
    {
        if (set)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), path });
        set = false;
    }
    QString path;
    bool set = false;
};
}

// Damaged, unwritable and half-saved stored files, met by the real program
// in installed application folders.
class tst_MainWindowStoredFiles : public QObject
{
    Q_OBJECT

private slots:
    void damagedSettings_data();
    void damagedSettings();
    void portThatIsNoNumberMeansTheDefault();
    void wrongTypedValuesReadConverted_data();
    void wrongTypedValuesReadConverted();
    void strayGroupEntryCostsOnlyItself_data();
    void strayGroupEntryCostsOnlyItself();
    void byteOrderMarkReadAsWithout();
    void unreadableFileSetAsideAtStart_data();
    void unreadableFileSetAsideAtStart();
    void failedSaveEndsWithFailureStatus();
    void unwritableFileReported_data();
    void unwritableFileReported();
    void browserSettingsSavedBeforeAKill();
    void journalKeptThroughAKill();
    void modeRefusedStillSaves_data();
    void modeRefusedStillSaves();
    void usersReadableByOthersSaidSo();
    void failedSaveTriedAgainWhenRoomReturns();
    void killDuringABigSaveLeavesEveryFileWhole();
    void settingsSavedWithoutTheTemporaryFolder();
    void saveLeftoversRemovedAtStart();
};

void tst_MainWindowStoredFiles::damagedSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<quint16>("port");

    const quint16 port = freeServerPort();
    const QByteArray good = goodSettings(port);
    QByteArray random(2048, '\0');
    QRandomGenerator generator(20);
    for (char& byte : random)
        byte = char(generator.bounded(256));

    QTest::newRow("cut in half") << good.left(good.indexOf("@Variant(") + 30) << false << true << port;
    QTest::newRow("random bytes") << random << false << true << port;
    QTest::newRow("zero-filled") << QByteArray(good.size(), '\0') << false << true << port;
    QTest::newRow("section without closing bracket")
        << replaced(good, "[web_server]", "[web_server") << false << true << port;
    QTest::newRow("line without equals sign")
        << replaced(good, "secureConnection=false", "secureConnection false") << false << true << port;
    QTest::newRow("stray quote swallowing the next key")
        << replaced(good, "delay=0\n", "delay=0\"\n") << false << true << port;
    QTest::newRow("folder in its place") << QByteArray() << true << true << port;
    QTest::newRow("emptied: nothing to keep") << QByteArray() << false << false << port;
}

void tst_MainWindowStoredFiles::damagedSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asFolder);
    QFETCH(bool, kept);
    QFETCH(quint16, port);
    TestAppFolder folder;
    QVERIFY(folder.install());
    const QString settingsPath = folder.filePath(QStringLiteral("settings.ini"));
    if (asFolder)
        QVERIFY(folder.writeFile(QStringLiteral("settings.ini/notes"), "kept inside"));
    else
        QVERIFY(folder.writeFile(QStringLiteral("settings.ini"), content));

    {
        RunningProgram program(folder);
        // What the program left at exit is checked below in any case.
        if (program.reachable) {
            if (!program.built)
                QFAIL(program.state().constData());
            QVERIFY2(!someoneListensOn(port), "the web server of the damaged file runs");
        }
        QVERIFY(TestAppFolder::terminate(program.process.get()));
    }

    const QString keptPath = settingsPath + QStringLiteral(".unreadable");
    QCOMPARE(QFileInfo::exists(keptPath), kept);
    if (asFolder)
        QCOMPARE(folder.readFile(QStringLiteral("settings.ini.unreadable/notes")), QByteArray("kept inside"));
    else if (kept)
        QCOMPARE(folder.readFile(QStringLiteral("settings.ini.unreadable")), content);

    // Started on the defaults: nothing of the damaged file came back with the save at exit.
    QVERIFY(QFileInfo(settingsPath).isFile());
    QSettings saved(settingsPath, QSettings::IniFormat);
    QCOMPARE(saved.status(), QSettings::NoError);
    QVERIFY(saved.contains(QStringLiteral("window/geometry")));
    QVERIFY(!saved.contains(QStringLiteral("groups/Boiler room")));
    QVERIFY(!saved.contains(QStringLiteral("web_server/port")));

    const QStringList critical = criticalTexts(folder);
    if (kept) {
        QCOMPARE(critical.size(), 1);
        QVERIFY2(critical.first().contains(QLatin1String("settings.ini.unreadable")),
            qPrintable(critical.first()));
    } else {
        QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
    }
}

void tst_MainWindowStoredFiles::portThatIsNoNumberMeansTheDefault()
{
    TestAppFolder folder;
    QVERIFY(folder.install());
    QVERIFY(folder.writeFile(QStringLiteral("settings.ini"), goodSettings(0, QStringLiteral("abc"))));

    RunningProgram program(folder);
    REQUIRE_BUILT(program);
    // The server listens once the window is built: on the default port unless
    // something else holds it, and never on one that the system picked.
    const QSet<int> ports = listeningPorts(program.process->processId());
    if (ports.isEmpty())
        QVERIFY2(!portIsFree(DEFAULT_WEB_PORT), "the default port was free, yet nothing listens");
    else
        QCOMPARE(ports, QSet<int> { DEFAULT_WEB_PORT });
    QVERIFY(TestAppFolder::terminate(program.process.get()));

    // Well formed: the file stays, the value in it too.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("settings.ini.unreadable"))));
    QCOMPARE(QSettings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
                 .value(QStringLiteral("web_server/port"))
                 .toString(),
        QStringLiteral("abc"));
}

void tst_MainWindowStoredFiles::wrongTypedValuesReadConverted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // Members of the file written at exit, by "/"-separated path, and what they hold.
    QTest::addColumn<QVariantMap>("saved");

    const QByteArray operatorUser = OPERATOR_USER;
    QTest::newRow("user whose phone is a number")
        << "users"
        << "{\"1\": " + operatorUser + R"(, "2": {"userName": "second", "password": "x", "phone": 123}})"
        << QVariantMap { { "1/userName", "operator" }, { "2/userName", "second" }, { "2/phone", "123" } };
    QTest::newRow("user that is a text")
        << "users"
        << "{\"1\": " + operatorUser + R"(, "2": "second"})"
        << QVariantMap { { "1/password", "demo" }, { "2/userName", "" }, { "2/password", "" } };
    QTest::newRow("user rights that are a list")
        << "users" << QByteArray(R"({"1": {"userName": "operator", "access": ["Boiler room"]}})")
        << QVariantMap { { "1/userName", "operator" }, { "1/access", QVariantMap() } };
    QTest::newRow("widget whose base is no object")
        << "standart_widgets/pump.sw" << QByteArray(R"({"base": "pump", "name": "Pump"})")
        << QVariantMap { { "name", "Pump" }, { "base/id", "pump" } };
    QTest::newRow("widget whose component is a text")
        << "standart_widgets/pump.sw"
        << QByteArray(R"({"base": {"id": "pump"}, "name": "Pump", "components": {"0": "label"}})")
        << QVariantMap { { "name", "Pump" }, { "components/0/name", "" } };
    QTest::newRow("widget whose position is a text")
        << "standart_widgets/pump.sw"
        << QByteArray(R"({"base": {"id": "pump", "position": "10 20"}, "name": "Pump"})")
        << QVariantMap { { "name", "Pump" }, { "base/position", QVariantList { "0", "0" } } };
    QTest::newRow("module settings that are a text")
        << "modules/pump.xmodule" << QByteArray(R"({"libName": "none", "libSettings": "fast"})")
        << QVariantMap { { "libName", "none" }, { "libSettings", QVariantMap() } };
    QTest::newRow("journal entry that is a text")
        << "journal"
        << QByteArray(
               R"({"0": "earlier", "1": {"datetime": "2026-01-01T08:00:00", "level": 1, "sourse": "", "text": "later"}})")
        << QVariantMap { { "0/text", "" }, { "1/text", "later" } };
    QTest::newRow("journal level that is a text")
        << "journal"
        << QByteArray(
               R"({"0": {"datetime": "2026-01-01T08:00:00", "level": "high", "sourse": "", "text": "earlier"}})")
        << QVariantMap { { "0/text", "earlier" }, { "0/level", 0 } };
    QTest::newRow("journal date-time that is no date-time")
        << "journal"
        << QByteArray(R"({"0": {"datetime": "yesterday", "level": 1, "sourse": "", "text": "earlier"}})")
        << QVariantMap { { "0/text", "earlier" }, { "0/level", 1 } };
    QTest::newRow("user numbered with a leading zero")
        << "users"
        << "{\"1\": " + operatorUser + R"(, "01": {"userName": "second", "password": "x"}})"
        << QVariantMap { { "1/userName", "operator" } };
    QTest::newRow("user named by no number")
        << "users"
        << "{\"1\": " + operatorUser + R"(, "x": {"userName": "second", "password": "x"}})"
        << QVariantMap { { "1/userName", "operator" } };
    QTest::newRow("user right beyond any number")
        << "users"
        << QByteArray(
               R"({"1": {"userName": "operator", "password": "demo", "access": {"Boiler room": 1e20}}})")
        << QVariantMap { { "1/userName", "operator" } };
    // Only the last of a member given twice is read: the next save would lose the other.
    QTest::newRow("user given twice")
        << "users"
        << "{\"1\": " + operatorUser + R"(, "1": {"userName": "second", "password": "x"}})"
        << QVariantMap { { "1/userName", "second" } };
    QTest::newRow("widget name given twice")
        << "standart_widgets/pump.sw" << QByteArray(R"({"base": {"id": "pump"}, "name": "Pump", "name": "Valve"})")
        << QVariantMap { { "name", "Valve" } };
    QTest::newRow("widget layout beyond any number")
        << "standart_widgets/pump.sw"
        << QByteArray(R"({"base": {"id": "pump"}, "name": "Pump", "layout": 1e300})")
        << QVariantMap { { "name", "Pump" } };
}

// A value of the wrong type costs neither the file nor the rest of it: the
// file is read converted, and what it was stays beside it.
void tst_MainWindowStoredFiles::wrongTypedValuesReadConverted()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QVariantMap, saved);
    TestAppFolder folder;
    QVERIFY(folder.install());
    QVERIFY(folder.writeFile(name, content));

    {
        RunningProgram program(folder);
        REQUIRE_BUILT(program);
        QVERIFY(TestAppFolder::terminate(program.process.get()));
    }

    const QString copy = name + QStringLiteral(".original");
    QCOMPARE(folder.readFile(copy), content);
    QVERIFY(!QFileInfo::exists(folder.filePath(name + QStringLiteral(".unreadable"))));
    const QByteArray written = folder.readFile(name);
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        QVERIFY2(memberAt(written, it.key()) == it.value(),
            qPrintable(it.key() + QStringLiteral(" in ") + written));
    const QStringList warnings = textsAtLevel(folder, WARNING_LEVEL);
    QVERIFY2(naming(warnings, folder, name, copy).size() == 1, qPrintable(warnings.join(QLatin1Char('\n'))));
}

void tst_MainWindowStoredFiles::strayGroupEntryCostsOnlyItself_data()
{
    QTest::addColumn<QByteArray>("content");
    // The entry left out, as the warning names it.
    QTest::addColumn<QString>("stray");
    QTest::addColumn<quint16>("port");

    const quint16 port = freeServerPort();
    const QByteArray good = goodSettings(port);
    const QVariantMap otherPlace { { "name", "Boiler room" }, { "position", QPoint(300, 300) } };
    // The same group under the key QSettings writes ("Boiler%20room") and
    // spelt plainly: both read as one key, of which QSettings keeps one.
    QByteArray plainLine = goodSettings(port, QString(), { { "Other", otherPlace } });
    plainLine = plainLine.mid(plainLine.indexOf("Other="));
    plainLine = "Boiler room=" + plainLine.mid(6, plainLine.indexOf('\n') - 5);

    QTest::newRow("plain text") << replaced(good, "[groups]\n", "[groups]\nStray=plain text\n") << "Stray"
                                << port;
    QTest::newRow("an empty map") << goodSettings(port, QString(), { { "Stray", QVariantMap() } }) << "Stray"
                                  << port;
    QTest::newRow("a map without a name")
        << goodSettings(port, QString(), { { "Stray", QVariantMap { { "position", QPoint(5, 5) } } } })
        << "Stray" << port;
    QTest::newRow("two entries naming one group")
        << goodSettings(port, QString(), { { "Boiler room 2", otherPlace } }) << "Boiler room 2" << port;
    QTest::newRow("one group spelt two ways")
        << replaced(good, "[groups]\n", "[groups]\n" + plainLine) << "Boiler room" << port;
}

// An entry under [groups] that gives no group of its own (no group at all, a
// group without a name, one that another entry gives too) is left out, and
// the file as it was is kept: the groups that are saved lose nothing silently.
void tst_MainWindowStoredFiles::strayGroupEntryCostsOnlyItself()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, stray);
    QFETCH(quint16, port);
    TestAppFolder folder;
    QVERIFY(folder.install());
    QVERIFY(folder.writeFile(QStringLiteral("settings.ini"), content));

    QByteArray errors;
    {
        RunningProgram program(folder);
        REQUIRE_BUILT(program);
        QTcpSocket client;
        QVERIFY2(connectWhenListening(&client, port), "the web server of the file does not listen");
        QVERIFY(TestAppFolder::terminate(program.process.get()));
        errors = program.process->readAllStandardError();
    }

    QCOMPARE(folder.readFile(QStringLiteral("settings.ini.original")), content);
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("settings.ini.unreadable"))));
    QSettings saved(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QVariantMap group = saved.value(QStringLiteral("groups/Boiler room")).toMap();
    QCOMPARE(group.value(QStringLiteral("name")).toString(), QStringLiteral("Boiler room"));
    QCOMPARE(group.value(QStringLiteral("position")).toPoint(), QPoint(20, 20));
    saved.beginGroup(QStringLiteral("groups"));
    QCOMPARE(saved.childKeys(), QStringList { QStringLiteral("Boiler room") });
    saved.endGroup();
    QCOMPARE(saved.value(QStringLiteral("web_server/port")).toInt(), int(port));
    const QStringList warnings = textsAtLevel(folder, WARNING_LEVEL);
    QVERIFY2(naming(warnings, folder, QStringLiteral("settings.ini"), QStringLiteral("settings.ini.original"))
                 .filter(stray)
                 .size()
            == 1,
        qPrintable(warnings.join(QLatin1Char('\n'))));
    QVERIFY2(!errors.contains("Empty key"), errors.constData());
}

// Several editors begin a file they save with a UTF-8 byte-order mark.
void tst_MainWindowStoredFiles::byteOrderMarkReadAsWithout()
{
    const quint16 port = freeServerPort();
    TestAppFolder folder;
    QVERIFY(folder.install());
    QVERIFY(folder.writeFile(QStringLiteral("settings.ini"), "\xEF\xBB\xBF" + goodSettings(port)));

    {
        RunningProgram program(folder);
        REQUIRE_BUILT(program);
        QTcpSocket client;
        QVERIFY2(connectWhenListening(&client, port), "the web server of the file does not listen");
        QVERIFY(TestAppFolder::terminate(program.process.get()));
    }

    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("settings.ini.unreadable"))));
    QSettings saved(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QCOMPARE(
        saved.value(QStringLiteral("groups/Boiler room")).toMap().value(QStringLiteral("position")).toPoint(),
        QPoint(20, 20));
    QCOMPARE(saved.value(QStringLiteral("web_server/port")).toInt(), int(port));
    QCOMPARE(criticalTexts(folder), QStringList());
}

void tst_MainWindowStoredFiles::unreadableFileSetAsideAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // Empty: the file stays where it is, for the operator to mend.
    QTest::addColumn<QString>("kept");
    const QByteArray users = "{\"1\": " + QByteArray(OPERATOR_USER) + "}";
    QTest::newRow("users cut in half") << "users" << users.left(users.size() / 2) << "users.unreadable";
    QTest::newRow("journal cut short")
        << "journal" << QByteArray(R"({"0": {"datetime": "2026-01-01T08:00)") << "journal.unreadable";
    QTest::newRow("module file that is no JSON")
        << "modules/pump.xmodule" << QByteArray("libName: none") << "modules/pump.xmodule.unreadable";
    QTest::newRow("widget file that is no JSON")
        << "standart_widgets/pump.sw" << QByteArray(R"({"base": {)") << QString();
}

// The operator learns in the program itself of a file it could not read.
void tst_MainWindowStoredFiles::unreadableFileSetAsideAtStart()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, kept);
    TestAppFolder folder;
    QVERIFY(folder.install());
    QVERIFY(folder.writeFile(name, content));

    {
        RunningProgram program(folder);
        REQUIRE_BUILT(program);
        QVERIFY(TestAppFolder::terminate(program.process.get()));
    }

    QCOMPARE(folder.readFile(kept.isEmpty() ? name : kept), content);
    const QStringList critical = criticalTexts(folder);
    const QStringList entries
        = kept.isEmpty() ? critical.filter(folder.filePath(name)) : naming(critical, folder, name, kept);
    QVERIFY2(entries.size() == 1, qPrintable(critical.join(QLatin1Char('\n'))));
}

void tst_MainWindowStoredFiles::failedSaveEndsWithFailureStatus()
{
    TestAppFolder folder;
    QVERIFY(folder.install());
    QVERIFY(folder.writeFile(QStringLiteral("journal"),
        R"({"0": {"datetime": "2026-01-01T08:00:00", "level": 1, "sourse": "", "text": "earlier"}})"));
    // The window's placement is added at exit: the settings always have more to say then.
    QVERIFY(folder.writeFile(QStringLiteral("settings.ini"), goodSettings(freeServerPort())));
    const QStringList names { QStringLiteral("journal"), QStringLiteral("settings.ini") };
    QMap<QString, QByteArray> before;
    for (const QString& name : names)
        before.insert(name, folder.readFile(name));

    std::unique_ptr<RunningProgram> program;
    {
        // Inherited by the program: every write stops part-way, as on a nearly
        // full disk. Room enough for the small files a save makes on its way
        // (QSettings' lock file), not for the stored files themselves.
        const FileSizeLimit noRoom(before.value(QStringLiteral("settings.ini")).size() / 2);
        program = std::make_unique<RunningProgram>(folder);
    }
    REQUIRE_BUILT(*program);
    QProcess* process = program->process.get();
    QVERIFY(!TestAppFolder::terminate(process));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QVERIFY(process->exitCode() != 0);
    const QStringList stderrLines
        = QString::fromLocal8Bit(process->readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString& name : names) {
        QCOMPARE(folder.readFile(name), before.value(name));
        // Named, with the reason as the system gave it after the name.
        const QStringList reported = stderrLines.filter(folder.filePath(name));
        QVERIFY2(reported.size() == 1, qPrintable(stderrLines.join(QLatin1Char('\n'))));
        QVERIFY2(reported.first().section(folder.filePath(name), 1).size() > 2, qPrintable(reported.first()));
    }
}

void tst_MainWindowStoredFiles::unwritableFileReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("savedBeforeJournal");
    QTest::newRow("users") << "users" << QByteArray() << true;
    QTest::newRow("widget file") << "standart_widgets/pump.sw" << QByteArray("{}") << true;
    QTest::newRow("settings") << "settings.ini" << QByteArray() << true;
    QTest::newRow("journal") << "journal" << QByteArray() << false;
    QTest::newRow("module file") << "modules/pump.xmodule" << QByteArray(R"({"libName": "none"})") << false;
}

void tst_MainWindowStoredFiles::unwritableFileReported()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, savedBeforeJournal);
    TestAppFolder folder;
    const quint16 port = freeServerPort();
    QVERIFY(installWithOperator(folder, port));
    QVERIFY(folder.writeFile(QStringLiteral("journal"),
        R"({"0": {"dateTime": "2026-01-01T08:00:00", "level": 1, "sourse": "", "text": "earlier"}})"));
    if (!content.isEmpty())
        QVERIFY(folder.writeFile(name, content));
    const QString path = folder.filePath(name);
    const QByteArray before = folder.readFile(name);
    // Permissions do not stop root: an immutable file cannot be replaced by anybody.
    ImmutableFile immutable(path);
    if (!immutable.set)
        QSKIP("chattr +i is not available on this file system");

    RunningProgram program(folder);
    REQUIRE_BUILT(program);
    // A sign-in changes the user's last web request, so there is something to lose.
    const QByteArray answer = signedInRequest(port, "operator", R"({"password":"demo"})");
    QVERIFY2(answer.startsWith("HTTP/1.0 200"), answer.constData());
    // A supervisor learns from the status that something was not saved.
    QVERIFY(!TestAppFolder::terminate(program.process.get()));
    QCOMPARE(program.process->exitStatus(), QProcess::NormalExit);
    QVERIFY(program.process->exitCode() != 0);

    QCOMPARE(folder.readFile(name), before);
    const QString stderrText = QString::fromLocal8Bit(program.process->readAllStandardError());
    const QStringList reported = stderrText.split(QLatin1Char('\n')).filter(path);
    QCOMPARE(reported.size(), 1);
    // The reason as the system gave it follows the file's name.
    QVERIFY2(reported.first().section(path, 1).size() > 2, qPrintable(reported.first()));
    // Files saved after the journal have their entry only in the running program.
    if (savedBeforeJournal)
        QCOMPARE(criticalTexts(folder), reported);
}

// What a browser stores for its user is in the file seconds later, while the
// program runs: a kill after that costs nothing.
void tst_MainWindowStoredFiles::browserSettingsSavedBeforeAKill()
{
    TestAppFolder folder;
    const quint16 port = freeServerPort();
    QVERIFY(installWithOperator(folder, port));

    RunningProgram program(folder);
    REQUIRE_BUILT(program);
    const QByteArray answer = signedInRequest(
        port, "operator", R"({"password":"demo","USERS_DATA":{"settings":{"zoom":"large"}}})");
    QVERIFY2(answer.startsWith("HTTP/1.0 200"), answer.constData());
    const auto stored = [&] {
        return memberAt(folder.readFile(QStringLiteral("users")), QStringLiteral("1/settings/zoom"));
    };
    QTRY_COMPARE_WITH_TIMEOUT(stored(), QVariant(QStringLiteral("large")), SAVED_WHILE_RUNNING_TIMEOUT_MS);
    QCOMPARE(program.process->state(), QProcess::Running);
    program.process->kill();
    QVERIFY(program.process->waitForFinished());
    QCOMPARE(stored(), QVariant(QStringLiteral("large")));
    QCOMPARE(memberAt(folder.readFile(QStringLiteral("users")), QStringLiteral("1/password")),
        QVariant(QStringLiteral("demo")));
}

// The journal is saved as it fills, as the other files are: a run that ends
// in a kill keeps its entries, and the next start and exit put them in
// `journal`, each once.
void tst_MainWindowStoredFiles::journalKeptThroughAKill()
{
    TestAppFolder folder;
    const quint16 port = freeServerPort();
    QVERIFY(installWithOperator(folder, port));
    QVERIFY(writeScriptedWidget(folder, QStringLiteral("logger"), "XObj.journalAdd(\"clicked in the browser\", 1);"));
    const QByteArray entry = "clicked in the browser";
    const auto stored = [&] {
        return folder.readFile(QStringLiteral("journal")) + folder.readFile(QStringLiteral(".journal.velmora-added"));
    };

    {
        RunningProgram program(folder);
        REQUIRE_BUILT(program);
        const QByteArray answer = signedInRequest(port, "operator", clicking({ QStringLiteral("logger") }));
        QVERIFY2(answer.startsWith("HTTP/1.0 200"), answer.constData());
        QTRY_VERIFY_WITH_TIMEOUT(stored().contains(entry), SAVED_WHILE_RUNNING_TIMEOUT_MS);
        QCOMPARE(program.process->state(), QProcess::Running);
        program.process->kill();
        QVERIFY(program.process->waitForFinished());
    }

    RunningProgram again(folder);
    REQUIRE_BUILT(again);
    QVERIFY(TestAppFolder::terminate(again.process.get()));
    const QStringList texts = journalTexts(folder);
    QVERIFY2(texts.count(QStringLiteral("Program started")) == 2, qPrintable(texts.join(QLatin1Char('\n'))));
    QVERIFY2(texts.count(QString::fromUtf8(entry)) == 1, qPrintable(texts.join(QLatin1Char('\n'))));
}

void tst_MainWindowStoredFiles::modeRefusedStillSaves_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("not permitted, as on a mount that denies mode changes") << int(EPERM);
    QTest::newRow("not implemented, as FAT through FUSE") << int(ENOSYS);
    QTest::newRow("not supported") << int(EOPNOTSUPP);
}

// A folder whose file system refuses every mode change still saves; the
// operator learns once which file did not get its mode.
void tst_MainWindowStoredFiles::modeRefusedStillSaves()
{
    QFETCH(int, error);
    TestAppFolder folder;
    const quint16 port = freeServerPort();
    QVERIFY(installWithOperator(folder, port));
    const QString settingsPath = folder.filePath(QStringLiteral("settings.ini"));
    QCOMPARE(QFile::permissions(settingsPath) & QFileDevice::ReadOther, QFileDevice::ReadOther);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(REFUSE_MODE_CHANGE_LIBRARY));
    environment.insert(QStringLiteral("REFUSED_MODE_CHANGE_ERRNO"), QString::number(error));

    RunningProgram program(folder, environment);
    REQUIRE_BUILT(program);
    const QByteArray answer = signedInRequest(
        port, "operator", R"({"password":"demo","USERS_DATA":{"settings":{"zoom":"large"}}})");
    QVERIFY2(answer.startsWith("HTTP/1.0 200"), answer.constData());
    QVERIFY2(TestAppFolder::terminate(program.process.get()), program.process->readAllStandardError().constData());

    QCOMPARE(memberAt(folder.readFile(QStringLiteral("users")), QStringLiteral("1/settings/zoom")),
        QVariant(QStringLiteral("large")));
    // Made with the owner's rights alone from the start, it needed no change.
    QCOMPARE(QFile::permissions(folder.filePath(QStringLiteral("users")))
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());
    QVERIFY(QSettings(settingsPath, QSettings::IniFormat).contains(QStringLiteral("window/geometry")));
    const QStringList warnings = textsAtLevel(folder, WARNING_LEVEL).filter(settingsPath);
    QVERIFY2(warnings.size() == 1 && warnings.first().contains(QStringLiteral("0644")),
        qPrintable(textsAtLevel(folder, WARNING_LEVEL).join(QLatin1Char('\n'))));
}

// A users file that others may read, on a file system that will not make it
// the owner's alone: the operator learns what that means.
void tst_MainWindowStoredFiles::usersReadableByOthersSaidSo()
{
    TestAppFolder folder;
    QVERIFY(installWithOperator(folder, freeServerPort()));
    {
        // Written as the program writes it, so that the next exit has nothing to change in it.
        RunningProgram program(folder);
        REQUIRE_BUILT(program);
        QVERIFY(TestAppFolder::terminate(program.process.get()));
    }
    const QString usersPath = folder.filePath(QStringLiteral("users"));
    QVERIFY(QFile::setPermissions(usersPath, QFile::permissions(usersPath) | QFileDevice::ReadOther));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(REFUSE_MODE_CHANGE_LIBRARY));

    RunningProgram program(folder, environment);
    REQUIRE_BUILT(program);
    QVERIFY2(TestAppFolder::terminate(program.process.get()), program.process->readAllStandardError().constData());
    const QStringList warnings = textsAtLevel(folder, WARNING_LEVEL).filter(usersPath);
    QVERIFY2(warnings.size() == 1 && warnings.first().contains(QStringLiteral("0600"))
            && warnings.first().contains(QStringLiteral("passwords")),
        qPrintable(textsAtLevel(folder, WARNING_LEVEL).join(QLatin1Char('\n'))));
}

// A save that failed is tried again by itself: room made on the disk is used
// without another change, and what was not saved is no longer a failure at exit.
void tst_MainWindowStoredFiles::failedSaveTriedAgainWhenRoomReturns()
{
    TestAppFolder folder;
    const quint16 port = freeServerPort();
    QVERIFY(installWithOperator(folder, port));
    const QString usersPath = folder.filePath(QStringLiteral("users"));
    ImmutableFile immutable(usersPath);
    if (!immutable.set)
        QSKIP("chattr +i is not available on this file system");

    RunningProgram program(folder);
    REQUIRE_BUILT(program);
    const QByteArray answer = signedInRequest(
        port, "operator", R"({"password":"demo","USERS_DATA":{"settings":{"zoom":"large"}}})");
    QVERIFY2(answer.startsWith("HTTP/1.0 200"), answer.constData());
    // The failure is in the journal, which is saved while the program runs.
    QTRY_VERIFY_WITH_TIMEOUT(!criticalTexts(folder).filter(usersPath).isEmpty(), SAVED_WHILE_RUNNING_TIMEOUT_MS);
    const auto stored = [&] {
        return memberAt(folder.readFile(QStringLiteral("users")), QStringLiteral("1/settings/zoom"));
    };
    QCOMPARE(stored(), QVariant());

    immutable.release();
    QTRY_COMPARE_WITH_TIMEOUT(stored(), QVariant(QStringLiteral("large")), SAVED_AFTER_ROOM_RETURNS_MS);
    QVERIFY(TestAppFolder::terminate(program.process.get()));
    QCOMPARE(criticalTexts(folder).filter(usersPath).size(), 1);
    QVERIFY(!program.process->readAllStandardError().contains(usersPath.toLocal8Bit()));
}

// Hundreds of files changed at once and saved while the program runs: a kill
// in the middle of it leaves each of them old or new, whole, and the next
// start removes whatever the kill left of the save.
void tst_MainWindowStoredFiles::killDuringABigSaveLeavesEveryFileWhole()
{
    TestAppFolder folder;
    const quint16 port = freeServerPort();
    QVERIFY(installWithOperator(folder, port));
    QStringList ids;
    for (int i = 0; i < KILLED_SAVE_WIDGETS; ++i) {
        ids.append(QStringLiteral("w%1").arg(i));
        QVERIFY(writeScriptedWidget(folder, ids.last(), "XObj.setScriptParameter(\"presses\", 1);"));
    }
    const auto presses = [&](const QString& id, bool* whole) {
        const QByteArray bytes = folder.readFile(QStringLiteral("standart_widgets/") + id + QStringLiteral(".sw"));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        *whole = error.error == QJsonParseError::NoError && document.isObject()
            && document.object().value(QStringLiteral("base")).toObject().value(QStringLiteral("id")) == id;
        return document.object().value(QStringLiteral("scriptParameters")).toObject().value(QStringLiteral("presses"));
    };

    {
        RunningProgram program(folder);
        REQUIRE_BUILT(program);
        const QByteArray answer = signedInRequest(port, "operator", clicking(ids));
        QVERIFY2(answer.startsWith("HTTP/1.0 200"), answer.constData());
        // Killed once the save, which goes in name order, is half done.
        QStringList inOrder = ids;
        std::sort(inOrder.begin(), inOrder.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QDeadlineTimer deadline(SAVED_WHILE_RUNNING_TIMEOUT_MS);
        bool whole = false;
        while (presses(inOrder.at(inOrder.size() / 2), &whole).isUndefined() && !deadline.hasExpired())
            QThread::usleep(200);
        program.process->kill();
        QVERIFY(program.process->waitForFinished());
        QVERIFY(!deadline.hasExpired());
    }
    int saved = 0;
    for (const QString& id : qAsConst(ids)) {
        bool whole = false;
        const QJsonValue value = presses(id, &whole);
        QVERIFY2(whole, qPrintable(id));
        QVERIFY2(value.isUndefined() || value == QJsonValue(1), qPrintable(id));
        saved += value.isUndefined() ? 0 : 1;
    }
    qDebug("%d of %d files were saved at the kill", saved, KILLED_SAVE_WIDGETS);

    RunningProgram again(folder);
    REQUIRE_BUILT(again);
    QVERIFY(TestAppFolder::terminate(again.process.get()));
    const QStringList left = QDir(folder.filePath(QStringLiteral("standart_widgets")))
                                 .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                                 .filter(QRegularExpression(QStringLiteral("^\\.")));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

// The settings need no room but that of the program's own folder: with the
// system's temporary folder unusable they are saved all the same.
void tst_MainWindowStoredFiles::settingsSavedWithoutTheTemporaryFolder()
{
    TestAppFolder folder;
    QVERIFY(folder.install());
    const quint16 port = freeServerPort();
    QVERIFY(folder.writeFile(QStringLiteral("settings.ini"), goodSettings(port)));
    // Nothing can be made there, by root either, as on a full disk. The single-instance
    // mailbox lives there too: the web server tells that the window is built.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/proc"));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(folder.path());
    process->start(folder.program(), QStringList());
    QTcpSocket client;
    QVERIFY2(connectWhenListening(&client, port), process->readAllStandardError().constData());
    QVERIFY2(TestAppFolder::terminate(process.get()), process->readAllStandardError().constData());
    const QSettings saved(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QVERIFY(saved.contains(QStringLiteral("window/geometry")));
    QCOMPARE(saved.value(QStringLiteral("groups/Boiler room")).toMap().value(QStringLiteral("name")).toString(),
        QStringLiteral("Boiler room"));
}

// Only what the program itself made is removed at start; whatever the
// operator named stays, however much it looks like a temporary.
void tst_MainWindowStoredFiles::saveLeftoversRemovedAtStart()
{
    TestAppFolder folder;
    QVERIFY(folder.install());
    const QStringList temporaries { ".users.velmora-save-hhGQbK", ".journal.velmora-save-AbCdEf",
        "standart_widgets/.pump.sw.velmora-save-XyZabc", "modules/.boiler.xmodule.velmora-save-PqRsTu" };
    const QString settingsScratch = QStringLiteral(".settings.ini.velmora-save-QwErTy");
    const QStringList operatorFiles { "users.Backup", "settings.ini.OldOne", "journal.Before",
        "standart_widgets/counter.sw.MyCopy", "users.backup", "users.hhGQbK", "users.hhGQbK.txt",
        "notes.hhGQbK", "pump.sw.XyZabc", "standart_widgets/users.hhGQbK", "modules/boiler.xmodule.PqRsTu" };
    for (const QString& name : temporaries + operatorFiles)
        QVERIFY(folder.writeFile(name, "{\n    \"1\": {"));
    QVERIFY(folder.writeFile(settingsScratch + QStringLiteral("/settings.ini"), "[General]\n"));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("journal.AbCdEg"))));

    // Removed at start; the saves at exit leave no temporaries behind.
    RunningProgram program(folder);
    QVERIFY(TestAppFolder::terminate(program.process.get()));
    for (const QString& name : temporaries + QStringList { settingsScratch })
        QVERIFY2(!QFileInfo::exists(folder.filePath(name)), qPrintable(name));
    for (const QString& name : operatorFiles)
        QCOMPARE(folder.readFile(name), QByteArray("{\n    \"1\": {"));
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("journal.AbCdEg"))).isDir());
    const QStringList hidden = QDir(folder.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                                   .filter(QRegularExpression(QStringLiteral("^\\.")));
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(' '))));
}

QTEST_MAIN(tst_MainWindowStoredFiles)
#include "tst_mainwindowstoredfiles.moc"
