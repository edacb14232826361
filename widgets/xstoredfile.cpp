#include "xstoredfile.h"

#include "xstoredcontent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryFile>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char UNREADABLE_SUFFIX[] = ".unreadable";
const char ORIGINAL_SUFFIX[] = ".original";
// What the program puts beside a stored file for its own use is named
// ".<name>.velmora-...": a name that nothing else makes, so that whatever a
// kill leaves of it can be removed at the next start without touching a file
// that somebody else put there.
const char OWN_NAME_INFIX[] = ".velmora-";
const char OWN_TEMPORARY_KIND[] = "save-";
const char OWN_TEMPORARY_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const int OWN_TEMPORARY_SUFFIX_LENGTH = 6;
// Tries at a free temporary name before giving up: each is one in 56 billion to be taken.
const int TEMPORARY_NAME_ATTEMPTS = 8;
const mode_t PERMISSION_BITS = 07777;
// What a new file gets before the umask, as QFile and QSaveFile give it.
const mode_t NEW_FILE_MODE = 0666;
// Until it holds the rights of the file it replaces, nobody else may read it.
const mode_t PRIVATE_MODE = 0600;
const char UTF8_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const char SCRATCH_INI_NAME[] = "settings.ini";
const char SCRATCH_PROBE_NAME[] = "probe.ini";
// What a probe of the scratch folder writes beyond the text that came out cut short.
const int SCRATCH_PROBE_BLOCK = 64 * 1024;

XStoredFile::FailureHandler& failureHandler()
{
    static XStoredFile::FailureHandler handler;
    return handler;
}

XStoredFile::ModeRefusedHandler& modeRefusedHandler()
{
    static XStoredFile::ModeRefusedHandler handler;
    return handler;
}

