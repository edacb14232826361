/*
 * JournalModel is tested as the journal's table model: rows announced when trimming to a maximum
 * count, consistency under QAbstractItemModelTester while a level or source filter hides rows, the
 * error mark that hidden critical entries still raise, cell contents and level colours, vertical
 * headers that number hidden items too, the map that journal files hold, loading a map as the same
 * thing as posting its entries one by one, the type check of a loaded map, sources posting into
 * the model, clearing, and the workbook export. Filters are set through the filter widget's own
 * controls, found by title and text, as an operator would. Export tests check what FakeOpener
 * records as opened and read the written workbook back with WorkbookReader.
 */
#include "axobject.h"
#include "fakeopener.h"
#include "journalexchangeitem.h"
#include "journalfilter.h"
#include "journalmodel.h"
#include "workbookreader.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

class tst_JournalModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void trimmingAnnouncesRemovedRows_data();
    void trimmingAnnouncesRemovedRows();
    void viewsStayConsistent();
    void hiddenCriticalItemRaisesErrorMark();
    void cellsAndColours_data();
    void cellsAndColours();
    void verticalHeaderCountsHiddenItems();
    void mapRoundTripThroughJson();
    void setMap_data();
    void setMap();
    void loadingEqualsPostingEachEntry_data();
    void loadingEqualsPostingEachEntry();
    void isWellTyped_data();
    void isWellTyped();
    void sourcesPostIntoTheModel();
    void clearRemovesEveryRow();
    void exportWritesWorkbook();
    void exportToldInTheJournal_data();
    void exportToldInTheJournal();

private:
    // The level is a plain int cast to the level enum, so data tables can cycle over 0 to 3; the
    // time defaults to now.
    static JournalItem* makeItem(int level, const QString& source, const QString& text,
        const QDateTime& dateTime = QDateTime::currentDateTime())
    {
        auto* item = new JournalItem;
        item->dateTime = dateTime;
        item->level = JournalItem::ITEM_LEVEL_t(level);
        item->source = source;
        item->text = text;
        return item;
    }
    // The title must match exactly; null when none does.
    static QGroupBox* box(JournalModel* model, const QString& title)
    {
        const QList<QGroupBox*> boxes = model->filter()->findChildren<QGroupBox*>();
        for (QGroupBox* candidate : boxes) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    }
    // Checks "By level" with the given levels through the controls, as a user would.
    static void showOnlyLevels(JournalModel* model, const QList<int>& levels)
    {
        // Each title's position in this list is the level it stands for, so a check box is checked
        // when its index is among the levels; any other text gives -1 and stays unchecked.
        const QStringList names = { QStringLiteral("Without level"), QStringLiteral("Normal"),
            QStringLiteral("Warning"), QStringLiteral("Critical") };
        const QList<QCheckBox*> checks = model->filter()->findChildren<QCheckBox*>();
        for (QCheckBox* check : checks)
            check->setChecked(levels.contains(names.indexOf(check->text())));
        QGroupBox* levelBox = box(model, QStringLiteral("By level"));
        // setChecked alone does not emit clicked, which Qt sends only for a user's click, so it is
        // emitted here as such a click would.
        levelBox->setChecked(true);
        emit levelBox->clicked(true);
    }
    // One source name per line; viewsStayConsistent shows that with the box checked an empty text
    // lets only items with an empty source through.
    static void showOnlySources(JournalModel* model, const QString& lines)
    {
        box(model, QStringLiteral("By sourse name"))->setChecked(true);
        model->filter()->findChild<QTextEdit*>()->setPlainText(lines);
    }
    // Column 2 holds the message text.
    static QStringList shownTexts(const JournalModel& model)
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.index(row, 2).data().toString());
        return texts;
    }
    // With test mode set in initTestCase, this is a folder of the test's own.
    static QString exportFolder() { return AxObject::workbookFolder(); }
    static QStringList verticalHeaders(const JournalModel& model)
    {
        QStringList numbers;
        for (int row = 0; row < model.rowCount(); ++row)
            numbers.append(model.headerData(row, Qt::Vertical).toString());
        return numbers;
    }
};

