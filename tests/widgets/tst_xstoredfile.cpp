/*
 * Exercises a stored-file helper from outside: whether it takes INI text for readable or damaged,
 * how it moves damaged files aside under numbered names, which hidden save leftovers it clears,
 * and how its JSON and INI writes behave. A write is judged by the file's bytes and by its inode.
 * A save that puts a new file in place changes the inode; a skipped save keeps it. Failures reach
 * the tests through the helper's static failure handler, set by FailureLog for its lifetime.
 * Writes over a size are made to fail by a FileSizeLimit held in an inner scope, and each test
 * writes again after that scope to see the helper recover.
 */
#include "filesizelimit.h"
#include "xstoredfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// A save puts a new file in place of the old one; a file left alone keeps its inode.
quint64 inode(const QString& path)
{
    // Zero-initialised so no stale field is read; a failed stat yields 0, which
    // unchangedContentNotRewritten refuses to take as a real inode.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

// Writes the bytes as another program would, past the helper under test.
bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Succeeds only if every byte went out, so a short write counts as failure; opening WriteOnly
    // truncates an existing file in place, so its inode stays the same.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An empty array also stands for a file that could not be opened, so a missing copy compares equal
// to QByteArray().
QByteArray readRaw(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Notes every failure told while it lives.
struct FailureLog
{
    FailureLog()
    {
        // The handler captures this, so it must be cleared before the object dies, which the
        // destructor does.
        XStoredFile::setFailureHandler([this](const QString& path, const QString& reason) {
            paths << path;
            reasons << reason;
        });
    }
    ~FailureLog() { XStoredFile::setFailureHandler(nullptr); }
    QStringList paths;
    QStringList reasons;
};

bool hasNumberMember(const QVariantMap& map)
{
    // The type rule handed to readJsonObject: a map is well typed only when "n" holds text, so
    // {"n": 5} reads as Converted and {"n": "5"} as WellTyped.
    return map.value(QStringLiteral("n")).userType() == QMetaType::QString;
}
}

// The stored-file helper's judgement of INI files and of save leftovers.
class tst_XStoredFile : public QObject
{
    Q_OBJECT

private slots:
    void iniWrittenByQSettingsIsReadable_data();
    void iniWrittenByQSettingsIsReadable();
    void handWrittenIni_data();
    void handWrittenIni();
    void unreadableIniKeptAsNumberedCopies();
    void saveLeftovers_data();
    void saveLeftovers();
    void failedWriteIsReported();
    void unchangedContentNotRewritten_data();
    void unchangedContentNotRewritten();
    void contentKnownSinceReading_data();
    void contentKnownSinceReading();
    void wrongTypedFileCopiedOnce();
    void memberGivenTwice_data();
    void memberGivenTwice();
    void originalNotReplacedBeforeItsCopy();
    void writeStoppedPartWayLeavesTheOldFile();
    void iniWrittenAsQSettingsWritesIt_data();
    void iniWrittenAsQSettingsWritesIt();
    void iniStoppedPartWayLeavesTheOldFile();
};

// Also the data of iniWrittenAsQSettingsWritesIt; each row is a value whose INI form is not plain
// text: quotes, backslashes, line breaks, a leading @, commas, blank edges, raw bytes, nested
// lists and maps, a rectangle, empty and non-Latin text.
void tst_XStoredFile::iniWrittenByQSettingsIsReadable_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text with quote, backslash and semicolon") << QVariant(QStringLiteral("a \"b\" \\ c; d"));
    QTest::newRow("text with line breaks") << QVariant(QStringLiteral("line 1\nline 2\r\n"));
    QTest::newRow("text starting with @") << QVariant(QStringLiteral("@ByteArray(not bytes"));
    QTest::newRow("text with comma and equals") << QVariant(QStringLiteral("x=1, y=2"));
    QTest::newRow("blank-edged text") << QVariant(QStringLiteral("  padded  "));
    // All 256 byte values, 0 through 255, including zero and bytes that are not valid UTF-8.
    QTest::newRow("bytes with every value") << QVariant([] {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes += char(i);
        return bytes;
    }());
    QTest::newRow("list with typed and plain elements")
        << QVariant(QVariantList { QByteArray("a)b"), QStringLiteral("plain"), QStringLiteral("@at") });
    QTest::newRow("map") << QVariant(
        QVariantMap { { "name", "Boiler \"room\"" }, { "size", QSize(360, 200) } });
    QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4));
    QTest::newRow("empty text") << QVariant(QString());
    QTest::newRow("non-Latin text") << QVariant(QStringLiteral("Kesselraum \u00fc \u4e2d"));
}

