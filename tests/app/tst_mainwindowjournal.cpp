/*
 * Exercises the main window's journal in this process against the test's own application folder:
 * the journal model, the journal tab's controls and the journal files. Each test builds a
 * MainWindow on the ApplicationData made fresh in init(), drives it through the globals
 * XMainJournalItem and XJournalModel and the window's named child widgets, then inspects the
 * model, the view or the files through TestAppFolder. The journal is kept in `journal`, a JSON
 * object keyed "0", "1", ..., and in a record file beside it that takes entries added while the
 * window runs. cleanup() needs both globals to be null again, which happens only once the event
 * loop has deleted the previous window's model, so each test starts on an empty folder and fresh
 * globals.
 */
#include "appglobals.h"
#include "applicationdata.h"
#include "axobject.h"
#include "fakeopener.h"
#include "headerfit.h"
#include "journalexchangeitem.h"
#include "journalmodel.h"
#include "mainwindow.h"
#include "testappfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <algorithm>

namespace {
// A change reaches its file a few seconds after it was made.
const int SAVED_WHILE_RUNNING_TIMEOUT_MS = 20000;
// Name of the record beside `journal` that takes entries added while the window runs; the tests
// expect it gone after a clean exit.
const char JOURNAL_RECORD[] = ".journal.velmora-added";

// A journal file of the given number of entries, numbered in their texts.
QByteArray journalOf(int entries)
{
    // Keys run from "0" to entries - 1 with no gap, so a reader that stops at the first missing
    // key sees them all; journalOf(3) yields texts "earlier 0" to "earlier 2".
    QJsonObject object;
    // Each entry is one second after the previous one, so the times keep the entries in order.
    const QDateTime first(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < entries; ++i)
        object.insert(QString::number(i),
            QJsonObject { { "datetime", first.addSecs(i).toString(Qt::ISODateWithMs) }, { "level", 1 },
                { "sourse", "" }, { "text", QStringLiteral("earlier %1").arg(i) } });
    return QJsonDocument(object).toJson();
}

// What the journal's files hold between them, as bytes.
QByteArray storedJournalBytes()
{
    // Joined so that a search finds an entry whichever of the two files holds it at that moment.
    return TestAppFolder::readOwnFile(QStringLiteral("journal"))
        + TestAppFolder::readOwnFile(QLatin1String(JOURNAL_RECORD));
}
}

// The journal steps of the main window, built in this process on the test's
// own application folder.
class tst_MainWindowJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void journalFileRoundTrip();
    void saveToFileOff();
    void unreadableJournalKeptAside();
    void columnWidthsRestoredButLast();
    void firstWidthsShowTitlesAndEntries();
    void datesFollowTheLanguage_data();
    void datesFollowTheLanguage();
    void settingsFollowTheControls();
    void errorMarkClearedByJournalTab();
    void clearAndAutoScroll();
    void newEntriesAppendedWithoutRewritingTheJournal();
    void clearedAndFewerRowsReachTheFiles_data();
    void clearedAndFewerRowsReachTheFiles();
    void autoScrollShowsTheNewestRow_data();
    void autoScrollShowsTheNewestRow();
    void toExcelButtonExports_data();
    void toExcelButtonExports();

private:
    static QStringList journalFileTexts()
    {
        // Reads `journal` alone, not the record beside it, so it shows only what was written
        // whole, at start or at exit.
        const QJsonObject object
            = QJsonDocument::fromJson(TestAppFolder::readOwnFile(QStringLiteral("journal"))).object();
        QStringList texts;
        // Stops at the first missing number: entries past a gap in the keys are not returned.
        for (int i = 0; object.contains(QString::number(i)); ++i)
            texts.append(
                object.value(QString::number(i)).toObject().value(QStringLiteral("text")).toString());
        return texts;
    }
    static QStringList modelTexts()
    {
        QStringList texts;
        // Column 2 of the model holds an entry's text.
        for (int row = 0; row < XJournalModel->rowCount(); ++row)
            texts.append(XJournalModel->index(row, 2).data().toString());
        return texts;
    }
    static int journalTab(MainWindow& window)
    {
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        // The Journal tab's position is looked up each time rather than assumed, since other tabs
        // may come before it.
        return tabs->indexOf(window.findChild<QWidget*>(QStringLiteral("tab_Journal")));
    }

    // Created in init() and deleted in cleanup(), only after the window's globals are gone.
    ApplicationData* m_applicationData = nullptr;
};

