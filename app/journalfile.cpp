#include "journalfile.h"

#include "journalmodel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>

#include <cerrno>
#include <unistd.h>

namespace {
const char RECORD_KIND[] = "added";
const char DIGEST_KEY[] = "journal";

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The record's first line: the `journal` whose entries it continues.
QByteArray headLine(const QByteArray& digest)
{
    return QJsonDocument(QJsonObject { { QLatin1String(DIGEST_KEY), QString::fromLatin1(digest) } })
               .toJson(QJsonDocument::Compact)
        + '\n';
}

// Compact JSON escapes every line break inside a text: one entry, one line.
QByteArray entryLines(const QVector<JournalItem>& entries)
{
    QByteArray lines;
    for (const JournalItem& entry : entries)
        lines += QJsonDocument(QJsonObject::fromVariantMap(JournalModel::entryMap(entry)))
                     .toJson(QJsonDocument::Compact)
            + '\n';
    return lines;
}
}

JournalFile::JournalFile(const QString& journalPath)
    : m_journalPath(journalPath)
    , m_recordPath(recordPath(journalPath))
{
}

QString JournalFile::recordPath(const QString& journalPath)
{
    return XStoredFile::ownFilePath(journalPath, QLatin1String(RECORD_KIND));
}

XStoredFile::Found JournalFile::read(QVariantMap* map, QString* kept)
{
    QVariantMap stored;
    QString keptAs;
    QByteArray bytes;
    const XStoredFile::Found found
        = XStoredFile::readJsonObject(m_journalPath, &stored, JournalModel::isWellTyped, &keptAs, {}, &bytes);
    // Set aside at once: the next save would replace it.
    if (found == XStoredFile::Found::Unreadable)
        keptAs = XStoredFile::keepUnreadable(m_journalPath);
    if (kept)
        *kept = keptAs;

    // As the model reads them: up to the first gap.
    QVariantMap entries;
    int count = 0;
    for (; JournalModel::isEntry(stored.value(QString::number(count))); ++count)
        entries.insert(QString::number(count), stored.value(QString::number(count)));

    // A journal that did not parse is none this program wrote: no record extends it.
    const QByteArray digest = bytes.isEmpty() ? QByteArray() : digestOf(bytes);
    QFile record(m_recordPath);
    if (!digest.isEmpty() && record.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = record.readAll().split('\n');
        // What follows the last line end is empty, or a line a kill cut short.
        if (lines.size() > 1 && lines.first() + '\n' == headLine(digest)) {
            for (int i = 1; i < lines.size() - 1; ++i) {
                QJsonParseError error;
                const QJsonDocument line = QJsonDocument::fromJson(lines.at(i), &error);
                if (error.error == QJsonParseError::NoError && line.isObject())
                    entries.insert(QString::number(count++), line.object().toVariantMap());
            }
        }
    }
    *map = entries;
    return found;
}

bool JournalFile::wantsWhole() const
{
    return m_wantsWhole;
}

void JournalFile::saveWhole(const QVector<JournalItem>& entries)
{
    QMutexLocker lock(&m_mutex);
    m_wholeHandedOver = true;
    m_whole = entries;
    m_added.clear();
}

void JournalFile::add(const QVector<JournalItem>& entries)
{
    QMutexLocker lock(&m_mutex);
    m_added += entries;
}

bool JournalFile::flush()
{
    bool whole = false;
    QVector<JournalItem> wholeEntries;
    QVector<JournalItem> added;
    {
        QMutexLocker lock(&m_mutex);
        whole = m_wholeHandedOver;
        m_wholeHandedOver = false;
        wholeEntries.swap(m_whole);
        added.swap(m_added);
    }
    const bool wholeWritten = !whole || writeWhole(wholeEntries);
    bool written = wholeWritten && (!m_recordStale || removeRecord());
    // Before `journal` was written whole here, no record can say which one it
    // extends: such entries wait for the whole save that wantsWhole() asks for.
    const bool appendable = !m_digest.isEmpty();
    if (written && appendable && !added.isEmpty())
        written = append(added);
    if (written && (appendable || added.isEmpty()))
        return true;

    QMutexLocker lock(&m_mutex);
    // Whatever was handed over since is newer; a whole save holds all of this.
    if (m_wholeHandedOver)
        return written;
    if (!wholeWritten) {
        m_wholeHandedOver = true;
        m_whole = wholeEntries;
    }
    m_added = added + m_added;
    return written;
}

bool JournalFile::writeWhole(const QVector<JournalItem>& entries)
{
    const QByteArray bytes
        = QJsonDocument(QJsonObject::fromVariantMap(JournalModel::mapOf(entries))).toJson(QJsonDocument::Indented);
    if (!XStoredFile::write(m_journalPath, bytes))
        return false;
    m_digest = digestOf(bytes);
    m_journalSize = bytes.size();
    // Whatever the record held is in `journal` now.
    m_recordStale = true;
    m_recordSize = 0;
    m_wantsWhole = false;
    return true;
}

bool JournalFile::removeRecord()
{
    if (::unlink(QFile::encodeName(m_recordPath).constData()) != 0 && errno != ENOENT) {
        XStoredFile::reportFailure(m_journalPath, qt_error_string(errno));
        return false;
    }
    m_recordStale = false;
    return true;
}

bool JournalFile::append(const QVector<JournalItem>& entries)
{
    const QByteArray lines = entryLines(entries);
    const QByteArray head = m_recordSize == 0 ? headLine(m_digest) : QByteArray();
    if (!XStoredFile::append(m_recordPath, head + lines, m_journalPath)) {
        // Should the record not have been cut back to whole lines, nothing
        // more is added to it: the next save is whole and removes it.
        m_wantsWhole = true;
        return false;
    }
    m_recordSize += head.size() + lines.size();
    // A checkpoint, as a write-ahead log has one: each entry costs its line
    // and, spread over the entries, about one more.
    m_wantsWhole = m_recordSize >= m_journalSize;
    return true;
}