// What a file system says that cannot change a file's mode at all: FAT
// through FUSE (ENOSYS), a mount or a share that denies it (EPERM), one
// without modes (ENOTSUP, which is EOPNOTSUPP on Linux).
bool isModeRefusal(int error)
{
    return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

void tellModeRefused(const QString& path, mode_t mode, int error)
{
    if (modeRefusedHandler())
        modeRefusedHandler()(path, uint(mode), qt_error_string(error));
}

// The files whose last write failed.
struct FailedFiles
{
    QMutex mutex;
    QSet<QString> paths;
};

FailedFiles& failedFiles()
{
    static FailedFiles files;
    return files;
}

// Files read converted whose copy could not be written: until it is, the
// file itself is the only record of what it held, and is not replaced.
FailedFiles& uncopiedFiles()
{
    static FailedFiles files;
    return files;
}

bool parseObject(const QByteArray& data, QJsonObject* object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

// Reads the file as a JSON object into *map, and its bytes into *data when
// asked; false when it does not open, does not parse or is no object.
bool readObject(const QString& path, QVariantMap* map, QByteArray* data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    QJsonObject object;
    if (!parseObject(bytes, &object))
        return false;
    *map = object.toVariantMap();
    XStoredContent::remember(path, *map);
    if (data)
        *data = bytes;
    return true;
}

// A disk that takes a write in part (a nearly full one) leaves QFileDevice
// without a reason; the rest, written again, fails at once with the system's
// own. The file is opened unbuffered, so every write reaches the system.
bool writeAll(QFileDevice* file, const QByteArray& data)
{
    Q_ASSERT(file->openMode() & QIODevice::Unbuffered);
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 step = file->write(data.constData() + written, data.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

// Whether the file holds exactly these bytes. Only a file of the same size is read.
bool holdsExactly(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.size() != data.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == data;
}

// ".<name>.velmora-<kind>" beside the file.
QString ownPath(const QString& path, const QString& kind)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QLatin1String(OWN_NAME_INFIX) + kind;
}

QString ownTemporaryPath(const QString& path)
{
    QString suffix = QLatin1String(OWN_TEMPORARY_KIND);
    const int letters = int(sizeof(OWN_TEMPORARY_LETTERS)) - 1;
    for (int i = 0; i < OWN_TEMPORARY_SUFFIX_LENGTH; ++i)
        suffix += QLatin1Char(OWN_TEMPORARY_LETTERS[QRandomGenerator::global()->bounded(letters)]);
    return ownPath(path, suffix);
}

mode_t modeOf(QFileDevice::Permissions permissions)
{
    const struct
    {
        QFileDevice::Permissions flags;
        mode_t bit;
    } bits[] = { { QFileDevice::ReadOwner | QFileDevice::ReadUser, S_IRUSR },
        { QFileDevice::WriteOwner | QFileDevice::WriteUser, S_IWUSR },
        { QFileDevice::ExeOwner | QFileDevice::ExeUser, S_IXUSR }, { QFileDevice::ReadGroup, S_IRGRP },
        { QFileDevice::WriteGroup, S_IWGRP }, { QFileDevice::ExeGroup, S_IXGRP },
        { QFileDevice::ReadOther, S_IROTH }, { QFileDevice::WriteOther, S_IWOTH },
        { QFileDevice::ExeOther, S_IXOTH } };
    mode_t mode = 0;
    for (const auto& bit : bits) {
        if (permissions & bit.flags)
            mode |= bit.bit;
    }
    return mode;
}

// A descriptor that is closed however the write ends.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const { return m_fd; }
    // Closes it now, for the error close() may tell (a write the system took
    // but could not put on the disk).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd = -1;
};

// Links the unnamed file into the folder under a temporary name of our own.
bool linkUnnamed(int fd, const QString& path, QByteArray* linkedName)
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        const QByteArray name = QFile::encodeName(ownTemporaryPath(path));
        if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *linkedName = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A new file at the temporary name of our own, for a file system that has no unnamed files.
int openNamed(const QString& path, mode_t mode, QByteArray* name)
{
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        *name = QFile::encodeName(ownTemporaryPath(path));
        const int fd = ::open(name->constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes all of data; 0, or the error that stopped it. A disk that takes a
// write in part (a nearly full one) says why only when the rest is written
// again.
int writeWhole(int fd, const QByteArray& data)
{
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t step = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return errno;
        if (step == 0)
            return ENOSPC;
        written += step;
    }
    return 0;
}

// Puts the data in place of the file, whole or not at all. The content is
// written to a file without a name in the same folder (one of our own name
// where the file system has no unnamed files), checked at every write, synced
// to the disk, and only then named and renamed over the file, so that a kill
// or a power cut at any moment leaves the old file or the new one, whole. As
// QSaveFile does, a symbolic link is written through, and the file keeps its
// rights unless others are asked for.
bool writeAtomically(
    const QString& path, const QByteArray& data, QFileDevice::Permissions permissions, QString* reason)
{
    const QFileInfo info(path);
    const QString finalPath = info.isSymLink() ? info.symLinkTarget() : path;
    const QByteArray finalName = QFile::encodeName(finalPath);
    struct stat existing
    {
    };
    const bool replacing = ::stat(finalName.constData(), &existing) == 0;
    const bool ownMode = permissions || replacing;
    const mode_t mode
        = permissions ? modeOf(permissions) : replacing ? (existing.st_mode & PERMISSION_BITS) : NEW_FILE_MODE;
    const mode_t createMode = ownMode ? PRIVATE_MODE : NEW_FILE_MODE;

    QByteArray linkedName;
    const QByteArray folder = QFile::encodeName(QFileInfo(finalPath).absolutePath());
    // An unnamed file is named through /proc.
    static const bool canName = QFileInfo(QStringLiteral("/proc/self/fd")).isDir();
    int fd = canName ? ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode) : -1;
    if (!canName || (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)))
        fd = openNamed(finalPath, createMode, &linkedName);
    Descriptor file(fd);
    const auto failed = [&](int error) {
        *reason = qt_error_string(error);
        if (!linkedName.isEmpty())
            ::unlink(linkedName.constData());
        return false;
    };
    if (file.fd() < 0)
        return failed(errno);
    if (ownMode) {
        struct stat made
        {
        };
        const bool hasMode = ::fstat(file.fd(), &made) == 0 && (made.st_mode & PERMISSION_BITS) == mode;
        if (!hasMode && ::fchmod(file.fd(), mode) != 0) {
            // The content matters more than the mode the file system will not keep.
            if (!isModeRefusal(errno))
                return failed(errno);
            tellModeRefused(finalPath, mode, errno);
        }
    }
    if (const int error = writeWhole(file.fd(), data))
        return failed(error);
    if (::fdatasync(file.fd()) != 0)
        return failed(errno);
    if (linkedName.isEmpty() && !linkUnnamed(file.fd(), finalPath, &linkedName))
        return failed(errno);
    if (!file.close())
        return failed(errno);
    if (::rename(linkedName.constData(), finalName.constData()) != 0)
        return failed(errno);
    return true;
}

// A file left as it is still gets the rights it is to be written with: an
// older one may have been readable by everyone.
bool narrowedTo(const QString& path, QFileDevice::Permissions permissions)
{
    // The "user" bits only repeat the owner's or others' for the caller.
    const QFileDevice::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (!permissions || (QFile::permissions(path) & ~userBits) == (permissions & ~userBits))
        return true;
    const mode_t mode = modeOf(permissions);
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0) {
        if (isModeRefusal(errno)) {
            tellModeRefused(path, mode, errno);
            return true;
        }
        XStoredFile::reportFailure(path, qt_error_string(errno));
        return false;
    }
    return true;
}

