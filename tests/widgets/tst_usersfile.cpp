/*
 * Qt Test cases for UsersFile, which turns a JSON object of numbered members into UserItem records
 * and writes such records back. Each case works in a QTemporaryDir and calls
 * UsersFile::usersFromMap, read or write directly. The Users holder owns the records a read
 * returns. read reports through two out pointers how it found the file and the name of any copy it
 * kept beside it. Later cases check that a write leaves the file, and any kept copy, readable and
 * writable by the owner only.
 */
#include "useritem.h"
#include "usersfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Needed so XStoredFile::Found can serve as a QTest data column and as a QFETCH type.
Q_DECLARE_METATYPE(XStoredFile::Found)

class tst_UsersFile : public QObject
{
    Q_OBJECT

private slots:
    void usersFromMap_data();
    void usersFromMap();
    void missingOrUnreadableFileGivesNoUsers_data();
    void missingOrUnreadableFileGivesNoUsers();
    void writeAndReadBack();
    void passwordsReadableByTheOwnerOnly_data();
    void passwordsReadableByTheOwnerOnly();
    void unchangedFileNarrowedToTheOwner();
    void valuesAReadWouldChangeKeepACopy_data();
    void valuesAReadWouldChangeKeepACopy();
};

namespace {
// Every group and other bit; ownerOnly fails if any one of them is set.
const QFileDevice::Permissions OTHERS_RIGHTS = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
// The rights rw-r--r--, which ownerOnly rejects because ReadGroup and ReadOther are set.
const QFileDevice::Permissions READABLE_BY_ALL
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// True only when no group or other bit is set and the owner may both read and write, so a file
// left at owner read-only also fails.
bool ownerOnly(const QString& path)
{
    const QFileDevice::Permissions rights = QFile::permissions(path);
    return (rights & OTHERS_RIGHTS) == 0 && (rights & QFileDevice::ReadOwner) && (rights & QFileDevice::WriteOwner);
}

// Owns the records a read returns and deletes them on destruction, so they are freed even when a
// QVERIFY returns early.
struct Users
{
    explicit Users(QList<UserItem*> list)
        : list(std::move(list))
    {
    }
    ~Users() { qDeleteAll(list); }
    // Keeps list order, so comparing the result checks the order of the users as well as their
    // names.
    QStringList fullNames() const
    {
        QStringList names;
        for (const UserItem* user : list)
            names << user->fullName;
        return names;
    }
    QList<UserItem*> list;
};
}

void tst_UsersFile::usersFromMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("fullNames");

    // Keys sort as numbers: text order would give "1", "10", "2", that is A, C, B, while the
    // expected result is A, B, C.
    QTest::newRow("numeric order, not text order")
        << QByteArray(R"({"10": {"fullName": "C"}, "2": {"fullName": "B"}, "1": {"fullName": "A"}})")
        << QStringList { "A", "B", "C" };
    QTest::newRow("gap passed over") << QByteArray(R"({"1": {"fullName": "A"}, "4": {"fullName": "D"}})")
                                     << QStringList { "A", "D" };
    // Only the null member is skipped; the string, number and array each still give a user, with
    // an empty fullName.
    QTest::newRow("null passed over, other entries converted") << QByteArray(
        R"({"1": {"fullName": "A"}, "2": null, "3": "text", "4": 5, "5": [1], "6": {"fullName": "F"}})")
                                                               << QStringList { "A", "", "", "", "F" };
    // Of all these keys only "1" is taken; zero, a sign, a leading space or zero, a fraction and
    // the empty name each disqualify a key.
    QTest::newRow("names that are no user number ignored")
        << QByteArray(R"({"abc": {"fullName": "X"}, "0": {"fullName": "X"}, "-1": {"fullName": "X"},
                         "01": {"fullName": "X"}, "+2": {"fullName": "X"}, " 3": {"fullName": "X"},
                         "1.5": {"fullName": "X"}, "": {"fullName": "X"}, "1": {"fullName": "A"}})")
        << QStringList { "A" };
    // 99999999999999999999 is beyond 64 bits and 4000000000 beyond a 32-bit int, yet both must
    // sort after "1" and keep their numeric order.
    QTest::newRow("huge numbers read in order, not counted up to") << QByteArray(
        R"({"99999999999999999999": {"fullName": "C"}, "4000000000": {"fullName": "B"},
                         "1": {"fullName": "A"}})") << QStringList { "A", "B", "C" };
    QTest::newRow("no members") << QByteArray("{}") << QStringList();
}

void tst_UsersFile::usersFromMap()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, fullNames);

    const QJsonDocument document = QJsonDocument::fromJson(json);
    QVERIFY(document.isObject());
    // toVariantMap hands usersFromMap the same shape of map that a parsed file would give it.
    const Users users(UsersFile::usersFromMap(document.object().toVariantMap()));
    QCOMPARE(users.fullNames(), fullNames);
}