void tst_MainWindowJournal::initTestCase()
{
    // Qt's test mode points the standard locations away from the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_MainWindowJournal::init()
{
    // Every test begins on an empty application folder, with no journal or settings left over from
    // the previous one.
    TestAppFolder::cleanOwnFolder();
    m_applicationData = new ApplicationData;
}

void tst_MainWindowJournal::cleanup()
{
    // The model handed to deleteLater goes with the event loop, and with it
    // (one round later) the window's own channel; the globals follow.
    QTRY_VERIFY(!XJournalModel);
    QTRY_VERIFY(!XMainJournalItem);
    // Deleted only after both globals are null, so nothing still alive from the last window can
    // reach it.
    delete m_applicationData;
    m_applicationData = nullptr;
}

void tst_MainWindowJournal::journalFileRoundTrip()
{
    {
        // The inner scope ends the window, which adds "Program closed" and writes the journal
        // before the file is read below.
        MainWindow window(m_applicationData);
        QCOMPARE(modelTexts(), QStringList { QStringLiteral("Program started") });
        XMainJournalItem->add(QStringLiteral("first"), JournalItem::ITEM_LEVEL_NORMAL);
        XMainJournalItem->add(QStringLiteral("second"), JournalItem::ITEM_LEVEL_CRITICAL);
    }
    const QStringList saved = { QStringLiteral("Program started"), QStringLiteral("first"),
        QStringLiteral("second"), QStringLiteral("Program closed") };
    QCOMPARE(journalFileTexts(), saved);
    // Runs the pending deleteLater calls, so the first window's model is gone before the second
    // window is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    MainWindow window(m_applicationData);
    // The four saved entries are read back, and the new start adds a fifth row.
    QCOMPARE(modelTexts(), saved + QStringList { QStringLiteral("Program started") });
    // Row 2 is "second", added at the critical level, and its level survives the round trip as a
    // red background.
    QCOMPARE(XJournalModel->index(2, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
    // Only a critical entry added while running raises the error icon; one read back from the file
    // does not.
    QVERIFY2(XJournalModel->errorIcon().isNull(), "a critical item read back raises no mark");
}

void tst_MainWindowJournal::saveToFileOff()
{
    const QByteArray stored = R"({ "0": { "datetime": "2024-01-02T03:04:05.000", "level": 1,
        "sourse": "", "text": "from an earlier run" } })";
    TestAppFolder::writeOwnFile(QStringLiteral("journal"), stored);
    TestAppFolder::writeOwnFile(QStringLiteral("settings.ini"), "[Journal]\nsaveToFile=false\n");
    {
        MainWindow window(m_applicationData);
        // With saveToFile=false the stored journal is not loaded at all, so the model starts with
        // zero rows.
        QCOMPARE(XJournalModel->rowCount(), 0);
        XMainJournalItem->add(QStringLiteral("entry"), JournalItem::ITEM_LEVEL_NORMAL);
    }
    // The model lives on until the event loop deletes it.
    QVERIFY(XJournalModel);
    // Without a loaded journal, the rows are only the added entry and the exit entry.
    QCOMPARE(modelTexts(), (QStringList { QStringLiteral("entry"), QStringLiteral("Program closed") }));
    // The earlier run's file is left byte for byte as it was.
    QCOMPARE(TestAppFolder::readOwnFile(QStringLiteral("journal")), stored);

    QFile::remove(TestAppFolder::ownFilePath(QStringLiteral("journal")));
    {
        MainWindow window(m_applicationData);
    }
    // With saving off, starting and closing a window creates no journal file where none was.
    QVERIFY(!QFile::exists(TestAppFolder::ownFilePath(QStringLiteral("journal"))));
}