void tst_JournalModel::initTestCase()
{
    // Exported workbooks go to the test's own cache folder.
    QStandardPaths::setTestModeEnabled(true);
    QDir(exportFolder()).removeRecursively();
    // QSignalSpy can record headerDataChanged only once its Qt::Orientation argument type is
    // registered.
    qRegisterMetaType<Qt::Orientation>();
}

void tst_JournalModel::trimmingAnnouncesRemovedRows_data()
{
    QTest::addColumn<bool>("hideLevelZero");
    QTest::addColumn<int>("lastRemovedRow");
    QTest::addColumn<int>("rowsLeft");
    // With nothing hidden all 100 items are rows; the 90 oldest go, rows 0 to 89, leaving 10.
    QTest::newRow("nothing hidden: rows 0 to 89") << false << 89 << 10;
    // Hiding level 0 shows the 50 odd items; the 90 oldest hold 45 shown ones, rows 0 to 44, and 5
    // shown rows remain.
    QTest::newRow("every other item hidden: only the shown rows") << true << 44 << 5;
}

void tst_JournalModel::trimmingAnnouncesRemovedRows()
{
    QFETCH(bool, hideLevelZero);
    QFETCH(int, lastRemovedRow);
    QFETCH(int, rowsLeft);

    JournalModel model(100);
    if (hideLevelZero)
        showOnlyLevels(&model, { 1 });
    for (int i = 0; i < 100; ++i)
        model.addNew(makeItem(i % 2, QString(), QString::number(i)));
    QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);

    // Trimming keeps items 90 to 99 whether shown or not, so the map has 10 entries starting at
    // "90", and one rowsAboutToBeRemoved covers only the shown rows.
    model.setMaxRows(10);

    QCOMPARE(removing.count(), 1);
    QCOMPARE(removing.at(0).at(1).toInt(), 0);
    QCOMPARE(removing.at(0).at(2).toInt(), lastRemovedRow);
    QCOMPARE(model.rowCount(), rowsLeft);
    QCOMPARE(model.map().size(), 10);
    QCOMPARE(model.map().value(QStringLiteral("0")).toMap().value(QStringLiteral("text")).toString(),
        QStringLiteral("90"));
}