// Whatever QSettings writes must never be taken for damage: the file would be
// moved aside and the program start on its defaults.
void tst_XStoredFile::iniWrittenByQSettingsIsReadable()
{
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(path, QSettings::IniFormat);
        // The key holds blanks, a slash that makes a group, and quotes, so key escaping is
        // exercised as well as value escaping.
        settings.setValue(QStringLiteral("group with blank/key \"quoted\""), value);
        settings.setValue(QStringLiteral("after"), true);
    }
    // The QSettings object left scope above, which writes the file, so the helper judges the final
    // bytes.
    QVERIFY(XStoredFile::isReadableIniOrMissing(path));
    // An empty string means nothing was moved, and the file must still be where it was.
    QCOMPARE(XStoredFile::keepUnreadableIni(path), QString());
    QVERIFY(QFile::exists(path));
}

void tst_XStoredFile::handWrittenIni_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    // An empty file and blank lines carry no settings but are still readable.
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("blank lines only") << QByteArray("\n  \n") << true;
    QTest::newRow("comments with quotes") << QByteArray("; a \"comment\n[a]\nk=v ; \"trailing\n") << true;
    QTest::newRow("escaped quote inside quotes") << QByteArray("k=\"say \\\"hi\\\"\"\nnext=1\n") << true;
    QTest::newRow("quoted line break escape") << QByteArray("k=\"a\\nb\"\n") << true;
    // After an unclosed quote the next line is read into the value and its key is lost, so the
    // file counts as unreadable.
    QTest::newRow("stray quote swallows the next key")
        << QByteArray("[web_server]\ndelay=500\"\nsecureConnection=true\n") << false;
    QTest::newRow("stray quote on the last line") << QByteArray("k=\"open\n") << false;
    QTest::newRow("backslash at the end of a line") << QByteArray("k=a\\\nnext=1\n") << false;
    QTest::newRow("typed value cut short")
        << QByteArray("[window]\ngeometry=@ByteArray(\\x1\\xd9\\xd0") << false;
    QTest::newRow("typed list element cut short") << QByteArray("k=@ByteArray(a), @Variant(\\0\n") << false;
    QTest::newRow("section without closing bracket") << QByteArray("[web_server\nenabled=true\n") << false;
    QTest::newRow("line without equals sign") << QByteArray("[a]\nk=1\ngarbage\n") << false;
    // Sixty-four zero bytes, as a file cut off by a crash might hold.
    QTest::newRow("zero bytes") << QByteArray(64, '\0') << false;
}

void tst_XStoredFile::handWrittenIni()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(XStoredFile::isReadableIniOrMissing(path), readable);

    // Judged alike where nothing can be made in the system's temporary folder
    // (a full one), and nothing of the judgement is left beside the file.
    const QByteArray temporaryFolder = qgetenv("TMPDIR");
    // No ordinary file can be created in /proc, so any temporary the helper tries to make there
    // fails; the judgement must come out the same.
    qputenv("TMPDIR", "/proc");
    const bool readableWithoutTemporaryFolder = XStoredFile::isReadableIniOrMissing(path);
    // Restores the variable as it was, unsetting it when it had been absent, so later tests see
    // the environment unchanged.
    if (temporaryFolder.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temporaryFolder);
    QCOMPARE(readableWithoutTemporaryFolder, readable);
    // Only the judged file remains: no temporary, lock or copy is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("settings.ini") });
}