// Appends to the file and syncs; a write that stops part-way is cut back.
bool appendSynced(const QString& path, const QByteArray& data, QString* reason)
{
    const QByteArray name = QFile::encodeName(path);
    Descriptor file(::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE));
    const auto failed = [reason](int error) {
        *reason = qt_error_string(error);
        return false;
    };
    struct stat before
    {
    };
    if (file.fd() < 0 || ::fstat(file.fd(), &before) != 0)
        return failed(errno);
    const auto cutBack = [&](int error) {
        if (::ftruncate(file.fd(), before.st_size) != 0)
            qWarning("%s could not be cut back to %lld bytes", name.constData(), qlonglong(before.st_size));
        return failed(error);
    };
    if (const int error = writeWhole(file.fd(), data))
        return cutBack(error);
    if (::fdatasync(file.fd()) != 0)
        return cutBack(errno);
    if (!file.close())
        return failed(errno);
    // A file made just now is named in its folder only once the folder is on the disk too.
    if (before.st_size == 0) {
        Descriptor folder(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.fd() >= 0)
            ::fsync(folder.fd());
    }
    return true;
}

// Whether an object in the JSON document, which parsed, gives a member
// twice: the parser keeps one of them, and a save would drop the other.
bool givesAMemberTwice(const QByteArray& json)
{
    struct Container
    {
        bool isObject = false;
        bool expectsName = false;
        QSet<QString> names;
    };
    QVector<Container> open;
    for (int i = 0; i < json.size(); ++i) {
        const char ch = json.at(i);
        switch (ch) {
        case '{':
            open.append({ true, true, {} });
            break;
        case '[':
            open.append({ false, false, {} });
            break;
        case '}':
        case ']':
            if (!open.isEmpty())
                open.removeLast();
            break;
        case ',':
            if (!open.isEmpty() && open.last().isObject)
                open.last().expectsName = true;
            break;
        case ':':
            if (!open.isEmpty())
                open.last().expectsName = false;
            break;
        case '"': {
            int end = i + 1;
            bool escaped = false;
            for (; end < json.size() && json.at(end) != '"'; ++end) {
                if (json.at(end) == '\\') {
                    escaped = true;
                    ++end;
                }
            }
            if (!open.isEmpty() && open.last().isObject && open.last().expectsName) {
                const QByteArray spelt = json.mid(i, end - i + 1);
                // An escape may spell a name another way: read as the parser reads it.
                const QString name = escaped
                    ? QJsonDocument::fromJson("[" + spelt + "]").array().at(0).toString()
                    : QString::fromUtf8(spelt.mid(1, spelt.size() - 2));
                if (open.last().names.contains(name))
                    return true;
                open.last().names.insert(name);
            }
            i = end;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

bool isLineBreak(char ch)
{
    return ch == '\n' || ch == '\r';
}

// QSettings' writer escapes line breaks, quotes and backslashes inside values,
// so in a file it wrote every entry ends with its line. A stray quote or a
// backslash at the end of a line makes the reader take the following lines,
// keys and all, as part of one value; QSettings reports no error for that.
bool valueRunsOverLineEnd(const QByteArray& data)
{
    bool inQuotes = false;
    bool inComment = false;
    for (int i = 0; i < data.size(); ++i) {
        const char ch = data.at(i);
        if (isLineBreak(ch)) {
            if (inQuotes)
                return true;
            inComment = false;
        } else if (inComment) {
            continue;
        } else if (ch == '\\') {
            if (i + 1 < data.size() && isLineBreak(data.at(i + 1)))
                return true;
            ++i;
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';' && !inQuotes) {
            inComment = true;
        }
    }
    return inQuotes;
}

// The elements of an INI value: split at commas outside quotes, trimmed,
// the quotes of a quoted element removed.
QList<QByteArray> valueElements(const QByteArray& value)
{
    QList<QByteArray> elements;
    QByteArray current;
    bool inQuotes = false;
    for (int i = 0; i < value.size(); ++i) {
        const char ch = value.at(i);
        if (ch == '\\' && i + 1 < value.size()) {
            current += ch;
            current += value.at(++i);
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ',' && !inQuotes) {
            elements.append(current.trimmed());
            current.clear();
        } else if (ch == ';' && !inQuotes) {
            break;
        } else {
            current += ch;
        }
    }
    elements.append(current.trimmed());
    return elements;
}

// Typed values are written as "@Type(...)" and a text that starts with "@"
// as "@@...": an element that starts with a single "@" but is no complete
// typed value was cut short (a save or a copy that did not finish) and reads
// back as a plain text in place of its value.
bool hasTypedValueCutShort(const QByteArray& data)
{
    static const QRegularExpression typedValue(
        QStringLiteral("^@[A-Za-z]+\\(.*\\)$"), QRegularExpression::DotMatchesEverythingOption);
    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('['))
            continue;
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QList<QByteArray> elements = valueElements(line.mid(equals + 1));
        for (const QByteArray& element : elements) {
            if (element.startsWith('@') && !element.startsWith("@@")
                && !typedValue.match(QString::fromLatin1(element)).hasMatch())
                return true;
        }
    }
    return false;
}

// QSettings' writer ends every line, the last one too, with a line feed, and a
// file it read back holds every key: text cut short anywhere fails one of the two.
bool isCompleteIni(const QByteArray& text, const QStringList& keys, const QString& probePath)
{
    if (keys.isEmpty())
        return true;
    if (!text.endsWith('\n'))
        return false;
    QFile probeFile(probePath);
    if (!probeFile.open(QIODevice::WriteOnly) || probeFile.write(text) != text.size() || !probeFile.flush())
        return false;
    probeFile.close();
    // Under a name of its own: QSettings keeps what it parsed of a path, and
    // would answer for the scratch file from memory.
    const QSettings probe(probePath, QSettings::IniFormat);
    QStringList read = probe.allKeys();
    QStringList expected = keys;
    std::sort(read.begin(), read.end());
    std::sort(expected.begin(), expected.end());
    return probe.status() == QSettings::NoError && read == expected;
}

// QSettings does not tell why its save failed: writing as much again in the
// same folder does.
QString scratchFailure(const QString& folder, qint64 writtenSize)
{
    QFile probe(folder + QLatin1Char('/') + QLatin1String(SCRATCH_PROBE_NAME));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return probe.errorString();
    const QByteArray block(SCRATCH_PROBE_BLOCK, ' ');
    for (qint64 written = 0; written <= writtenSize; written += block.size()) {
        if (!writeAll(&probe, block))
            return probe.errorString();
    }
    return QCoreApplication::translate("XStoredFile", "its new content could not be written completely in %1")
        .arg(QDir::toNativeSeparators(folder));
}

// A folder of our own beside the file, removed with everything in it when
// the object goes. Made with the owner's rights at once: QTemporaryDir sets
// them afterwards and gives up where the file system refuses mode changes.
class ScratchFolder
{
public:
    explicit ScratchFolder(const QString& path)
    {
        for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
            const QString candidate = ownTemporaryPath(path);
            if (::mkdir(QFile::encodeName(candidate).constData(), S_IRWXU) == 0) {
                m_path = candidate;
                return;
            }
            m_error = errno;
            if (m_error != EEXIST)
                return;
        }
    }
    ~ScratchFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    QString errorString() const { return qt_error_string(m_error); }

private:
    QString m_path;
    int m_error = 0;
};

// The text QSettings writes for these values, made in a scratch folder so
// that the stored file is only ever written by the one writer. The folder is
// one of our own beside the file: the disk the file is to be written to is
// the one that needs room, not the system's temporary folder.
bool iniText(const QString& path, const QVariantMap& values, QByteArray* text, QString* reason)
{
    const ScratchFolder scratch(path);
    if (!scratch.isValid()) {
        *reason = scratch.errorString();
        return false;
    }
    const QString scratchPath = scratch.filePath(QLatin1String(SCRATCH_INI_NAME));
    {
        QSettings copy(scratchPath, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            copy.setValue(it.key(), it.value());
        copy.sync();
        if (copy.status() != QSettings::NoError) {
            *reason = scratchFailure(scratch.path(), 0);
            return false;
        }
    }
    QFile file(scratchPath);
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!isCompleteIni(written, values.keys(), scratch.filePath(QLatin1String(SCRATCH_PROBE_NAME)))) {
        *reason = scratchFailure(scratch.path(), written.size());
        return false;
    }
    *text = written;
    return true;
}

}