void tst_JournalModel::viewsStayConsistent()
{
    JournalModel model(6);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTableView view;
    view.setModel(&model);
    view.show();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Six of ten items are kept, items 4 to 9 with levels 0, 1, 2, 3, 0, 1; levels 1 and 3 show
    // items 5, 7 and 9.
    showOnlyLevels(&model, { 1, 3 });
    for (int i = 0; i < 10; ++i)
        model.addNew(makeItem(i % 4, QString(), QString::number(i)));
    QCOMPARE(
        shownTexts(model), (QStringList { QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9") }));

    showOnlySources(&model, QStringLiteral("none such"));
    QCOMPARE(model.rowCount(), 0);
    // The hidden item still counts among the six kept and pushes item 4 out.
    model.addNew(makeItem(1, QStringLiteral("other"), QStringLiteral("hidden")));
    QCOMPARE(model.rowCount(), 0);
    // The level filter stays on and the item from "other" stays hidden, so items 5, 7 and 9 show
    // again.
    showOnlySources(&model, QString());
    QCOMPARE(model.rowCount(), 3);
    // Changing a filter resets the model rather than moving rows one by one.
    QVERIFY(resets.count() > 0);
    // Two items are kept, item 9 and the hidden one; only item 9 shows.
    model.setMaxRows(2);
    QCOMPARE(shownTexts(model), QStringList { QStringLiteral("9") });
    QCOMPARE(model.map().size(), 2);
    model.clear();
    QCOMPARE(model.map().size(), 0);
    QCOMPARE(view.model()->rowCount(), 0);
}

void tst_JournalModel::hiddenCriticalItemRaisesErrorMark()
{
    JournalModel model(10);
    showOnlySources(&model, QStringLiteral("Pump"));
    QSignalSpy icon(&model, &JournalModel::iconUpdated);
    QVERIFY(model.errorIcon().isNull());

    // The critical entry is also written as a debug line; the test expects that exact line and
    // keeps it out of the output.
    QTest::ignoreMessage(QtDebugMsg, "Journal CRITICAL Valve overpressure");
    model.addNew(QStringLiteral("Valve"), QStringLiteral("overpressure"), JournalItem::ITEM_LEVEL_CRITICAL);

    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(icon.count(), 1);
    // The mark drawn at 10 by 10 pixels is red at its centre.
    const QImage mark = model.errorIcon().pixmap(10, 10).toImage();
    QCOMPARE(mark.size(), QSize(10, 10));
    QCOMPARE(mark.pixelColor(5, 5), QColor(255, 0, 0));

    // Clearing the mark is announced too, so the icon signal has now fired twice.
    model.resetErrors();
    QCOMPARE(icon.count(), 2);
    QVERIFY(model.errorIcon().isNull());

    // A warning raises no mark and sends no icon signal.
    model.addNew(QStringLiteral("Valve"), QStringLiteral("a warning"), JournalItem::ITEM_LEVEL_WARNING);
    QCOMPARE(icon.count(), 2);
    QVERIFY(model.errorIcon().isNull());
}

void tst_JournalModel::cellsAndColours_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QColor>("colour");
    // Each level gives every cell of its row a solid background of its own colour.
    QTest::newRow("without level") << 0 << QColor(Qt::cyan);
    QTest::newRow("normal") << 1 << QColor(Qt::green);
    QTest::newRow("warning") << 2 << QColor(Qt::yellow);
    QTest::newRow("critical") << 3 << QColor(Qt::red);
}

void tst_JournalModel::cellsAndColours()
{
    QFETCH(int, level);
    QFETCH(QColor, colour);
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9, 10));
    JournalModel model(10);
    model.addNew(makeItem(level, QStringLiteral("Pump"), QStringLiteral("started"), when));

    QCOMPARE(model.columnCount(), 3);
    const QModelIndex first = model.index(0, 0);
    QCOMPARE(first.data().userType(), int(QMetaType::QDateTime));
    QCOMPARE(first.data().toDateTime(), when);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Pump"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("started"));
    for (int column = 0; column < 3; ++column) {
        const QBrush brush = model.index(0, column).data(Qt::BackgroundRole).value<QBrush>();
        QCOMPARE(brush.color(), colour);
        QCOMPARE(brush.style(), Qt::SolidPattern);
    }
    // Cells are enabled but neither selectable nor editable.
    QCOMPARE(model.flags(first), Qt::ItemIsEnabled);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Date/Time"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Message"));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void tst_JournalModel::verticalHeaderCountsHiddenItems()
{
    JournalModel model(10);
    showOnlyLevels(&model, { 1 });
    // With only level 1 shown, items 1, 3 and 5 show, and the headers number them among all five.
    for (int level : { 1, 2, 1, 2, 1 })
        model.addNew(makeItem(level, QString(), QString()));
    const auto headers = [&model] {
        QStringList numbers;
        for (int row = 0; row < model.rowCount(); ++row)
            numbers.append(model.headerData(row, Qt::Vertical).toString());
        return numbers;
    };
    QCOMPARE(headers(), (QStringList { QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5") }));

    QSignalSpy headerChanged(&model, &QAbstractItemModel::headerDataChanged);
    // The oldest item goes and the four left are renumbered 1 to 4, so the shown old items 3 and 5
    // become 2 and 4; one headerDataChanged covers it.
    model.setMaxRows(4);
    QCOMPARE(headers(), (QStringList { QStringLiteral("2"), QStringLiteral("4") }));
    QCOMPARE(headerChanged.count(), 1);
}

void tst_JournalModel::mapRoundTripThroughJson()
{
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5, 678));
    JournalModel model(10);
    // The filter hides both items, yet the map holds every kept item, shown or not.
    showOnlyLevels(&model, { 3 });
    model.addNew(makeItem(1, QStringLiteral("Pump"), QStringLiteral("on"), when));
    model.addNew(makeItem(2, QString(), QStringLiteral("ü and \"quotes\""), when.addSecs(1)));

    const QVariantMap map = model.map();
    // Members are keyed by their position, 0 upward, in the order the items were posted.
    QCOMPARE(map.keys(), (QStringList { QStringLiteral("0"), QStringLiteral("1") }));
    const QVariantMap first = map.value(QStringLiteral("0")).toMap();
    // The key "sourse" is spelled as the file format has it.
    QCOMPARE(first.keys(),
        (QStringList { QStringLiteral("datetime"), QStringLiteral("level"), QStringLiteral("sourse"),
            QStringLiteral("text") }));
    QCOMPARE(first.value(QStringLiteral("level")).toInt(), 1);

    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson();
    JournalModel loaded(10);
    loaded.setMap(QJsonDocument::fromJson(json).object().toVariantMap());
    QCOMPARE(loaded.rowCount(), 2);
    QCOMPARE(loaded.index(0, 0).data().toDateTime(), when);
    QCOMPARE(loaded.index(0, 1).data().toString(), QStringLiteral("Pump"));
    QCOMPARE(loaded.index(1, 0).data().toDateTime(), when.addSecs(1));
    QCOMPARE(loaded.index(1, 2).data().toString(), QStringLiteral("ü and \"quotes\""));
    // A level-2 row comes back yellow, so the level survives the round trip through JSON.
    QCOMPARE(loaded.index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
}

void tst_JournalModel::setMap_data()
{
    const auto entry = [](int level, const QString& text) {
        return QVariantMap { { QStringLiteral("datetime"), QStringLiteral("2024-01-02T03:04:05.000") },
            { QStringLiteral("level"), level }, { QStringLiteral("sourse"), QStringLiteral("s") },
            { QStringLiteral("text"), text } };
    };
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("errorMark");

    // Reading stops at the first missing position: member 3 comes after the gap at 2 and is not
    // loaded.
    QTest::newRow("members 0, 1, 3 load two")
        << QVariantMap { { QStringLiteral("0"), entry(0, QStringLiteral("a")) },
               { QStringLiteral("1"), entry(1, QStringLiteral("b")) },
               { QStringLiteral("3"), entry(1, QStringLiteral("d")) } }
        << 10 << QStringList { QStringLiteral("a"), QStringLiteral("b") } << false;
    QTest::newRow("no member 0 loads nothing")
        << QVariantMap { { QStringLiteral("1"), entry(0, QStringLiteral("b")) } } << 10 << QStringList()
        << false;
    // Reading goes on past a member that is no object, which loads as an entry with empty fields.
    QTest::newRow("a member that is no object is an entry with empty fields")
        << QVariantMap { { QStringLiteral("0"), entry(0, QStringLiteral("a")) },
               { QStringLiteral("1"), QStringLiteral("text") },
               { QStringLiteral("2"), entry(0, QStringLiteral("c")) } }
        << 10 << QStringList { QStringLiteral("a"), QString(), QStringLiteral("c") } << false;
    QTest::newRow("a null member ends the list")
        << QVariantMap { { QStringLiteral("0"), entry(0, QStringLiteral("a")) },
               { QStringLiteral("1"), QVariant::fromValue(nullptr) },
               { QStringLiteral("2"), entry(0, QStringLiteral("c")) } }
        << 10 << QStringList { QStringLiteral("a") } << false;
    // Loading trims to the maximum like posting does, keeping the last two.
    QTest::newRow("loading trims to the maximum rows")
        << QVariantMap { { QStringLiteral("0"), entry(0, QStringLiteral("a")) },
               { QStringLiteral("1"), entry(0, QStringLiteral("b")) },
               { QStringLiteral("2"), entry(0, QStringLiteral("c")) } }
        << 2 << QStringList { QStringLiteral("b"), QStringLiteral("c") } << false;
    QTest::newRow("a loaded critical item raises the mark")
        << QVariantMap { { QStringLiteral("0"), entry(3, QStringLiteral("a")) } } << 10
        << QStringList { QStringLiteral("a") } << true;
}

void tst_JournalModel::setMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(int, maxRows);
    QFETCH(QStringList, texts);
    QFETCH(bool, errorMark);
    JournalModel model(maxRows);
    model.setMap(map);
    QCOMPARE(shownTexts(model), texts);
    QCOMPARE(!model.errorIcon().isNull(), errorMark);
}

void tst_JournalModel::loadingEqualsPostingEachEntry_data()
{
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<int>("postedBefore");
    // The levels of the loaded entries, repeated until there are entryCount of them.
    QTest::addColumn<QList<int>>("levelCycle");
    QTest::addColumn<int>("entryCount");
    // Levels that the filter shows; empty for no level filter.
    QTest::addColumn<QList<int>>("shownLevels");
    // Lines of the source filter; a null text for none.
    QTest::addColumn<QString>("shownSources");

    // With 25 entries and 10 rows, the three items posted before and most loaded entries are
    // trimmed away.
    QTest::newRow("more entries than rows, some levels hidden")
        << 10 << 3 << QList<int> { 3, 0, 1, 2, 1 } << 25 << QList<int> { 1, 3 } << QString();
    QTest::newRow("a critical entry trimmed away at once")
        << 2 << 0 << QList<int> { 3, 1, 1, 1, 1 } << 5 << QList<int>() << QString();
    QTest::newRow("fewer entries than rows, nothing hidden")
        << 100 << 4 << QList<int> { 0, 1, 2 } << 30 << QList<int>() << QString();
    QTest::newRow("entries push out the items posted before")
        << 6 << 5 << QList<int> { 2, 1 } << 4 << QList<int>() << QString();
    QTest::newRow("some sources hidden")
        << 8 << 2 << QList<int> { 1, 2 } << 20 << QList<int>() << QStringLiteral("source 1\nsource 2");
    // Levels 7 and -1 are out of range; the 7 in the cycle also makes the test put a text at the
    // middle position.
    QTest::newRow("levels out of range and a text in place of an entry")
        << 20 << 0 << QList<int> { 7, -1, 3, 2, 0 } << 12 << QList<int> { 0, 3 } << QString();
}

// Loading a journal file keeps the rule that each entry goes in as if posted
// on its own: the items, their order, the trimming, the rows shown, their
// numbers and the error mark are those of a model given the entries one by one.
void tst_JournalModel::loadingEqualsPostingEachEntry()
{
    QFETCH(int, maxRows);
    QFETCH(int, postedBefore);
    QFETCH(QList<int>, levelCycle);
    QFETCH(int, entryCount);
    QFETCH(QList<int>, shownLevels);
    QFETCH(QString, shownSources);

    const QDateTime start(QDate(2024, 1, 2), QTime(3, 4, 5, 678));
    QVariantMap entries;
    for (int i = 0; i < entryCount; ++i) {
        const QString key = QString::number(i);
        // One member of the last row that is no entry at all.
        if (levelCycle.contains(7) && i == entryCount / 2) {
            entries.insert(key, QStringLiteral("no entry"));
            continue;
        }
        entries.insert(key,
            QVariantMap { { QStringLiteral("datetime"), start.addSecs(i) },
                { QStringLiteral("level"), levelCycle.at(i % levelCycle.size()) },
                { QStringLiteral("sourse"), QStringLiteral("source %1").arg(i % 3) },
                { QStringLiteral("text"), QStringLiteral("entry %1").arg(i) } });
    }
    // Through JSON, as a journal file gives them.
    entries = QJsonDocument(QJsonObject::fromVariantMap(entries)).object().toVariantMap();

    JournalModel reference(maxRows);
    JournalModel loaded(maxRows);
    QAbstractItemModelTester tester(&loaded, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTableView view;
    view.setModel(&loaded);
    // Both models get the same filters and the same items posted a day earlier, so only the way of
    // loading differs.
    for (JournalModel* model : { &reference, &loaded }) {
        if (!shownLevels.isEmpty())
            showOnlyLevels(model, shownLevels);
        if (!shownSources.isNull())
            showOnlySources(model, shownSources);
        for (int i = 0; i < postedBefore; ++i)
            model->addNew(makeItem(
                1, QStringLiteral("source 1"), QStringLiteral("posted %1").arg(i), start.addDays(-1)));
    }
    // Each entry goes to the reference alone, as a one-member map under "0", which is posting it
    // on its own.
    for (int i = 0; i < entryCount; ++i)
        reference.setMap({ { QStringLiteral("0"), entries.value(QString::number(i)) } });
    // The spy starts after the items posted before, so it counts only what the load appends.
    QSignalSpy appended(&loaded, &JournalModel::appended);

    loaded.setMap(entries);

    QCOMPARE(loaded.map(), reference.map());
    QCOMPARE(shownTexts(loaded), shownTexts(reference));
    QCOMPARE(verticalHeaders(loaded), verticalHeaders(reference));
    QCOMPARE(loaded.errorIcon().isNull(), reference.errorIcon().isNull());
    QVERIFY(appended.count() > 0);
    // The view, attached before the load, sees as many rows as the reference shows, so the row
    // signals of the load reached it.
    QCOMPARE(view.model()->rowCount(), shownTexts(reference).size());
}

void tst_JournalModel::isWellTyped_data()
{
    const auto entry = [](const QVariant& dateTime, const QVariant& level) {
        return QVariantMap { { QStringLiteral("0"),
            QVariantMap { { QStringLiteral("datetime"), dateTime }, { QStringLiteral("level"), level },
                { QStringLiteral("sourse"), QStringLiteral("s") },
                { QStringLiteral("text"), QStringLiteral("t") } } } };
    };
    const QString when = QStringLiteral("2024-01-02T03:04:05.678");
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("wellTyped");

    QTest::newRow("as written") << entry(when, 3) << true;
    // A null date-time and an empty one both count as none and pass.
    QTest::newRow("date-time null") << entry(QVariant::fromValue(nullptr), 1) << true;
    QTest::newRow("date-time empty, as written for none") << entry(QString(), 1) << true;
    QTest::newRow("date-time that is no date-time") << entry(QStringLiteral("yesterday"), 1) << false;
    QTest::newRow("date-time that is a number") << entry(20240102, 1) << false;
    QTest::newRow("level that is a text") << entry(when, QStringLiteral("high")) << false;
    QTest::newRow("level beyond the levels") << entry(when, 7) << false;
    // A value beyond any level count must fail and not wrap into a small level.
    QTest::newRow("level beyond any number of levels") << entry(when, 1e20) << false;
    QTest::newRow("level with a fraction") << entry(when, 1.5) << false;
    // Only members from 0 on without a gap are checked, like setMap reads them, so a bad member
    // after a gap does not matter.
    QTest::newRow("entry after a gap is not read") << QVariantMap { { QStringLiteral("1"), 5 } } << true;
}

void tst_JournalModel::isWellTyped()
{
    QFETCH(QVariantMap, map);
    QFETCH(bool, wellTyped);
    // Through JSON, as a journal file gives them.
    const QVariantMap read = QJsonDocument(QJsonObject::fromVariantMap(map)).object().toVariantMap();
    QCOMPARE(JournalModel::isWellTyped(read), wellTyped);
}

void tst_JournalModel::sourcesPostIntoTheModel()
{
    JournalModel model(10);
    auto* main = new JournalExchangeItem(QString());
    auto* pump = new JournalExchangeItem(QStringLiteral("Pump"));
    // The guard shows whether main has been deleted, without touching a deleted object.
    QPointer<JournalExchangeItem> watchMain(main);
    model.addSource(main);
    model.addSource(pump);
    QSignalSpy appended(&model, &JournalModel::appended);

    pump->add(QStringLiteral("first"), JournalItem::ITEM_LEVEL_NORMAL);
    main->add(QStringLiteral("second"), JournalItem::ITEM_LEVEL_CRITICAL);

    QCOMPARE(appended.count(), 2);
    QCOMPARE(shownTexts(model), (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
    // Column 1 holds the source's name; main's empty name gives an empty cell.
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Pump"));
    QCOMPARE(model.index(1, 1).data().toString(), QString());
    // The critical entry from main raises the mark.
    QVERIFY(!model.errorIcon().isNull());

    // A source is deleted while the model still holds it.
    delete pump;
    {
        JournalModel owner(10);
        owner.addSource(main);
    }
    // The second model was destroyed and main still exists: it is only marked for later deletion,
    // carried out by the deferred-delete events sent below.
    QVERIFY(watchMain);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(!watchMain, "the model hands its sources to deleteLater");
}

void tst_JournalModel::clearRemovesEveryRow()
{
    JournalModel model(10);
    for (int i = 0; i < 4; ++i)
        model.addNew(makeItem(0, QString(), QString()));
    QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    model.clear();
    QCOMPARE(removing.count(), 1);
    // One removal covers rows 0 to 3.
    QCOMPARE(removing.at(0).at(2).toInt(), 3);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.map().isEmpty());
}

void tst_JournalModel::exportWritesWorkbook()
{
    const FakeOpener opener;
    QVERIFY(opener.isValid());

    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 250));
    JournalModel model(10);
    model.addNew(makeItem(0, QString(), QStringLiteral("Program started"), when));
    model.addNew(makeItem(1, QStringLiteral("Pump"), QStringLiteral("on"), when.addMSecs(1000)));
    model.addNew(makeItem(2, QStringLiteral("Hidden"), QStringLiteral("not shown"), when.addMSecs(1500)));
    model.addNew(makeItem(2, QStringLiteral("Valve"), QStringLiteral("Давление"), when.addMSecs(2000)));
    model.addNew(makeItem(3, QStringLiteral("Pump"), QStringLiteral("off"), when.addMSecs(3000)));
    // The first, empty line lets through the entry with an empty source; "Hidden" matches no line,
    // so four rows show.
    showOnlySources(&model, QStringLiteral("\nPump\nValve"));
    QCOMPARE(model.rowCount(), 4);

    model.toExcel();
    // The spreadsheet shows its workbook once control is back in the event loop.
    QVERIFY(opener.opened().isEmpty());
    QTRY_COMPARE(opener.opened().size(), 1);

    const QString path = opener.opened().first();
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(exportFolder()).absoluteFilePath());
    QCOMPARE(QFileInfo(path).suffix(), QStringLiteral("xlsx"));
    // The folder holds the workbook alone, hidden files counted, so nothing is left behind beside
    // it.
    QCOMPARE(QDir(exportFolder()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QFileInfo(path).fileName() });

    QList<WorkbookReader::Sheet> sheets;
    QString error;
    QVERIFY2(WorkbookReader::read(path, &sheets, &error), qPrintable(error));
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets.at(0).name, QStringLiteral("Informations"));
    const QList<QVariantList> rows = sheets.at(0).rows;
    // A header row and one row per shown item, in the shown order; the hidden item is not
    // exported.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0),
        (QVariantList { QStringLiteral("Дата/Время"), QStringLiteral("Источник"), QStringLiteral("Данные"),
            QStringLiteral("Уровень") }));
    // An empty source is read back as an empty cell and the level is written out in words.
    const QList<QVariantList> expected = {
        { when, QVariant(), QStringLiteral("Program started"), QStringLiteral("------") },
        { when.addMSecs(1000), QStringLiteral("Pump"), QStringLiteral("on"), QStringLiteral("Нормальный") },
        { when.addMSecs(2000), QStringLiteral("Valve"), QStringLiteral("Давление"),
            QStringLiteral("Предупредительный") },
        { when.addMSecs(3000), QStringLiteral("Pump"), QStringLiteral("off"), QStringLiteral("Критический") },
    };
    for (int i = 0; i < expected.size(); ++i) {
        const QVariantList& row = rows.at(i + 1);
        QCOMPARE(row.size(), 4);
        // Times stay date-time cells, not text.
        QCOMPARE(row.at(0).userType(), int(QMetaType::QDateTime));
        QCOMPARE(row.at(0).toDateTime(), expected.at(i).at(0).toDateTime());
        QCOMPARE(row.mid(1), expected.at(i).mid(1));
    }
}