void tst_XStoredFile::unreadableIniKeptAsNumberedCopies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // A missing file gives an empty string and nothing is moved.
    QCOMPARE(XStoredFile::keepUnreadableIni(path), QString());

    const QByteArray damaged = "[web_server\nport=1\n";
    // Two rounds: the first damaged file goes to .unreadable, the second finds that name taken and
    // goes to .unreadable.1; each round leaves no file at path and keeps the damaged bytes
    // unchanged.
    for (const QString& expected :
        { path + QStringLiteral(".unreadable"), path + QStringLiteral(".unreadable.1") }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        QCOMPARE(XStoredFile::keepUnreadableIni(path), expected);
        QVERIFY(!QFile::exists(path));
        QFile kept(expected);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
    }

    // A folder in the place of the file goes aside whole.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    // Numbering goes on from the copies already present: .unreadable and .unreadable.1 are taken,
    // so the folder becomes .unreadable.2 with its contents.
    QCOMPARE(XStoredFile::keepUnreadableIni(path), path + QStringLiteral(".unreadable.2"));
    QVERIFY(QFileInfo(path + QStringLiteral(".unreadable.2/inside")).isDir());
}

void tst_XStoredFile::saveLeftovers_data()
{
    QTest::addColumn<QString>("wildcard");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<bool>("removed");
    // The rows that expect removal are all hidden and carry the save infix plus six letters or
    // digits after a stored name or its kept copy; every other row misses at least one of these
    // and must survive.
    QTest::newRow("temporary of a save") << "users" << ".users.velmora-save-hhGQbK" << false << true;
    QTest::newRow("temporary of a dotted name")
        << "settings.ini" << ".settings.ini.velmora-save-QwErTy" << false << true;
    QTest::newRow("temporary of a widget file") << "*.sw" << ".pump.1.sw.velmora-save-XyZ4bc" << false << true;
    QTest::newRow("temporary of a kept copy") << "users" << ".users.original.velmora-save-AbCdEf" << false << true;
    // Of the program's own too, but no leftover: it holds the journal's newest entries.
    QTest::newRow("record of the journal's new entries") << "journal" << ".journal.velmora-added" << false << false;
    // A folder of the same shape goes too, with everything inside it.
    QTest::newRow("scratch folder of a settings save")
        << "settings.ini" << ".settings.ini.velmora-save-a1B2c3" << true << true;
    // What somebody named by hand, however much it looks like a temporary.
    QTest::newRow("mixed-case word") << "users" << "users.Backup" << false << false;
    QTest::newRow("six random letters") << "users" << "users.hhGQbK" << false << false;
    QTest::newRow("dotted name with a word") << "settings.ini" << "settings.ini.OldOne" << false << false;
    QTest::newRow("widget file with a word") << "*.sw" << "counter.sw.MyCopy" << false << false;
    QTest::newRow("folder named with a word") << "journal" << "journal.Before" << true << false;
    QTest::newRow("lower-case word") << "users" << "users.backup" << false << false;
    QTest::newRow("upper-case word") << "users" << "users.BACKUP" << false << false;
    QTest::newRow("five letters") << "users" << "users.hhGQb" << false << false;
    QTest::newRow("seven letters") << "users" << "users.hhGQbKx" << false << false;
    QTest::newRow("digit in the suffix") << "users" << "users.hhG1bK" << false << false;
    QTest::newRow("further extension") << "users" << "users.hhGQbK.txt" << false << false;
    QTest::newRow("other stored name") << "users" << "userz.hhGQbK" << false << false;
    QTest::newRow("name only ending like it") << "users" << "oldusers.hhGQbK" << false << false;
    QTest::newRow("widget pattern, no widget file") << "*.sw" << "pump.swx.XyZabc" << false << false;
    QTest::newRow("our infix, not hidden") << "users" << "users.velmora-save-hhGQbK" << false << false;
    QTest::newRow("our infix, other stored name") << "users" << ".userz.velmora-save-hhGQbK" << false << false;
    QTest::newRow("our infix, name only ending like it")
        << "users" << ".oldusers.velmora-save-hhGQbK" << false << false;
    QTest::newRow("our infix, widget pattern, no widget file")
        << "*.sw" << ".pump.swx.velmora-save-XyZabc" << false << false;
    QTest::newRow("the stored file itself") << "*.sw" << "pump.sw" << false << false;
}