void tst_UsersFile::missingOrUnreadableFileGivesNoUsers_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    // Every row must give an empty list: no file, JSON cut off partway, and a top-level array in
    // place of an object.
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("cut short") << QByteArray(R"({"1": {"fullName": "A")") << true;
    QTest::newRow("not an object") << QByteArray(R"([{"fullName": "A"}])") << true;
}

void tst_UsersFile::missingOrUnreadableFileGivesNoUsers()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath("users");
    // The QFile goes out of scope at the closing brace, which closes and flushes it before read
    // opens the path.
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const Users users(UsersFile::read(path));
    QVERIFY(users.list.isEmpty());
}

void tst_UsersFile::writeAndReadBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("users");

    UserItem signedIn;
    signedIn.fullName = "Anna Berg";
    signedIn.userName = "anna";
    signedIn.access = { { "Hall", ReadAndWrite }, { "Yard", ReadOnly } };
    signedIn.lastWebRequest = { QDateTime(QDate(2020, 1, 17), QTime(10, 11, 12)), "10.0.0.7" };
    UserItem neverSignedIn;
    neverSignedIn.fullName = "Tomas Verlen";
    // Users are numbered from 1 in list order, which the key check below relies on.
    QVERIFY(UsersFile::write(path, { &signedIn, &neverSignedIn }));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(stored.keys(), QStringList({ "1", "2" }));
    const QJsonValue storedTime
        = stored.value("1").toObject().value("lastWebRequest").toObject().value("dateTime");
    // The sign-in time is stored as an ISO date-time string.
    QVERIFY(QDateTime::fromString(storedTime.toString(), Qt::ISODate).isValid());
    // A user who never made a web request is stored with a null dateTime, not an empty string.
    QVERIFY(stored.value("2").toObject().value("lastWebRequest").toObject().value("dateTime").isNull());

    const Users users(UsersFile::read(path));
    QCOMPARE(users.list.size(), 2);
    // Comparing map() covers every field, including both access rights and the request address.
    QCOMPARE(users.list.at(0)->map(), signedIn.map());
    QCOMPARE(users.list.at(1)->map(), neverSignedIn.map());
}

void tst_UsersFile::passwordsReadableByTheOwnerOnly_data()
{
    QTest::addColumn<QByteArray>("content");
    // Permission flags are carried as an int and turned back into Permissions before use.
    QTest::addColumn<int>("rights");
    // The copy kept beside the file, by its suffix; empty for none.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<XStoredFile::Found>("found");
    QTest::addColumn<int>("usersRead");
    // Empty content means no file is created, so the rights value 0 is never applied.
    QTest::newRow("new file") << QByteArray() << 0 << QString() << XStoredFile::Found::Missing << 0;
    QTest::newRow("good file readable by all")
        << QByteArray(R"({"1": {"userName": "anna"}})") << int(READABLE_BY_ALL) << QString()
        << XStoredFile::Found::WellTyped << 1;
    QTest::newRow("good file writable by all")
        << QByteArray(R"({"1": {"userName": "anna"}})") << int(READABLE_BY_ALL | QFileDevice::WriteOther)
        << QString() << XStoredFile::Found::WellTyped << 1;
    // Unparsable content gives no users but is kept as ".unreadable"; a password held as an array
    // parses, gives one user, and the original is kept as ".original".
    QTest::newRow("file that does not parse")
        << QByteArray(R"({"1": {"password": "se)") << int(READABLE_BY_ALL) << ".unreadable"
        << XStoredFile::Found::Unreadable << 0;
    QTest::newRow("file of wrong types")
        << QByteArray(R"({"1": {"password": ["secret"]}})") << int(READABLE_BY_ALL) << ".original"
        << XStoredFile::Found::Converted << 1;
}

void tst_UsersFile::passwordsReadableByTheOwnerOnly()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rights);
    QFETCH(QString, kept);
    QFETCH(XStoredFile::Found, found);
    QFETCH(int, usersRead);
    QTemporaryDir dir;
    const QString path = dir.filePath("users");
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(rights)));
    }

    // Both out values are passed by pointer for read to fill in.
    XStoredFile::Found how = XStoredFile::Found::Missing;
    QString keptName;
    const Users users(UsersFile::read(path, &how, &keptName));
    QCOMPARE(how, found);
    QCOMPARE(keptName, kept.isEmpty() ? QString() : path + kept);
    QCOMPARE(users.list.size(), usersRead);
    UserItem user;
    user.password = "secret";
    // The sum is a temporary list; Users still deletes only the records in its own list, never the
    // stack object user.
    QVERIFY(UsersFile::write(path, users.list + QList<UserItem*> { &user }));

    // On failure the message shows the rights in hex.
    QVERIFY2(ownerOnly(path), qPrintable(QString::number(QFile::permissions(path), 16)));
    // When kept is empty neither suffix may exist; otherwise only the expected one may.
    for (const QString& suffix : { QStringLiteral(".unreadable"), QStringLiteral(".original") })
        QCOMPARE(QFileInfo::exists(path + suffix), suffix == kept);
    if (!kept.isEmpty()) {
        const QString keptPath = path + kept;
        QVERIFY2(ownerOnly(keptPath), qPrintable(QString::number(QFile::permissions(keptPath), 16)));
        QFile keptFile(keptPath);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        // The kept copy must hold the bytes as they were before the write.
        QCOMPARE(keptFile.readAll(), content);
    }
}