void tst_MainWindowJournal::unreadableJournalKeptAside()
{
    // Truncated JSON that cannot be parsed.
    const QByteArray broken = "{ \"0\": { \"text\": \"cut short";
    TestAppFolder::writeOwnFile(QStringLiteral("journal"), broken);
    QString setAside;
    {
        MainWindow window(m_applicationData);
        // Set aside at once, and said so where the operator looks.
        QCOMPARE(TestAppFolder::readOwnFile(QStringLiteral("journal.unreadable")), broken);
        const QStringList texts = modelTexts();
        // Exactly two rows: the start entry, then one message that names both the journal's path
        // and the copy set aside.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.first(), QStringLiteral("Program started"));
        setAside = texts.last();
        QVERIFY2(setAside.contains(TestAppFolder::ownFilePath(QStringLiteral("journal")))
                && setAside.contains(QStringLiteral("journal.unreadable")),
            qPrintable(setAside));
        // That message is the second row and carries the critical colour.
        QCOMPARE(
            XJournalModel->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
    }
    QCOMPARE(TestAppFolder::readOwnFile(QStringLiteral("journal.unreadable")), broken);
    // After exit a new `journal` holds only this run's three entries, while the broken copy stays
    // untouched.
    QCOMPARE(journalFileTexts(),
        (QStringList { QStringLiteral("Program started"), setAside, QStringLiteral("Program closed") }));
}

void tst_MainWindowJournal::columnWidthsRestoredButLast()
{
    // Widths for all three columns are stored, but w2 is expected to be ignored because the last
    // section stretches.
    TestAppFolder::writeOwnFile(QStringLiteral("settings.ini"), "[Journal]\nw0=123\nw1=77\nw2=300\n");
    {
        MainWindow window(m_applicationData);
        window.resize(769, 513);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* view = window.findChild<QTableView*>(QStringLiteral("journalTableView"));
        QCOMPARE(view->columnWidth(0), 123);
        QCOMPARE(view->columnWidth(1), 77);
        // The last column's width comes from the stretch, not from w2=300.
        QVERIFY(view->horizontalHeader()->stretchLastSection());
        QVERIFY(view->columnWidth(2) != 300);
        // The width changed here must be written at exit, while w0, which was never changed, keeps
        // its stored value.
        view->setColumnWidth(1, 90);
    }
    QSettings settings(TestAppFolder::ownFilePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("Journal/w1")).toInt(), 90);
    QCOMPARE(settings.value(QStringLiteral("Journal/w0")).toInt(), 123);
}

// Without stored widths the columns show their titles and an entry in full.
void tst_MainWindowJournal::firstWidthsShowTitlesAndEntries()
{
    MainWindow window(m_applicationData);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    tabs->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("tab_Journal")));
    auto* view = window.findChild<QTableView*>(QStringLiteral("journalTableView"));
    QTRY_VERIFY(view->isVisible());
    QVERIFY(XJournalModel->rowCount() > 0);
    // An empty list from cutColumnTitles is what passes; the list's texts go into the failure
    // message.
    const QStringList cut = cutColumnTitles(view);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView; calling it
    // through the base pointer compiles and still reaches the table's override.
    const QAbstractItemView* rows = view;
    // The last column stretches, so only the columns before it are checked against their contents'
    // size hints.
    for (int column = 0; column < XJournalModel->columnCount() - 1; ++column)
        QVERIFY2(view->columnWidth(column) >= rows->sizeHintForColumn(column),
            qPrintable(QStringLiteral("column %1: %2 < %3")
                           .arg(column)
                           .arg(view->columnWidth(column))
                           .arg(rows->sizeHintForColumn(column))));
}

