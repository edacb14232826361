#include "filesizelimit.h"
#include "journalfile.h"
#include "journalmodel.h"
#include "xstoredfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QVector<JournalItem> entries(const QString& prefix, int count)
{
    QVector<JournalItem> items;
    for (int i = 0; i < count; ++i) {
        JournalItem item;
        item.dateTime = QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i);
        item.level = JournalItem::ITEM_LEVEL_NORMAL;
        item.source = QStringLiteral("pump");
        // A line break inside a text must not end the entry's line.
        item.text = QStringLiteral("%1 %2\nsecond line").arg(prefix).arg(i);
        items.append(item);
    }
    return items;
}

QStringList textsOf(const QVariantMap& map)
{
    QStringList texts;
    for (int i = 0; map.contains(QString::number(i)); ++i)
        texts.append(map.value(QString::number(i)).toMap().value(QStringLiteral("text")).toString());
    return texts;
}

QStringList textsOf(const QVector<JournalItem>& items)
{
    QStringList texts;
    for (const JournalItem& item : items)
        texts.append(item.text);
    return texts;
}

// What the next start reads.
QStringList readBack(const QString& journalPath)
{
    QVariantMap map;
    JournalFile(journalPath).read(&map, nullptr);
    return textsOf(map);
}

QByteArray readRaw(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct FailureLog
{
    FailureLog()
    {
        XStoredFile::setFailureHandler([this](const QString& path, const QString&) { paths << path; });
    }
    ~FailureLog() { XStoredFile::setFailureHandler(nullptr); }
    QStringList paths;
};
}

// The journal's two files: `journal`, written whole now and then, and the
// record of the entries added since.
class tst_JournalFile : public QObject
{
    Q_OBJECT

private slots:
    void newEntriesAppendedToTheRecord();
    void lineCutShortNotRead_data();
    void lineCutShortNotRead();
    void wholeSaveWhenTheRecordOutgrowsTheJournal();
    void killBetweenFoldAndRemovalRepeatsNothing();
    void appendStoppedPartWayLeavesTheRecord();
};

void tst_JournalFile::newEntriesAppendedToTheRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    JournalFile file(path);
    QVERIFY(file.wantsWhole());
    file.saveWhole(entries(QStringLiteral("old"), 20));
    QVERIFY(file.flush());
    QVERIFY(!file.wantsWhole());
    const QByteArray whole = readRaw(path);
    QCOMPARE(textsOf(QJsonDocument::fromJson(whole).object().toVariantMap()), textsOf(entries(QStringLiteral("old"), 20)));

    file.add(entries(QStringLiteral("new"), 2));
    QVERIFY(file.flush());
    const qint64 recordSize = QFileInfo(JournalFile::recordPath(path)).size();
    file.add(entries(QStringLiteral("newer"), 1));
    QVERIFY(file.flush());
    QCOMPARE(readRaw(path), whole);
    // One entry costs its line.
    const qint64 grown = QFileInfo(JournalFile::recordPath(path)).size() - recordSize;
    QVERIFY2(grown > 0 && grown < 200, qPrintable(QString::number(grown)));
    QCOMPARE(readBack(path),
        textsOf(entries(QStringLiteral("old"), 20) + entries(QStringLiteral("new"), 2)
            + entries(QStringLiteral("newer"), 1)));

    // Folded in: `journal` holds them all, and the record is gone.
    const QVector<JournalItem> all = entries(QStringLiteral("all"), 23);
    file.saveWhole(all);
    QVERIFY(file.flush());
    QVERIFY(!QFileInfo::exists(JournalFile::recordPath(path)));
    QCOMPARE(readBack(path), textsOf(all));
}

void tst_JournalFile::lineCutShortNotRead_data()
{
    QTest::addColumn<int>("cut");
    QTest::newRow("in the middle of the line") << 20;
    QTest::newRow("before its line end") << 1;
}