// A save that finds the same users on disk leaves the bytes alone, but not
// the rights an older program gave the file.
void tst_UsersFile::unchangedFileNarrowedToTheOwner()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("users");
    UserItem user;
    user.password = "secret";
    // The first write fixes the bytes; the rights are then widened as if another program had done
    // so.
    QVERIFY(UsersFile::write(path, { &user }));
    QVERIFY(QFile::setPermissions(path, READABLE_BY_ALL));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The same user is written again, so the content on disk already matches.
    QVERIFY(UsersFile::write(path, { &user }));

    QVERIFY2(ownerOnly(path), qPrintable(QString::number(QFile::permissions(path), 16)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the rights change; the file's bytes stay the same.
    QCOMPARE(file.readAll(), before);
}

void tst_UsersFile::valuesAReadWouldChangeKeepACopy_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<XStoredFile::Found>("found");
    // A file is WellTyped only when the next save would write it back unchanged.
    QTest::newRow("rights as written")
        << QByteArray(R"({"1": {"userName": "anna", "access": {"Hall": 2, "Yard": 0}}})")
        << XStoredFile::Found::WellTyped;
    // The record keeps any number that an int holds, and writes it back.
    QTest::newRow("right beyond the three, kept as it is")
        << QByteArray(R"({"1": {"userName": "anna", "access": {"Hall": 5}}})")
        << XStoredFile::Found::WellTyped;
    // 1e20 does not fit an int and 1.5 is not whole, so the right cannot survive a round trip.
    QTest::newRow("right beyond any int")
        << QByteArray(R"({"1": {"userName": "anna", "access": {"Hall": 1e20}}})")
        << XStoredFile::Found::Converted;
    QTest::newRow("right with a fraction")
        << QByteArray(R"({"1": {"userName": "anna", "access": {"Hall": 1.5}}})")
        << XStoredFile::Found::Converted;
    // A member named "01" or "x" would be dropped on save, which counts as converting the file.
    QTest::newRow("member numbered with a leading zero")
        << QByteArray(R"({"1": {"userName": "anna"}, "01": {"userName": "bob"}})")
        << XStoredFile::Found::Converted;
    QTest::newRow("member named by no number")
        << QByteArray(R"({"1": {"userName": "anna"}, "x": {"userName": "bob"}})")
        << XStoredFile::Found::Converted;
    // A null member, even under a bad key, is WellTyped, since dropping it loses nothing.
    QTest::newRow("null member, which stands for nothing")
        << QByteArray(R"({"1": {"userName": "anna"}, "x": null})") << XStoredFile::Found::WellTyped;
    // "yesterday" does not parse as a date-time, so the value would change on save.
    QTest::newRow("last request at no date-time")
        << QByteArray(R"({"1": {"userName": "anna", "lastWebRequest": {"dateTime": "yesterday"}}})")
        << XStoredFile::Found::Converted;
    // Milliseconds and an empty address match what write produces, so nothing would change.
    QTest::newRow("last request as written")
        << QByteArray(R"({"1": {"lastWebRequest": {"dateTime": "2020-01-17T10:11:12.000", "address": ""}}})")
        << XStoredFile::Found::WellTyped;
}

// What the next save would write otherwise than it is (a user dropped, a right
// turned into another) is read converted, with the file kept as it was.
void tst_UsersFile::valuesAReadWouldChangeKeepACopy()
{
    QFETCH(QByteArray, content);
    QFETCH(XStoredFile::Found, found);
    QTemporaryDir dir;
    const QString path = dir.filePath("users");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    XStoredFile::Found how = XStoredFile::Found::Missing;
    QString kept;
    const Users users(UsersFile::read(path, &how, &kept));
    QCOMPARE(how, found);
    // The ".original" copy must exist exactly when the read is Converted, and the name reported
    // must be its full path.
    QCOMPARE(QFileInfo::exists(path + ".original"), found == XStoredFile::Found::Converted);
    QCOMPARE(kept, found == XStoredFile::Found::Converted ? path + ".original" : QString());
}

// No QApplication is created, since these cases need no event loop; the moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_APPLESS_MAIN(tst_UsersFile)
#include "tst_usersfile.moc"
