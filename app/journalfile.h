#pragma once

#include "journalitem.h"
#include "xstoredfile.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <atomic>

// The journal's stored files.
//
// `journal` holds every kept entry (JournalModel::map()); written whole for
// each new entry, a full journal would cost a megabyte per entry. So it is
// written whole only now and then, and the entries added since go to a record
// beside it, ".journal.velmora-added", as they come: a first line naming the
// `journal` it extends (a digest of its bytes), then one line per entry, the
// entry as a compact JSON object. The record is folded into `journal` when
// the next save is whole: when it has grown as large as the journal, when
// entries went otherwise than by new ones pushing out the oldest (cleared,
// fewer rows kept), at the first save of a run and at exit. A fold writes
// `journal` atomically and then removes the record.
//
// A start reads `journal` and then the record's entries, and trims them to
// the rows kept, as the running model did. A line cut short by a kill is not
// read. A kill between a fold and the record's removal leaves a record that
// names the `journal` before the fold: its entries are in `journal` already,
// and it is not read, so no entry comes back twice.
//
// Threads: the GUI thread hands over what is to be saved (saveWhole, add);
// flush() writes it, in the stored-file writer's thread or, at exit, in the
// GUI thread, one call at a time. What is handed over is shared under a mutex.
class JournalFile
{
public:
    explicit JournalFile(const QString& journalPath);

    // The record of the entries added since `journal` was last written whole.
    static QString recordPath(const QString& journalPath);

    // Reads `journal` as XStoredFile::readJsonObject reads it with the
    // journal's content check (an unreadable one is set aside, its copy's
    // name in *kept), and the entries of the record after its own: *map holds
    // them all, numbered from "0" as in `journal`.
    XStoredFile::Found read(QVariantMap* map, QString* kept);

    // True until `journal` has been written whole by this object, and when
    // the record has grown as large as it: the next save should be whole.
    bool wantsWhole() const;

    // Every kept entry, oldest first: the next flush writes `journal` whole
    // and removes the record. Replaces whatever was handed over before.
    void saveWhole(const QVector<JournalItem>& entries);
    // Entries added since the last hand-over, oldest first: the next flush
    // appends them to the record.
    void add(const QVector<JournalItem>& entries);

    // Writes what was handed over. False when some of it could not be
    // written (reported as a failure to save `journal`); that part stays
    // handed over and is written by the next call.
    bool flush();

private:
    bool writeWhole(const QVector<JournalItem>& entries);
    bool removeRecord();
    bool append(const QVector<JournalItem>& entries);

    const QString m_journalPath;
    const QString m_recordPath;

    QMutex m_mutex;
    bool m_wholeHandedOver = false;
    QVector<JournalItem> m_whole;
    QVector<JournalItem> m_added;

    // The writing side's own, touched by flush() alone.
    // The digest of `journal` as this object last wrote it; empty before.
    QByteArray m_digest;
    qint64 m_journalSize = 0;
    qint64 m_recordSize = 0;
    // A record that may extend an older `journal`: it goes before anything is appended.
    bool m_recordStale = true;

    std::atomic<bool> m_wantsWhole { true };
};