void tst_MainWindowJournal::datesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    // An empty language writes no settings file, so the window uses the system locale.
    QTest::newRow("system language") << QString();
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_MainWindowJournal::datesFollowTheLanguage()
{
    QFETCH(QString, language);
    if (!language.isEmpty())
        TestAppFolder::writeOwnFile(QStringLiteral("settings.ini"), "[General]\nlanguage=" + language.toUtf8() + "\n");
    const QDateTime entryTime(QDate(2026, 12, 10), QTime(8, 0));
    TestAppFolder::writeOwnFile(QStringLiteral("journal"),
        R"({"0": {"datetime": "2026-12-10T08:00:00", "level": 1, "sourse": "", "text": "earlier"}})");
    // The locale that both the date column and newly made widgets are expected to use.
    const QLocale expected = language.isEmpty() ? QLocale::system() : QLocale(language);

    MainWindow window(m_applicationData);
    auto* view = window.findChild<QTableView*>(QStringLiteral("journalTableView"));
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(view->itemDelegate());
    QVERIFY(delegate);
    const QModelIndex first = XJournalModel->index(0, 0);
    // The model keeps a real date-time, and the delegate formats it with the view's locale in the
    // short format.
    QCOMPARE(first.data().toDateTime(), entryTime);
    QCOMPARE(delegate->displayText(first.data(), view->locale()),
        expected.toString(entryTime, QLocale::ShortFormat));
    // Qt's own dialogs, the file dialogs among them, are made later and follow too.
    QCOMPARE(QWidget().locale().name(), expected.name());
}