void tst_XStoredFile::saveLeftovers()
{
    QFETCH(QString, wildcard);
    QFETCH(QString, name);
    QFETCH(bool, asFolder);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Files get JSON-like content and folders get an INI file inside, so removal cannot depend on
    // the entry being empty.
    QVERIFY(asFolder ? QDir().mkpath(path) : writeRaw(path, "{\n"));
    if (asFolder)
        QVERIFY(writeRaw(path + QStringLiteral("/settings.ini"), "[General]\n"));

    // The return lists the removed names relative to the folder, empty when nothing went.
    QCOMPARE(XStoredFile::removeSaveLeftovers(dir.path(), wildcard),
        removed ? QStringList { name } : QStringList());
    QCOMPARE(QFileInfo::exists(path), !removed);
}

void tst_XStoredFile::failedWriteIsReported()
{
    QTemporaryDir dir;
    QStringList reports;
    XStoredFile::setFailureHandler(
        [&](const QString& path, const QString& reason) { reports << path << reason; });

    // A file inside a folder that does not exist cannot be written, by anybody.
    const QString path = dir.filePath(QStringLiteral("missing/users"));
    QVERIFY(!XStoredFile::writeJsonObject(path, { { "1", 1 } }));
    // Two entries, path then reason, mean the handler was called exactly once for the failed
    // write.
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(0), path);
    QVERIFY(!reports.at(1).isEmpty());

    reports.clear();
    QVERIFY(XStoredFile::writeJsonObject(dir.filePath(QStringLiteral("users")), { { "1", 1 } }));
    QVERIFY(reports.isEmpty());
    // The handler captures reports by reference, so it is cleared before reports leaves scope.
    XStoredFile::setFailureHandler(nullptr);
}

void tst_XStoredFile::unchangedContentNotRewritten_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("rewritten");
    const QVariantMap map { { "1", 1 } };
    // The indented form toJson gives by default, which is the form the helper writes.
    const QByteArray asWritten = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson();
    QTest::newRow("same bytes") << asWritten << map << false;
    QTest::newRow("other value") << asWritten << QVariantMap { { "1", 2 } } << true;
    // The same object in compact bytes; the comparison is of bytes, so this is rewritten.
    QTest::newRow("same object, other layout")
        << QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact) << map << true;
    // One trailing space is enough to force a rewrite.
    QTest::newRow("one byte more") << asWritten + ' ' << map << true;
}

void tst_XStoredFile::unchangedContentNotRewritten()
{
    QFETCH(QByteArray, stored);
    QFETCH(QVariantMap, map);
    QFETCH(bool, rewritten);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    QVERIFY(writeRaw(path, stored));
    const quint64 before = inode(path);
    QVERIFY(before != 0);

    QVERIFY(XStoredFile::writeJsonObject(path, map));
    // A new inode means a new file was put in place; the same inode means the write was skipped
    // while still reporting success.
    QCOMPARE(inode(path) != before, rewritten);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QJsonDocument(QJsonObject::fromVariantMap(map)).toJson());
    // Byte differences are not taken for damage: nothing is moved aside.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".unreadable")));
}

void tst_XStoredFile::contentKnownSinceReading_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QByteArray>("changedOnDisk");
    QTest::addColumn<bool>("rewritten");
    // As a hand or another program writes it: compact, numbers without types.
    const QVariantMap same { { "n", 5 }, { "s", "a" }, { "l", QStringList { "1", "2" } },
        { "m", QVariantMap { { "x", 0.5 }, { "on", true } } } };
    QVariantMap numberAsText = same;
    numberAsText.insert("n", "5");
    QVariantMap listAsText = same;
    listAsText.insert("l", "1,2");
    // Same values as the compact file read below, so the write is skipped although its bytes
    // differ from what toJson would make.
    QTest::newRow("same content") << same << QByteArray() << false;
    // "5" in place of 5 is a change of type, not only of layout, and must be written.
    QTest::newRow("a number became its text") << numberAsText << QByteArray() << true;
    QTest::newRow("a list became a text") << listAsText << QByteArray() << true;
    // The file is overwritten after reading, so what was read no longer matches the disk and the
    // write must go through.
    QTest::newRow("changed by somebody else since") << same << QByteArray(R"({"n":6})") << true;
}

