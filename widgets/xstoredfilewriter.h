#pragma once

#include "xstoredfile.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPair>
#include <QVector>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <QWaitCondition>

#include <deque>
#include <functional>

class QSettings;
class QThread;

// Writes stored files in a thread of its own, so that a save of thousands of
// files does not hold up the window: the caller makes the content where it
// owns the objects and hands it over; the writer writes, syncs and renames
// each file through XStoredFile, in the order handed over. Content handed
// over again for a file still waiting replaces the waiting one.
//
// A file whose write failed (a full disk, a file that may not be replaced) is
// tried again a few seconds later with the latest content handed over for
// it, and so on until it is written: room made on the disk is used without
// waiting for the next change.
//
// Threads: the writer object belongs to the thread that made it, which hands
// the jobs over; one thread of the writer's own runs them. The queue, the
// failed jobs and the flags are shared, under m_mutex. Failures reach
// XStoredFile's failure handler in the writer's thread; caughtUp() is emitted
// in the object's own thread.
class XStoredFileWriter : public QObject
{
    Q_OBJECT

public:
    using Permissions = XStoredFile::Permissions;
    // Makes content whose map costs much to build (the journal) in the
    // writer's thread, from a copy of what it needs that it holds itself.
    using MapMaker = std::function<QVariantMap()>;
    // Files and their content.
    using JsonObjects = QVector<QPair<QString, QVariantMap>>;
    // Writes a file in its own way (the journal appends); false when it failed.
    using FileWrite = std::function<bool()>;

    explicit XStoredFileWriter(QObject* parent = nullptr);
    // Waits for what was handed over, as finish() does.
    ~XStoredFileWriter() override;

    void writeJsonObject(const QString& path, const QVariantMap& map, Permissions permissions = {});
    void writeJsonObject(const QString& path, const MapMaker& make, Permissions permissions = {});
    // As writeJsonObject for each, handed over at once: thousands of files
    // cost the caller one turn at the queue, not one each.
    void writeJsonObjects(const JsonObjects& files, Permissions permissions = {});
    void writeIni(const QString& path, const QSettings& settings);
    // As the other writes, for a file that write() writes itself: it is run
    // in the writer's thread, tried again while it fails, and a newer one for
    // the same path replaces one that waits or failed, so each must write
    // whatever the ones before it would have.
    void writeBy(const QString& path, const FileWrite& write);
    // Removes the files of the folder that match the wildcard and are not
    // named in kept, after the writes handed over before; not while a write
    // into the folder stands failed, since the file that would be removed
    // may be all that is left of what failed (a widget renamed).
    void removeOthers(const QString& folder, const QString& wildcard, const QSet<QString>& kept);

    // Returns once everything handed over has been tried, and ends the
    // thread. Failed files are not tried again (an exit writes them anew);
    // from here on every job runs at once in the calling thread.
    void finish();

signals:
    // Everything handed over so far has been tried.
    void caughtUp();

private:
    struct Job
    {
        enum class Kind { JsonObject, Ini, RemoveOthers, Function };
        Kind kind = Kind::JsonObject;
        // The file, or for RemoveOthers the folder.
        QString path;
        // The JSON object's content, or the settings' values.
        QVariantMap map;
        MapMaker make;
        FileWrite write;
        Permissions permissions;
        QString wildcard;
        QSet<QString> kept;
        // Order of handing over; a file's newest job has the highest.
        quint64 sequence = 0;
    };

    // Either the map or the function that makes it.
    void writeJsonObject(const QString& path, const MapMaker& make, Permissions permissions, const QVariantMap& map);
    void hand(QVector<Job> jobs);
    void run();
    void tellIfCaughtUp();
    bool blocked(const Job& job) const;
    bool isNewest(const Job& job) const;
    static bool runJob(const Job& job);

    QThread* m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Job> m_queue;
    quint64 m_handedOver = 0;
    // The sequence of each file's newest job, while it waits or failed.
    QHash<QString, quint64> m_newest;
    // The newest job of each file whose write failed, until it is written or replaced.
    QHash<QString, Job> m_failed;
    QDeadlineTimer m_retryAt;
    bool m_finishing = false;
    // A job runs in the writer's thread with the mutex let go.
    bool m_busy = false;
};