void tst_MainWindowJournal::settingsFollowTheControls()
{
    // saveToFile is not stored, and the check below shows it defaults to checked.
    TestAppFolder::writeOwnFile(QStringLiteral("settings.ini"), "[Journal]\nmaxRow=7\nautoScroll=false\n");
    MainWindow window(m_applicationData);
    auto* maxRow = window.findChild<QSpinBox*>(QStringLiteral("journalMaxRow"));
    auto* saveToFile = window.findChild<QCheckBox*>(QStringLiteral("saveJournalToFile"));
    auto* autoScroll = window.findChild<QCheckBox*>(QStringLiteral("journalAutoScroll"));
    QCOMPARE(maxRow->value(), 7);
    QVERIFY(saveToFile->isChecked());
    QVERIFY(!autoScroll->isChecked());

    for (int i = 0; i < 5; ++i)
        XMainJournalItem->add(QString::number(i), JournalItem::ITEM_LEVEL_NONE);
    // The start entry plus five added entries make six rows, within maxRow=7.
    QCOMPARE(XJournalModel->rowCount(), 6);
    maxRow->setValue(3);
    // setValue only emits valueChanged, so editingFinished is emitted by hand to apply the new
    // limit.
    emit maxRow->editingFinished();
    // Lowering the limit to 3 keeps the newest three rows: "Program started", "0" and "1" are
    // dropped, leaving "2", "3" and "4".
    QCOMPARE(modelTexts(), (QStringList { QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4") }));
    // Each click toggles its box: saveToFile goes from true to false, and autoScroll goes from
    // false to true.
    saveToFile->click();
    autoScroll->click();

    // In the file seconds later, while the window is still open.
    const auto stored = [] {
        const QSettings settings(
            TestAppFolder::ownFilePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        return QStringList { settings.value(QStringLiteral("Journal/maxRow")).toString(),
            settings.value(QStringLiteral("Journal/saveToFile")).toString(),
            settings.value(QStringLiteral("Journal/autoScroll")).toString() };
    };
    // QSettings reads the values back as strings; the timeout allows for the delay before a change
    // reaches the file.
    QTRY_COMPARE_WITH_TIMEOUT(
        stored(), (QStringList { "3", "false", "true" }), SAVED_WHILE_RUNNING_TIMEOUT_MS);
}

void tst_MainWindowJournal::errorMarkClearedByJournalTab()
{
    MainWindow window(m_applicationData);
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    const int journal = journalTab(window);
    QVERIFY(tabs->tabIcon(journal).isNull());

    XMainJournalItem->add(QStringLiteral("boom"), JournalItem::ITEM_LEVEL_CRITICAL);
    // A critical entry puts an icon on the Journal tab.
    QVERIFY(!tabs->tabIcon(journal).isNull());

    // Some other tab must be current first; add one if no other helper's tab is there yet.
    if (tabs->count() == 1)
        tabs->addTab(new QWidget, QStringLiteral("other"));
    // Picks any tab other than the Journal tab, whichever index that tab has.
    tabs->setCurrentIndex(journal == 0 ? 1 : 0);
    XMainJournalItem->add(QStringLiteral("boom again"), JournalItem::ITEM_LEVEL_CRITICAL);
    // A critical entry that arrives while another tab is current keeps the mark.
    QVERIFY(!tabs->tabIcon(journal).isNull());
    tabs->setCurrentIndex(journal);
    // Showing the Journal tab is what clears the mark.
    QVERIFY(tabs->tabIcon(journal).isNull());
}

void tst_MainWindowJournal::clearAndAutoScroll()
{
    MainWindow window(m_applicationData);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(journalTab(window));
    auto* view = window.findChild<QTableView*>(QStringLiteral("journalTableView"));
    // Sixty rows are enough to need a vertical scroll bar at this window size.
    for (int i = 0; i < 60; ++i)
        XMainJournalItem->add(QString::number(i), JournalItem::ITEM_LEVEL_NONE);
    QScrollBar* bar = view->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // With no stored setting, the view follows new rows down to the bottom.
    QTRY_COMPARE(bar->value(), bar->maximum());

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("clearJournal")), Qt::LeftButton);
    QCOMPARE(XJournalModel->rowCount(), 0);
}

// A busy journal costs about its new entries on the disk: `journal` is
// written whole at start and at exit, the entries in between go to a record
// of their own beside it.
void tst_MainWindowJournal::newEntriesAppendedWithoutRewritingTheJournal()
{
    // With maxRow at 10000 none of the 2000 earlier entries is dropped.
    const int earlier = 2000;
    TestAppFolder::writeOwnFile(QStringLiteral("settings.ini"), "[Journal]\nmaxRow=10000\n");
    TestAppFolder::writeOwnFile(QStringLiteral("journal"), journalOf(earlier));
    const QString journalPath = TestAppFolder::ownFilePath(QStringLiteral("journal"));
    {
        MainWindow window(m_applicationData);
        // At start `journal` is rewritten whole with the start entry, which gives a baseline to
        // compare against.
        QTRY_VERIFY_WITH_TIMEOUT(TestAppFolder::readOwnFile(QStringLiteral("journal")).contains("Program started"),
            SAVED_WHILE_RUNNING_TIMEOUT_MS);
        const QByteArray whole = TestAppFolder::readOwnFile(QStringLiteral("journal"));
        // The file's modification time is recorded as well, so that any rewrite shows even when
        // the bytes end up the same.
        const QFileInfo before(journalPath);
        for (int round = 0; round < 2; ++round) {
            const QString last = QStringLiteral("busy %1").arg(round);
            XMainJournalItem->add(QStringLiteral("busy %1 first").arg(round), JournalItem::ITEM_LEVEL_NORMAL);
            XMainJournalItem->add(last, JournalItem::ITEM_LEVEL_NORMAL);
            // Each round waits until its last entry reaches one of the two files before the next
            // round begins.
            QTRY_VERIFY_WITH_TIMEOUT(storedJournalBytes().contains(last.toUtf8()), SAVED_WHILE_RUNNING_TIMEOUT_MS);
        }
        QCOMPARE(TestAppFolder::readOwnFile(QStringLiteral("journal")), whole);
        // An unchanged modification time shows `journal` was not rewritten while the entries went
        // to the record.
        QCOMPARE(QFileInfo(journalPath).lastModified(), before.lastModified());
    }
    // Folded in at exit, and nothing of the program's own is left beside it.
    const QStringList texts = journalFileTexts();
    // 2000 earlier entries plus the start entry, four added entries and the exit entry make 2006.
    QCOMPARE(texts.size(), earlier + 6);
    QCOMPARE(texts.mid(earlier),
        (QStringList { "Program started", "busy 0 first", "busy 0", "busy 1 first", "busy 1", "Program closed" }));
    QVERIFY(!QFileInfo::exists(TestAppFolder::ownFilePath(QLatin1String(JOURNAL_RECORD))));
}

void tst_MainWindowJournal::clearedAndFewerRowsReachTheFiles_data()
{
    QTest::addColumn<bool>("clear");
    // Entries that the files hold once the change is saved.
    QTest::addColumn<QStringList>("kept");
    // Clearing should leave no entry of the five in either file.
    QTest::newRow("cleared") << true << QStringList();
    // A limit of 2 keeps the newest two, "entry 3" and "entry 4"; the start entry goes as well.
    QTest::newRow("fewer rows") << false << QStringList { "entry 3", "entry 4" };
}

// As the model drops entries otherwise than by taking new ones, so do both files.
void tst_MainWindowJournal::clearedAndFewerRowsReachTheFiles()
{
    QFETCH(bool, clear);
    QFETCH(QStringList, kept);
    MainWindow window(m_applicationData);
    QTRY_VERIFY_WITH_TIMEOUT(TestAppFolder::readOwnFile(QStringLiteral("journal")).contains("Program started"),
        SAVED_WHILE_RUNNING_TIMEOUT_MS);
    for (int i = 0; i < 5; ++i)
        XMainJournalItem->add(QStringLiteral("entry %1").arg(i), JournalItem::ITEM_LEVEL_NORMAL);
    // Waits until all five entries are stored before changing anything, so the later check sees a
    // removal rather than a save that has not happened yet.
    QTRY_VERIFY_WITH_TIMEOUT(storedJournalBytes().contains("entry 4"), SAVED_WHILE_RUNNING_TIMEOUT_MS);
    if (clear) {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("clearJournal")), Qt::LeftButton);
    } else {
        auto* maxRow = window.findChild<QSpinBox*>(QStringLiteral("journalMaxRow"));
        maxRow->setValue(2);
        emit maxRow->editingFinished();
    }
    const auto holdsOnlyKept = [&kept] {
        const QByteArray stored = storedJournalBytes();
        for (int i = 0; i < 5; ++i) {
            const QString text = QStringLiteral("entry %1").arg(i);
            // The text is matched in quotes, as a whole JSON string, so a longer text that merely
            // contains it does not count.
            if (stored.contains(("\"" + text + "\"").toUtf8()) != kept.contains(text))
                return false;
        }
        // The start entry is older than every kept row, so it must be gone too.
        return !stored.contains("Program started");
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsOnlyKept(), SAVED_WHILE_RUNNING_TIMEOUT_MS);
}

