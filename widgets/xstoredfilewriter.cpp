/*
 * Queues write jobs handed over from the owning thread and runs them, in order, in a thread of its
 * own through XStoredFile. hand() stamps each job with a rising sequence and records it per path
 * in m_newest; a job whose sequence is no longer the newest for its path is passed over, so only a
 * file's latest content is written. Failed jobs wait in m_failed and go back onto the queue once
 * m_retryAt expires, and a RemoveOthers job is skipped while a failed file lies in its folder.
 * Queue, failed jobs and flags are shared under m_mutex; once finish() has ended the thread,
 * hand() runs each job at once in the caller's thread.
 */
#include "xstoredfilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>

#include <algorithm>

namespace {
// Soon enough that a disk with room again has the file within seconds; rare
// enough that a disk that stays full costs little.
const int RETRY_INTERVAL_MS = 5000;

// Cleaned and absolute, so that it compares equal to the folder path that removeOthers() stores in
// its job.
QString folderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}
}

XStoredFileWriter::XStoredFileWriter(QObject* parent)
    : QObject(parent)
{
    // The lambda uses this, which is why the destructor must call finish() before the members go.
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("stored file writer"));
    m_thread->start();
}

XStoredFileWriter::~XStoredFileWriter()
{
    finish();
}

void XStoredFileWriter::writeJsonObject(const QString& path, const QVariantMap& map, Permissions permissions)
{
    // An empty MapMaker makes runJob() fall back to the map.
    writeJsonObject(path, MapMaker(), permissions, map);
}

void XStoredFileWriter::writeJsonObject(const QString& path, const MapMaker& make, Permissions permissions)
{
    writeJsonObject(path, make, permissions, QVariantMap());
}

void XStoredFileWriter::writeJsonObject(
    const QString& path, const MapMaker& make, Permissions permissions, const QVariantMap& map)
{
    Job job;
    job.path = path;
    job.map = map;
    job.make = make;
    job.permissions = permissions;
    hand({ job });
}

void XStoredFileWriter::writeJsonObjects(const JsonObjects& files, Permissions permissions)
{
    // All the jobs go through hand() under one lock; each keeps the default JsonObject kind.
    QVector<Job> jobs(files.size());
    for (int i = 0; i < files.size(); ++i) {
        jobs[i].path = files.at(i).first;
        jobs[i].map = files.at(i).second;
        jobs[i].permissions = permissions;
    }
    hand(jobs);
}

void XStoredFileWriter::writeIni(const QString& path, const QSettings& settings)
{
    Job job;
    job.kind = Job::Kind::Ini;
    job.path = path;
    job.map = XStoredFile::settingsValues(settings);
    hand({ job });
}

void XStoredFileWriter::writeBy(const QString& path, const FileWrite& write)
{
    Job job;
    job.kind = Job::Kind::Function;
    job.path = path;
    job.write = write;
    hand({ job });
}

void XStoredFileWriter::removeOthers(const QString& folder, const QString& wildcard, const QSet<QString>& kept)
{
    Job job;
    job.kind = Job::Kind::RemoveOthers;
    // Stored in the same form that folderOf() gives, so that blocked() can match the two.
    job.path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    job.wildcard = wildcard;
    job.kept = kept;
    hand({ job });
}

void XStoredFileWriter::finish()
{
    // A second call finds the thread gone and returns.
    if (!m_thread)
        return;
    {
        QMutexLocker lock(&m_mutex);
        // Set under the lock and followed by a wake, so a run() waiting on m_wake sees the flag
        // and returns once the queue is empty.
        m_finishing = true;
        m_wake.wakeAll();
    }
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Without the thread nothing retries these, and left here they would keep blocking every later
    // RemoveOthers in their folders.
    m_failed.clear();
    m_newest.clear();
}