// A kill in the middle of an append leaves a line cut short: it is passed
// over, and so is nothing else.
void tst_JournalFile::lineCutShortNotRead()
{
    QFETCH(int, cut);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    JournalFile file(path);
    file.saveWhole(entries(QStringLiteral("old"), 3));
    QVERIFY(file.flush());
    file.add(entries(QStringLiteral("new"), 2));
    QVERIFY(file.flush());
    const QString record = JournalFile::recordPath(path);
    const QByteArray bytes = readRaw(record);
    QVERIFY(writeRaw(record, bytes.left(bytes.size() - cut)));
    QCOMPARE(readBack(path), textsOf(entries(QStringLiteral("old"), 3) + entries(QStringLiteral("new"), 1)));
}

// A record as large as the journal is worth a whole save: each entry then
// costs a small constant however full the journal is.
void tst_JournalFile::wholeSaveWhenTheRecordOutgrowsTheJournal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    JournalFile file(path);
    const QVector<JournalItem> old = entries(QStringLiteral("old"), 50);
    file.saveWhole(old);
    QVERIFY(file.flush());
    const qint64 journalSize = QFileInfo(path).size();
    int added = 0;
    while (!file.wantsWhole()) {
        file.add(entries(QStringLiteral("new"), 1));
        QVERIFY(file.flush());
        ++added;
        // Its lines are shorter than the journal's indented entries, but not by half.
        QVERIFY(added <= 2 * old.size());
    }
    QVERIFY(QFileInfo(JournalFile::recordPath(path)).size() >= journalSize);
    QVERIFY2(added >= 20, qPrintable(QString::number(added)));
}

// A fold writes `journal` and then removes the record; a kill in between
// leaves a record whose entries `journal` holds already.
void tst_JournalFile::killBetweenFoldAndRemovalRepeatsNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    const QString record = JournalFile::recordPath(path);
    JournalFile file(path);
    file.saveWhole(entries(QStringLiteral("old"), 3));
    QVERIFY(file.flush());
    file.add(entries(QStringLiteral("new"), 2));
    QVERIFY(file.flush());
    const QByteArray recordBeforeFold = readRaw(record);
    const QVector<JournalItem> folded = entries(QStringLiteral("old"), 3) + entries(QStringLiteral("new"), 2);
    file.saveWhole(folded);
    QVERIFY(file.flush());
    QVERIFY(writeRaw(record, recordBeforeFold));
    QCOMPARE(readBack(path), textsOf(folded));

    // The next run's first save is whole, and the stale record goes with it.
    JournalFile next(path);
    QVariantMap map;
    next.read(&map, nullptr);
    QVERIFY(next.wantsWhole());
    next.saveWhole(folded);
    QVERIFY(next.flush());
    QVERIFY(!QFileInfo::exists(record));
}

// On a full disk an append writes all of its lines or none, says so as a
// failure to save the journal, and is written once there is room.
void tst_JournalFile::appendStoppedPartWayLeavesTheRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    const QString record = JournalFile::recordPath(path);
    JournalFile file(path);
    file.saveWhole(entries(QStringLiteral("old"), 3));
    QVERIFY(file.flush());
    file.add(entries(QStringLiteral("new"), 1));
    QVERIFY(file.flush());
    const QByteArray before = readRaw(record);
    FailureLog failures;
    {
        const FileSizeLimit noRoom(rlim_t(before.size() + 40));
        file.add(entries(QStringLiteral("full"), 3));
        QVERIFY(!file.flush());
    }
    QCOMPARE(readRaw(record), before);
    QCOMPARE(failures.paths, QStringList { path });
    QVERIFY(XStoredFile::hasFailed(path));

    QVERIFY(file.flush());
    QVERIFY(!XStoredFile::hasFailed(path));
    QCOMPARE(readBack(path),
        textsOf(entries(QStringLiteral("old"), 3) + entries(QStringLiteral("new"), 1)
            + entries(QStringLiteral("full"), 3)));
}

QTEST_MAIN(tst_JournalFile)
#include "tst_journalfile.moc"