void tst_MainWindowJournal::autoScrollShowsTheNewestRow_data()
{
    QTest::addColumn<int>("storedEntries");
    QTest::addColumn<int>("addedEntries");
    // Rows added while the view is hidden and already smaller than its last layout.
    QTest::newRow("entries that came while another tab was shown") << 0 << 300;
    // A journal loaded full at start, with no rows added afterwards.
    QTest::newRow("a full journal at start") << 5000 << 0;
}

// The view may have been laid out last at another size than it is shown at:
// the Journal tab seen in a larger window, which was then made smaller.
void tst_MainWindowJournal::autoScrollShowsTheNewestRow()
{
    QFETCH(int, storedEntries);
    QFETCH(int, addedEntries);
    TestAppFolder::writeOwnFile(QStringLiteral("settings.ini"), "[Journal]\nmaxRow=10000\n");
    if (storedEntries > 0)
        TestAppFolder::writeOwnFile(QStringLiteral("journal"), journalOf(storedEntries));
    MainWindow window(m_applicationData);
    window.resize(1000, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    auto* view = window.findChild<QTableView*>(QStringLiteral("journalTableView"));
    // The tab the window opens on must not be the Journal tab, so that showing the journal below
    // is a real switch.
    const int otherTab = tabs->currentIndex();
    QVERIFY(otherTab != journalTab(window));
    tabs->setCurrentIndex(journalTab(window));
    QTRY_VERIFY(view->isVisible());
    tabs->setCurrentIndex(otherTab);
    QTRY_VERIFY(!view->isVisible());
    // The view was last laid out at 1000x800; shrinking it while hidden means its next showing
    // happens at another size.
    window.resize(769, 400);
    QTRY_VERIFY(window.height() < 800);
    for (int i = 0; i < addedEntries; ++i)
        XMainJournalItem->add(QString::number(i), JournalItem::ITEM_LEVEL_NONE);

    tabs->setCurrentIndex(journalTab(window));
    QTRY_VERIFY(view->isVisible());
    // The newest row is the model's last row.
    const QModelIndex newest = XJournalModel->index(XJournalModel->rowCount() - 1, 0);
    // The newest row's rectangle must lie wholly inside the viewport, not merely be near the
    // bottom.
    QTRY_VERIFY2(view->viewport()->rect().contains(view->visualRect(newest)),
        qPrintable(QStringLiteral("row %1 at %2, the view shows %3 px")
                       .arg(newest.row() + 1)
                       .arg(view->visualRect(newest).top())
                       .arg(view->viewport()->height())));
}

void tst_MainWindowJournal::toExcelButtonExports_data()
{
    QTest::addColumn<int>("openerStatus");
    // Exit status 0 means the file was opened.
    QTest::newRow("opened by the desktop's program") << 0;
    // As xdg-open ends when it finds no way to open the file.
    QTest::newRow("no program opens it") << 3;
}

void tst_MainWindowJournal::toExcelButtonExports()
{
    QFETCH(int, openerStatus);
    const bool opens = openerStatus == 0;
    // The fake opener is given the status to end with and reports each path it was asked to open;
    // it must be valid before the window is built.
    const FakeOpener opener(openerStatus);
    QVERIFY(opener.isValid());
    MainWindow window(m_applicationData);
    QPushButton* button = nullptr;
    // The export button is found by its text, not by its object name.
    for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("To Excel"))
            button = candidate;
    }
    QVERIFY(button);
    const QStringList before = modelTexts();
    button->click();
    // Exactly one open request is expected, and its path must exist on disk.
    QTRY_COMPARE(opener.opened().size(), 1);
    const QString path = opener.opened().first();
    QVERIFY(QFile::exists(path));
    // Named in the journal every time; one more entry when nothing shows it.
    const QStringList expected { QStringLiteral("The entries were written to ")
        + QDir::toNativeSeparators(path) };
    if (opens) {
        QTRY_COMPARE(modelTexts().mid(before.size()), expected);
        // On success an AxObject is expected as a direct child of the model.
        auto* application = XJournalModel->findChild<AxObject*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(application);
        QSignalSpy opened(application, &AxObject::workbookOpened);
        QSignalSpy notOpened(application, &AxObject::workbookNotOpened);
        // No workbookNotOpened may arrive within a second, and no further journal entry may
        // appear.
        QVERIFY(!notOpened.wait(1000));
        QCOMPARE(modelTexts().mid(before.size()), expected);
        return;
    }
    // On failure exactly two entries are added: the written path first, then a failure message
    // that names the same path.
    QTRY_COMPARE(modelTexts().size(), before.size() + 2);
    QCOMPARE(modelTexts().at(before.size()), expected.first());
    const QString failure = modelTexts().last();
    QVERIFY2(failure.contains(QDir::toNativeSeparators(path))
            && failure.contains(QStringLiteral("could not be opened")),
        qPrintable(failure));
}

// QTEST_MAIN supplies main(), with the QApplication that the widgets need.
QTEST_MAIN(tst_MainWindowJournal)
#include "tst_mainwindowjournal.moc"