bool XStoredFile::readJsonObject(const QString& path, QVariantMap* map)
{
    return readObject(path, map, nullptr);
}

XStoredFile::Found XStoredFile::readJsonObject(
    const QString& path, QVariantMap* map, const ContentCheck& check, QString* kept, Permissions permissions,
    QByteArray* bytes)
{
    if (kept)
        kept->clear();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Found::Missing;
    QByteArray data;
    if (!readObject(path, map, &data))
        return Found::Unreadable;
    if (bytes)
        *bytes = data;
    const bool repeated = givesAMemberTwice(data);
    if (!repeated && check(*map))
        return Found::WellTyped;
    const QString copy = keepCopy(path, data, permissions);
    if (kept)
        *kept = copy;
    return repeated ? Found::RepeatedMember : Found::Converted;
}

bool XStoredFile::membersHaveTypes(const QVariantMap& map, const MemberTypes& types)
{
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        const auto member = map.constFind(it.key());
        if (member == map.cend())
            continue;
        const QJsonValue::Type type = QJsonValue::fromVariant(member.value()).type();
        if (type != it.value() && type != QJsonValue::Null)
            return false;
    }
    return true;
}

bool XStoredFile::fitsInt(const QVariant& value)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (!json.isDouble())
        return true;
    const double number = json.toDouble();
    return std::trunc(number) == number && number >= std::numeric_limits<int>::min()
        && number <= std::numeric_limits<int>::max();
}

