#include "filesizelimit.h"
#include "xstoredfile.h"
#include "xstoredfilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
// A failed write is tried again within seconds; the machine may be busy.
const int TRIED_AGAIN_TIMEOUT_MS = 20000;
const int CAUGHT_UP_TIMEOUT_MS = 20000;

QVariant storedNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QVariant();
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("n")).toVariant();
}

bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Notes the failures told while it lives, and the threads they were told in.
struct FailureLog
{
    FailureLog()
    {
        XStoredFile::setFailureHandler([this](const QString& path, const QString&) {
            QMutexLocker lock(&mutex);
            paths << path;
            threads << QThread::currentThread();
        });
    }
    ~FailureLog() { XStoredFile::setFailureHandler(nullptr); }
    QStringList failedPaths()
    {
        QMutexLocker lock(&mutex);
        return paths;
    }
    QMutex mutex;
    QStringList paths;
    QList<QThread*> threads;
};

// A writer on a scratch folder, with its failures and catch-ups noted.
struct WriterFixture
{
    QString filePath(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    FailureLog log;
    XStoredFileWriter writer;
    QSignalSpy caughtUp { &writer, &XStoredFileWriter::caughtUp };
};
}

// Stored files written by a thread of their own: in order, the newest content
// of each file, failed writes tried again, and nothing left behind at the end.
class tst_XStoredFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void writtenInOrderOffTheCallingThread();
    void failedWriteTriedAgainWithoutNewContent();
    void removalWaitsWhileAWriteStandsFailed();
    void finishWaitsForWhatWasHandedOver();
};

void tst_XStoredFileWriter::writtenInOrderOffTheCallingThread()
{
    WriterFixture fixture;
    const QString first = fixture.filePath(QStringLiteral("first"));
    const QString second = fixture.filePath(QStringLiteral("second"));
    const QString unwritable = fixture.filePath(QStringLiteral("missing/file"));
    fixture.writer.writeJsonObject(first, QVariantMap { { "n", 1 } });
    fixture.writer.writeJsonObject(second, QVariantMap { { "n", 1 } });
    fixture.writer.writeJsonObject(unwritable, QVariantMap { { "n", 1 } });
    fixture.writer.writeJsonObject(first, [] { return QVariantMap { { "n", 2 } }; });

    QVERIFY(fixture.caughtUp.wait(CAUGHT_UP_TIMEOUT_MS));
    QCOMPARE(storedNumber(first), QVariant(2));
    QCOMPARE(storedNumber(second), QVariant(1));
    QCOMPARE(fixture.log.failedPaths(), QStringList { unwritable });
    QVERIFY(fixture.log.threads.first() != QThread::currentThread());
}

// Room made on the disk is used without waiting for the next change; what was
// handed over last is what is written.
void tst_XStoredFileWriter::failedWriteTriedAgainWithoutNewContent()
{
    WriterFixture fixture;
    const QString path = fixture.filePath(QStringLiteral("later/users"));
    fixture.writer.writeJsonObject(path, QVariantMap { { "n", 1 } });
    fixture.writer.writeJsonObject(path, QVariantMap { { "n", 2 } });
    QVERIFY(fixture.caughtUp.wait(CAUGHT_UP_TIMEOUT_MS));
    QCOMPARE(fixture.log.failedPaths(), QStringList { path });

    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QTRY_COMPARE_WITH_TIMEOUT(storedNumber(path), QVariant(2), TRIED_AGAIN_TIMEOUT_MS);
    QVERIFY(!XStoredFile::hasFailed(path));
}

// A widget renamed: its old file is all there is of it until the new one is written.
void tst_XStoredFileWriter::removalWaitsWhileAWriteStandsFailed()
{
    WriterFixture fixture;
    const QString old = fixture.filePath(QStringLiteral("old.sw"));
    QVERIFY(writeRaw(old, "{}"));
    const QString renamed = fixture.filePath(QStringLiteral("renamed.sw"));
    const QVariantMap larger { { "n", 1 }, { "name", QString(4096, QLatin1Char('a')) } };
    {
        const FileSizeLimit noRoom(1024);
        fixture.writer.writeJsonObject(renamed, larger);
        fixture.writer.removeOthers(fixture.dir.path(), QStringLiteral("*.sw"), { QStringLiteral("renamed.sw") });
        QVERIFY(fixture.caughtUp.wait(CAUGHT_UP_TIMEOUT_MS));
    }
    QCOMPARE(fixture.log.failedPaths(), QStringList { renamed });
    QVERIFY(QFileInfo::exists(old));

    QTRY_COMPARE_WITH_TIMEOUT(storedNumber(renamed), QVariant(1), TRIED_AGAIN_TIMEOUT_MS);
    fixture.writer.removeOthers(fixture.dir.path(), QStringLiteral("*.sw"), { QStringLiteral("renamed.sw") });
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(old), CAUGHT_UP_TIMEOUT_MS);
    QVERIFY(QFileInfo::exists(renamed));
}

void tst_XStoredFileWriter::finishWaitsForWhatWasHandedOver()
{
    QTemporaryDir dir;
    XStoredFileWriter writer;
    const int count = 200;
    for (int i = 0; i < count; ++i)
        writer.writeJsonObject(dir.filePath(QString::number(i)), QVariantMap { { "n", i } });
    writer.finish();
    for (int i = 0; i < count; ++i)
        QCOMPARE(storedNumber(dir.filePath(QString::number(i))), QVariant(i));

    // From here on each write is done when the call returns.
    const QString late = dir.filePath(QStringLiteral("late"));
    writer.writeJsonObject(late, QVariantMap { { "n", 7 } });
    QCOMPARE(storedNumber(late), QVariant(7));
    // Nothing but the files themselves: the temporaries had no names, or are gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), count + 1);
}

QTEST_GUILESS_MAIN(tst_XStoredFileWriter)
#include "tst_xstoredfilewriter.moc"