void tst_XStoredFile::contentKnownSinceReading()
{
    QFETCH(QVariantMap, map);
    QFETCH(QByteArray, changedOnDisk);
    QFETCH(bool, rewritten);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pump.sw"));
    // Compact bytes, unlike the indented form the helper writes, so a plain byte comparison alone
    // would always rewrite.
    const QByteArray stored = R"({"l":["1","2"],"m":{"on":true,"x":0.5},"n":5,"s":"a"})";
    QVERIFY(writeRaw(path, stored));
    QVariantMap read;
    QVERIFY(XStoredFile::readJsonObject(path, &read));
    if (!changedOnDisk.isEmpty())
        QVERIFY(writeRaw(path, changedOnDisk));
    const quint64 before = inode(path);

    QVERIFY(XStoredFile::writeJsonObject(path, map));
    QCOMPARE(inode(path) != before, rewritten);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A skipped write leaves the bytes as the other program wrote them.
    QCOMPARE(file.readAll(), rewritten ? QJsonDocument(QJsonObject::fromVariantMap(map)).toJson() : stored);
}

void tst_XStoredFile::memberGivenTwice_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("twice");
    // In every row the outer "n" holds text, so only a repeated member keeps the result from
    // WellTyped.
    QTest::newRow("at the top") << QByteArray(R"({"n": "1", "n": "2"})") << true;
    QTest::newRow("in an inner object") << QByteArray(R"({"n": "1", "o": {"name": 1, "x": [], "name": 2}})") << true;
    QTest::newRow("in an object inside an array") << QByteArray(R"({"n": "1", "a": [{"k": 1, "k": 1}]})") << true;
    // A name written once plainly and once with a JSON escape still counts as given twice.
    QTest::newRow("spelt two ways") << QByteArray(R"({"n": "1", "k": 1, "\u006b": 2})") << true;
    QTest::newRow("once in each of two objects") << QByteArray(R"({"n": "1", "o": {"n": 1}, "p": {"n": 2}})")
                                                << false;
    // A name that appears only as a value or inside a string does not count.
    QTest::newRow("as a value and a member") << QByteArray(R"({"n": "n", "a": ["n", "n"], "s": "\"n\": 1"})")
                                             << false;
}

// JSON readers keep one of a member given twice; the next save would write
// the file without the other, so it is kept as it was.
void tst_XStoredFile::memberGivenTwice()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, twice);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    QVERIFY(writeRaw(path, content));
    QVariantMap map;
    QString kept;
    QCOMPARE(XStoredFile::readJsonObject(path, &map, hasNumberMember, &kept),
        twice ? XStoredFile::Found::RepeatedMember : XStoredFile::Found::WellTyped);
    // The map is still filled from the file; only the file is copied aside.
    QCOMPARE(map.value(QStringLiteral("n")).isValid(), true);
    // The copy sits at .original and holds the bytes exactly as read.
    QCOMPARE(kept, twice ? path + QStringLiteral(".original") : QString());
    QCOMPARE(readRaw(path + QStringLiteral(".original")), twice ? content : QByteArray());
}