bool XStoredFile::readsAsDateTime(const QVariant& value)
{
    if (QJsonValue::fromVariant(value).type() != QJsonValue::String)
        return true;
    return value.toString().isEmpty() || value.toDateTime().isValid();
}

QByteArray XStoredFile::withoutByteOrderMark(const QByteArray& iniData)
{
    return iniData.startsWith(UTF8_BYTE_ORDER_MARK) ? iniData.mid(int(qstrlen(UTF8_BYTE_ORDER_MARK)))
                                                    : iniData;
}

bool XStoredFile::isReadableOrMissing(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject object;
    return parseObject(file.readAll(), &object);
}

bool XStoredFile::isReadableIniOrMissing(
    const QString& path, const std::function<bool(const QSettings& settings)>& check)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (info.isDir())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = withoutByteOrderMark(file.readAll());
    file.close();
    // An empty file holds nothing that a save could destroy.
    if (data.trimmed().isEmpty())
        return true;
    if (valueRunsOverLineEnd(data) || hasTypedValueCutShort(data))
        return false;
    // QSettings keeps what it parsed of a path for later objects on that path
    // and may take a rewritten file for the one it knows: a copy under a
    // fresh name is always read. It lies beside the file, on the disk that
    // has to have room for the file anyway; the system's temporary folder,
    // which may be full, only where that fails.
    QTemporaryFile besideFile(ownPath(path, QLatin1String(OWN_TEMPORARY_KIND) + QStringLiteral("XXXXXX")));
    QTemporaryFile inTemporaryFolder;
    const auto copied = [&data](QTemporaryFile* copy) {
        return copy->open() && copy->write(data) == data.size() && copy->flush();
    };
    QTemporaryFile* copy = &besideFile;
    if (!copied(copy)) {
        copy = &inTemporaryFolder;
        if (!copied(copy))
            return true;
    }
    QSettings probe(copy->fileName(), QSettings::IniFormat);
    // Sections are parsed when first used: allKeys() makes QSettings read all.
    probe.allKeys();
    return probe.status() == QSettings::NoError && (!check || check(probe));
}