void tst_JournalModel::exportToldInTheJournal_data()
{
    QTest::addColumn<int>("openerStatus");
    QTest::addColumn<bool>("shown");
    // A zero exit status counts as shown; any other, or no opener, as not shown.
    QTest::newRow("opened by the desktop's program") << 0 << true;
    // As xdg-open ends when it finds no way to open the file.
    QTest::newRow("no program opens it") << 3 << false;
    QTest::newRow("no opener at all") << FakeOpener::MISSING << false;
}

// The written file is named every time, and a workbook nobody shows is said
// to be so; nothing asks the operator anything.
void tst_JournalModel::exportToldInTheJournal()
{
    QFETCH(int, openerStatus);
    QFETCH(bool, shown);
    const FakeOpener opener(openerStatus);
    QVERIFY(opener.isValid());
    JournalModel model(10);
    model.addNew(makeItem(1, QStringLiteral("Pump"), QStringLiteral("on")));
    const QWidgetList before = QApplication::topLevelWidgets();

    model.toExcel();
    // The export object is a direct child of the model; the spies, though made after toExcel
    // returns, are relied on to see workbookWritten, so the file is written only once the event
    // loop runs.
    auto* application = model.findChild<AxObject*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(application);
    QSignalSpy written(application, &AxObject::workbookWritten);
    QSignalSpy opened(application, &AxObject::workbookOpened);
    QSignalSpy notOpened(application, &AxObject::workbookNotOpened);
    QTRY_COMPARE(opened.count() + notOpened.count(), 1);
    QCOMPARE(opened.count(), shown ? 1 : 0);

    const QString path = QDir::toNativeSeparators(written.at(0).at(0).toString());
    QVERIFY(QFileInfo::exists(path));
    QStringList texts;
    QList<int> levels;
    const QVariantMap entries = model.map();
    // Position 0 is the item posted above; the later entries are what the export posted.
    for (int i = 1; i < entries.size(); ++i) {
        texts << entries.value(QString::number(i)).toMap().value(QStringLiteral("text")).toString();
        levels << entries.value(QString::number(i)).toMap().value(QStringLiteral("level")).toInt();
    }
    // One message naming the written file, and a second one when the workbook was not shown.
    QCOMPARE(texts.size(), shown ? 1 : 2);
    // Every message names the file by its native path.
    QVERIFY2(texts.filter(path).size() == texts.size(), qPrintable(texts.join(QLatin1Char('\n'))));
    if (!shown) {
        QCOMPARE(levels.last(), int(JournalItem::ITEM_LEVEL_WARNING));
        QVERIFY2(texts.last().contains(QStringLiteral("could not be opened")), qPrintable(texts.last()));
    }
    // No dialog opened and no new window remains.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(QApplication::topLevelWidgets(), before);
}

QTEST_MAIN(tst_JournalModel)
#include "tst_journalmodel.moc"