// The copy of a file read converted is the file as it was, kept once however
// often the same file is met, and never in place of another copy.
void tst_XStoredFile::wrongTypedFileCopiedOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    const QByteArray first = R"({"n": 5, "s": "a"})";
    QVERIFY(writeRaw(path, first));
    QVariantMap map;
    QString kept;
    // {"n": 5} fails hasNumberMember, so it is converted; .original gets the first bytes and the
    // file itself is untouched.
    QCOMPARE(XStoredFile::readJsonObject(path, &map, hasNumberMember, &kept), XStoredFile::Found::Converted);
    QCOMPARE(map.value(QStringLiteral("s")).toString(), QStringLiteral("a"));
    QCOMPARE(kept, path + QStringLiteral(".original"));
    QCOMPARE(readRaw(kept), first);
    QCOMPARE(readRaw(path), first);

    // Met again as it was (the program did not get to save it): the same copy.
    QCOMPARE(XStoredFile::readJsonObject(path, &map, hasNumberMember, &kept), XStoredFile::Found::Converted);
    // The same bytes met again reuse .original rather than making .original.1.
    QCOMPARE(kept, path + QStringLiteral(".original"));
    const QByteArray second = R"({"n": 6})";
    QVERIFY(writeRaw(path, second));
    // Different bytes under the same name get the next free number, .original.1, and the first
    // copy is not overwritten.
    QCOMPARE(XStoredFile::readJsonObject(path, &map, hasNumberMember, &kept), XStoredFile::Found::Converted);
    QCOMPARE(kept, path + QStringLiteral(".original.1"));
    QCOMPARE(readRaw(kept), second);
    QCOMPARE(readRaw(path + QStringLiteral(".original")), first);

    QVERIFY(writeRaw(path, R"({"n": "5"})"));
    // A well-typed file makes no copy and clears kept.
    QCOMPARE(XStoredFile::readJsonObject(path, &map, hasNumberMember, &kept), XStoredFile::Found::WellTyped);
    QCOMPARE(kept, QString());
    QVERIFY(writeRaw(path, R"({"n": )"));
    // Cut-off JSON is Unreadable and is left in place unchanged.
    QCOMPARE(XStoredFile::readJsonObject(path, &map, hasNumberMember, &kept), XStoredFile::Found::Unreadable);
    QCOMPARE(readRaw(path), QByteArray(R"({"n": )"));
    QCOMPARE(XStoredFile::readJsonObject(dir.filePath(QStringLiteral("none")), &map, hasNumberMember, &kept),
        XStoredFile::Found::Missing);
    // Only visible files are counted: users, .original and .original.1; the unreadable and missing
    // cases added none.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

// Until the file as it was is kept beside it, no save replaces it: it is the
// only record of the values that were converted.
void tst_XStoredFile::originalNotReplacedBeforeItsCopy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    // The original is over 2048 bytes, more than the 1024-byte limit below, so its copy cannot be
    // written while the limit holds; the converted map is small enough.
    const QByteArray original = R"({"n": 5, "s": ")" + QByteArray(2048, 's') + R"("})";
    QVERIFY(writeRaw(path, original));
    const QVariantMap converted { { "n", "5" } };
    FailureLog log;
    {
        const FileSizeLimit noRoom(1024);
        QVariantMap map;
        QString kept;
        QCOMPARE(
            XStoredFile::readJsonObject(path, &map, hasNumberMember, &kept), XStoredFile::Found::Converted);
        // The copy failed, so kept stays empty although the read reports Converted.
        QCOMPARE(kept, QString());
        // Small enough for the disk, but it would take the place of the only record.
        QVERIFY(!XStoredFile::writeJsonObject(path, converted));
        QCOMPARE(readRaw(path), original);
    }
    // Both the failed copy and the refused write are reported.
    QVERIFY2(log.paths.contains(path + QStringLiteral(".original")) && log.paths.contains(path),
        qPrintable(log.paths.join(QLatin1Char(' '))));

    // With the limit gone, the write first keeps the original at .original and then replaces the
    // file.
    QVERIFY(XStoredFile::writeJsonObject(path, converted));
    QCOMPARE(readRaw(path + QStringLiteral(".original")), original);
    QCOMPARE(QJsonDocument::fromJson(readRaw(path)).object().toVariantMap(), converted);
}