QString XStoredFile::keepAside(const QString& path, Permissions permissions)
{
    // Never overwrite an earlier kept copy: number the later ones.
    QString target = path + QLatin1String(UNREADABLE_SUFFIX);
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QLatin1String(UNREADABLE_SUFFIX) + QLatin1Char('.') + QString::number(n);
    // QDir::rename: a folder in the place of the file is moved aside as well.
    if (!QDir().rename(path, target))
        return QString();
    if (permissions && QFileInfo(target).isFile())
        QFile::setPermissions(target, permissions);
    return target;
}

QString XStoredFile::keepUnreadable(const QString& path, Permissions permissions)
{
    if (isReadableOrMissing(path))
        return QString();
    return keepAside(path, permissions);
}

QString XStoredFile::keepCopy(const QString& path, Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportFailure(path + QLatin1String(ORIGINAL_SUFFIX), file.errorString());
        QMutexLocker lock(&uncopiedFiles().mutex);
        uncopiedFiles().paths.insert(path);
        return QString();
    }
    return keepCopy(path, file.readAll(), permissions);
}

QString XStoredFile::keepCopy(const QString& path, const QByteArray& data, Permissions permissions)
{
    // A file met again unchanged (the program did not get to save it) has its copy already.
    const QString base = path + QLatin1String(ORIGINAL_SUFFIX);
    QString target = base;
    bool kept = false;
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        if (QFileInfo(target).isFile() && !QFileInfo(target).isSymLink() && holdsExactly(target, data)) {
            kept = narrowedTo(target, permissions);
            break;
        }
        target = base + QLatin1Char('.') + QString::number(n);
    }
    if (!kept)
        kept = write(target, data, permissions);
    QMutexLocker lock(&uncopiedFiles().mutex);
    if (kept)
        uncopiedFiles().paths.remove(path);
    else
        uncopiedFiles().paths.insert(path);
    return kept ? target : QString();
}

QString XStoredFile::keepUnreadableIni(
    const QString& path, const std::function<bool(const QSettings& settings)>& check)
{
    if (isReadableIniOrMissing(path, check))
        return QString();
    return keepAside(path);
}

QStringList XStoredFile::removeSaveLeftovers(const QString& folder, const QString& storedNameWildcard)
{
    QStringList literalParts = storedNameWildcard.split(QLatin1Char('*'));
    for (QString& part : literalParts)
        part = QRegularExpression::escape(part);
    // Its own temporaries, and those of the copies kept beside it ("users.original").
    const QRegularExpression ownName(QStringLiteral("^\\.(") + literalParts.join(QStringLiteral(".*"))
        + QStringLiteral(")(\\..+)?")
        + QRegularExpression::escape(QLatin1String(OWN_NAME_INFIX) + QLatin1String(OWN_TEMPORARY_KIND))
        + QStringLiteral(".+$"));
    QStringList removed;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !ownName.match(entry.fileName()).hasMatch())
            continue;
        // A scratch folder of a settings save holds nothing but our own files.
        const bool gone
            = entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
        if (gone)
            removed.append(entry.fileName());
    }
    return removed;
}