void XStoredFileWriter::hand(QVector<Job> jobs)
{
    QMutexLocker lock(&m_mutex);
    for (Job& job : jobs) {
        // Pre-incremented, so the first job gets 1 and no handed-over job ever has the default 0.
        job.sequence = ++m_handedOver;
        if (job.kind != Job::Kind::RemoveOthers) {
            // Only the newest content of a file is worth writing: an older job
            // still waiting is passed over when its turn comes.
            m_newest.insert(job.path, job.sequence);
            m_failed.remove(job.path);
        }
        if (m_thread) {
            m_queue.push_back(std::move(job));
            continue;
        }
        const bool skipped = blocked(job);
        lock.unlock();
        const bool done = skipped || runJob(job);
        lock.relock();
        if (done)
            m_newest.remove(job.path);
        else
            m_failed.insert(job.path, job);
    }
    if (m_thread)
        m_wake.wakeAll();
}

void XStoredFileWriter::run()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            if (m_finishing)
                return;
            if (m_failed.isEmpty()) {
                m_wake.wait(&m_mutex);
            } else if (!m_retryAt.hasExpired()) {
                m_wake.wait(&m_mutex, m_retryAt);
            } else {
                // Their sequences still match m_newest: handing over newer content removes the
                // failed entry.
                for (const Job& job : qAsConst(m_failed))
                    m_queue.push_back(job);
                m_failed.clear();
            }
            continue;
        }
        // m_busy keeps tellIfCaughtUp() from reporting while this job runs with the mutex let go.
        const Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        if (isNewest(job)) {
            const bool skipped = blocked(job);
            lock.unlock();
            const bool done = skipped || runJob(job);
            lock.relock();
            // Content handed over meanwhile replaces this job, failed or not.
            if (isNewest(job)) {
                if (done) {
                    m_newest.remove(job.path);
                } else {
                    if (m_failed.isEmpty())
                        m_retryAt = QDeadlineTimer(RETRY_INTERVAL_MS);
                    m_failed.insert(job.path, job);
                }
            }
        }
        m_busy = false;
        if (m_queue.empty())
            QMetaObject::invokeMethod(this, &XStoredFileWriter::tellIfCaughtUp, Qt::QueuedConnection);
    }
}

void XStoredFileWriter::tellIfCaughtUp()
{
    // Jobs handed over after this call was posted would make the news stale
    // by the time it arrives; the last of them posts another.
    {
        QMutexLocker lock(&m_mutex);
        if (m_busy || !m_queue.empty())
            return;
    }
    emit caughtUp();
}

bool XStoredFileWriter::isNewest(const Job& job) const
{
    // A path that is absent from m_newest reads as 0, and since no handed-over job has sequence 0,
    // such a job is never run.
    return job.kind == Job::Kind::RemoveOthers || m_newest.value(job.path) == job.sequence;
}

bool XStoredFileWriter::blocked(const Job& job) const
{
    if (job.kind != Job::Kind::RemoveOthers)
        return false;
    // Only files directly inside the folder count; a failed file in a subfolder does not block.
    return std::any_of(m_failed.keyBegin(), m_failed.keyEnd(),
        [&job](const QString& path) { return folderOf(path) == job.path; });
}

bool XStoredFileWriter::runJob(const Job& job)
{
    switch (job.kind) {
    case Job::Kind::JsonObject:
        // The map maker, when set, runs here in the writer's thread.
        return XStoredFile::writeJsonObject(job.path, job.make ? job.make() : job.map, job.permissions);
    case Job::Kind::Ini:
        return XStoredFile::writeIni(job.path, job.map);
    case Job::Kind::Function:
        return job.write();
    case Job::Kind::RemoveOthers: {
        // Only plain files are listed, and kept is matched against bare file names; removals that
        // fail are ignored and the job counts as done.
        const QFileInfoList files = QDir(job.path).entryInfoList({ job.wildcard }, QDir::Files);
        for (const QFileInfo& file : files) {
            if (!job.kept.contains(file.fileName()))
                QFile::remove(file.filePath());
        }
        return true;
    }
    }
    return false;
}