// A write that stops part-way, as on a full disk, leaves the old file as it
// was and is told with the system's reason; a later good write takes the
// failure back.
void tst_XStoredFile::writeStoppedPartWayLeavesTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users"));
    const QByteArray before = R"({"1": {"userName": "anna"}})";
    QVERIFY(writeRaw(path, before));
    // The new content is over 4096 bytes, well past the limit; the old content is small.
    const QVariantMap larger { { "1", QVariantMap { { "userName", QString(4096, QLatin1Char('a')) } } } };
    FailureLog log;
    {
        const FileSizeLimit noRoom(1024);
        QVERIFY(!XStoredFile::writeJsonObject(path, larger));
    }
    QCOMPARE(readRaw(path), before);
    QCOMPARE(log.paths, QStringList { path });
    // The reason is the system's text, expected to mention the file being too large.
    QVERIFY2(log.reasons.first().contains(QStringLiteral("large")), qPrintable(log.reasons.first()));
    // The failure stays recorded per path and overall until a later write of that path succeeds.
    QVERIFY(XStoredFile::hasFailed(path));
    QVERIFY(XStoredFile::anyWriteFailed());
    // Hidden entries are listed too, so no temporary from the stopped write remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("users") });

    QVERIFY(XStoredFile::writeJsonObject(path, larger));
    // A successful write of the same path clears its failure.
    QVERIFY(!XStoredFile::hasFailed(path));
}

void tst_XStoredFile::iniWrittenAsQSettingsWritesIt_data()
{
    // The same values as the read test, so writing and reading are checked on one set.
    iniWrittenByQSettingsIsReadable_data();
}

// The one writer puts down what QSettings would: the same bytes, which read
// back to the same values.
void tst_XStoredFile::iniWrittenAsQSettingsWritesIt()
{
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString byQSettings = dir.filePath(QStringLiteral("by-qsettings.ini"));
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QString key = QStringLiteral("group with blank/key \"quoted\"");
    {
        QSettings settings(byQSettings, QSettings::IniFormat);
        settings.setValue(QStringLiteral("after"), true);
        settings.setValue(key, value);
        settings.setValue(QStringLiteral("web_server/port"), 18080);
    }
    {
        const QSettings settings(byQSettings, QSettings::IniFormat);
        // writeIni takes its values from a QSettings object, here one read back from the file
        // QSettings wrote.
        QVERIFY(XStoredFile::writeIni(path, settings));
    }
    // The output must match QSettings' own file byte for byte.
    QCOMPARE(readRaw(path), readRaw(byQSettings));
    const QSettings readBack(path, QSettings::IniFormat);
    QCOMPARE(readBack.value(key), value);
    QCOMPARE(readBack.value(QStringLiteral("web_server/port")).toInt(), 18080);
}

// QSettings' own save, stopped part-way, would put the stopped text in place
// of the file and say nothing.
void tst_XStoredFile::iniStoppedPartWayLeavesTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray before = "[groups]\nHall=@Variant(\\0\\0\\0\\b\\0\\0\\0\\0)\n";
    QVERIFY(writeRaw(path, before));
    QTemporaryDir other;
    // The values come from a file in another folder, so path is only ever written by writeIni.
    QSettings settings(other.filePath(QStringLiteral("working.ini")), QSettings::IniFormat);
    // The 2048-byte value makes the written file exceed the 1024-byte limit below.
    settings.setValue(QStringLiteral("window/geometry"), QByteArray(2048, 'g'));
    FailureLog log;
    {
        const FileSizeLimit noRoom(1024);
        // Refused while the limit holds, with the old bytes left in place.
        QVERIFY(!XStoredFile::writeIni(path, settings));
    }
    QCOMPARE(readRaw(path), before);
    QCOMPARE(log.paths, QStringList { path });
    QVERIFY2(log.reasons.first().contains(QStringLiteral("large")), qPrintable(log.reasons.first()));
    // Without the limit the same settings are written in full.
    QVERIFY(XStoredFile::writeIni(path, settings));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("window/geometry")).toByteArray(),
        QByteArray(2048, 'g'));
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(tst_XStoredFile)
#include "tst_xstoredfile.moc"