bool XStoredFile::append(const QString& path, const QByteArray& data, const QString& reportedAs)
{
    QString reason;
    if (!appendSynced(path, data, &reason)) {
        reportFailure(reportedAs, reason);
        return false;
    }
    reportSuccess(reportedAs);
    return true;
}

QString XStoredFile::ownFilePath(const QString& path, const QString& kind)
{
    return ownPath(path, kind);
}

bool XStoredFile::write(const QString& path, const QByteArray& data, Permissions permissions)
{
    return replace(path, data, permissions,
        [permissions](const QString& damaged) { keepUnreadable(damaged, permissions); });
}

bool XStoredFile::replace(const QString& path, const QByteArray& data, Permissions permissions,
    const std::function<void(const QString& path)>& keepDamaged)
{
    // Rewriting what is there already would cost a sync to disk per file and
    // a new time stamp on every file at every exit, for nothing.
    if (holdsExactly(path, data)) {
        if (!narrowedTo(path, permissions))
            return false;
        reportSuccess(path);
        return true;
    }
    bool uncopied = false;
    {
        QMutexLocker lock(&uncopiedFiles().mutex);
        uncopied = uncopiedFiles().paths.contains(path);
    }
    if (uncopied && keepCopy(path, permissions).isEmpty()) {
        reportFailure(path,
            QCoreApplication::translate("XStoredFile", "the file as it was could not be kept beside it yet"));
        return false;
    }
    XStoredContent::forget(path);
    keepDamaged(path);
    QString reason;
    if (!writeAtomically(path, data, permissions, &reason)) {
        reportFailure(path, reason);
        return false;
    }
    reportSuccess(path);
    return true;
}

bool XStoredFile::writeJsonObject(const QString& path, const QVariantMap& map, Permissions permissions)
{
    // A file known to hold the content already is neither serialised again
    // nor read: with thousands of unchanged widgets that is most of an exit.
    if (XStoredContent::stillHolds(path, map)) {
        if (!narrowedTo(path, permissions))
            return false;
        reportSuccess(path);
        return true;
    }
    if (!write(
            path, QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented), permissions)) {
        XStoredContent::forget(path);
        return false;
    }
    XStoredContent::remember(path, map);
    return true;
}

QVariantMap XStoredFile::settingsValues(const QSettings& settings)
{
    // Keys are relative to an open group: the whole content is wanted.
    Q_ASSERT(settings.group().isEmpty());
    QVariantMap values;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        values.insert(key, settings.value(key));
    return values;
}

bool XStoredFile::writeIni(const QString& path, const QSettings& settings)
{
    return writeIni(path, settingsValues(settings));
}

bool XStoredFile::writeIni(const QString& path, const QVariantMap& values)
{
    QByteArray text;
    QString reason;
    if (!iniText(path, values, &text, &reason)) {
        reportFailure(path, reason);
        return false;
    }
    return replace(path, text, {}, [](const QString& damaged) { keepUnreadableIni(damaged); });
}

void XStoredFile::setFailureHandler(FailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void XStoredFile::setModeRefusedHandler(ModeRefusedHandler handler)
{
    modeRefusedHandler() = std::move(handler);
}

void XStoredFile::reportFailure(const QString& path, const QString& reason)
{
    {
        QMutexLocker lock(&failedFiles().mutex);
        failedFiles().paths.insert(path);
    }
    if (failureHandler())
        failureHandler()(path, reason);
}

void XStoredFile::reportSuccess(const QString& path)
{
    QMutexLocker lock(&failedFiles().mutex);
    failedFiles().paths.remove(path);
}

bool XStoredFile::anyWriteFailed()
{
    QMutexLocker lock(&failedFiles().mutex);
    return !failedFiles().paths.isEmpty();
}

bool XStoredFile::hasFailed(const QString& path)
{
    QMutexLocker lock(&failedFiles().mutex);
    return failedFiles().paths.contains(path);
}
