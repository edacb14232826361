/*
 * Tests a users list view whose model edits a shared QList<UserItem*> in place. keyRelease checks
 * that Delete removes only the current row, and that another key, or no current row, leaves the
 * list as it was. doubleClickOpensTheSettings double-clicks a card and lets ModalAnswerer answer
 * the settings dialog by deleting, renaming or escaping, then reads the names back through the
 * model. Each test hands its list to UsersTableModel by pointer and checks both that list and the
 * model's signals afterward.
 */
#include "modalanswerer.h"
#include "useritem.h"
#include "userssettingsdialog.h"
#include "userstabledelegate.h"
#include "userstablelistview.h"
#include "userstablemodel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

class tst_UsersTableListView : public QObject
{
    Q_OBJECT

private slots:
    void keyRelease_data();
    void keyRelease();
    void doubleClickOpensTheSettings_data();
    void doubleClickOpensTheSettings();
};

namespace {

// Returns the first push button below dialog whose text matches exactly, or nullptr when none
// does.
QPushButton* buttonWithText(QWidget* dialog, const QString& text)
{
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}
}

// Each row gives the row made current before the key (-1 for none), the key sent, and the indices
// into the original five records expected to remain, in order.
void tst_UsersTableListView::keyRelease_data()
{
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("remaining");

    QTest::newRow("Delete without a current row does nothing")
        << -1 << int(Qt::Key_Delete) << QList<int> { 0, 1, 2, 3, 4 };
    QTest::newRow("Delete removes the third of five")
        << 2 << int(Qt::Key_Delete) << QList<int> { 0, 1, 3, 4 };
    QTest::newRow("Delete removes the last") << 4 << int(Qt::Key_Delete) << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("another key removes nothing")
        << 2 << int(Qt::Key_Backspace) << QList<int> { 0, 1, 2, 3, 4 };
}

void tst_UsersTableListView::keyRelease()
{
    QFETCH(int, currentRow);
    QFETCH(int, key);
    QFETCH(QList<int>, remaining);

    // The model frees a removed user; the test frees the rest.
    QList<UserItem*> records;
    for (int index = 0; index < 5; ++index)
        records << new UserItem;
    // users is the list the model edits; records keeps the original pointers so the expected list
    // can be built by index after a removal.
    QList<UserItem*> users = records;
    // The guard runs at scope exit and deletes only pointers still in users, so a record the model
    // removed and freed is not deleted a second time.
    const auto freeRest = qScopeGuard([&users] { qDeleteAll(users); });
    UsersTableModel model(&users);
    UsersTableListView view(&model);
    // An invalid index leaves no current row, whose row() is -1, matching the data's -1.
    view.setCurrentIndex(currentRow < 0 ? QModelIndex() : model.index(currentRow));
    QCOMPARE(view.currentIndex().row(), currentRow);
    QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);

    // keyClick sends both press and release, so the view's release handling sees the key.
    QTest::keyClick(&view, Qt::Key(key));

    QList<UserItem*> expected;
    for (int index : remaining)
        expected << records.at(index);
    QCOMPARE(users, expected);
    QCOMPARE(model.rowCount(), remaining.size());
    // When nothing is removed, no rowsAboutToBeRemoved may fire; otherwise exactly one, whose
    // first and last rows (arguments 1 and 2) both equal the current row, so a single row went.
    if (remaining.size() == records.size()) {
        QCOMPARE(removing.count(), 0);
    } else {
        QCOMPARE(removing.count(), 1);
        QCOMPARE(removing.at(0).at(1).toInt(), currentRow);
        QCOMPARE(removing.at(0).at(2).toInt(), currentRow);
    }
}

// Each row names the action taken inside the dialog and the full names the cards must show
// afterward, in row order.
void tst_UsersTableListView::doubleClickOpensTheSettings_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("Delete user removes the card")
        << "delete" << QStringList { "User 0", "User 1", "User 3", "User 4" };
    QTest::newRow("OK shows the new name on the card")
        << "rename" << QStringList { "User 0", "User 1", "Renamed", "User 3", "User 4" };
    QTest::newRow("Escape changes nothing")
        << "escape" << QStringList { "User 0", "User 1", "User 2", "User 3", "User 4" };
}

void tst_UsersTableListView::doubleClickOpensTheSettings()
{
    QFETCH(QString, action);
    QFETCH(QStringList, names);

    // The view frees a user deleted in the dialog; the test frees the rest.
    QList<UserItem*> users;
    for (int index = 0; index < 5; ++index) {
        auto* record = new UserItem;
        record->fullName = QStringLiteral("User %1").arg(index);
        record->userName = QStringLiteral("user%1").arg(index);
        record->password = QStringLiteral("70461");
        users << record;
    }
    const auto freeRest = qScopeGuard([&users] { qDeleteAll(users); });
    UsersTableModel model(&users);
    UsersTableListView view(&model);
    // The view is shown with its delegate at a fixed size, so visualRect yields an on-screen point
    // on row 2 that the mouse events can hit.
    view.setItemDelegate(new UsersTableDelegate(&view));
    view.resize(600, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Each of the three actions, Escape included, is expected to cause exactly one model reset.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QString shownName;
    // The callback runs while the dialog is open: it records the full name shown, then deletes,
    // renames and presses OK, or presses Escape, according to action.
    QList<ModalAnswerer::Expected> expected { { "UsersSettingsDialog", "", QString(), [&](QWidget* dialog) {
        auto* fullName = dialog->findChild<QLineEdit*>(QStringLiteral("fullName"));
        shownName = fullName->text();
        if (action == QLatin1String("delete")) {
            buttonWithText(dialog, QStringLiteral("Delete user"))->click();
        } else if (action == QLatin1String("rename")) {
            fullName->setText(QStringLiteral("Renamed"));
            buttonWithText(dialog, QStringLiteral("OK"))->click();
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    } } };
    // Deleting must be confirmed in a message box answered Yes; the other actions expect no second
    // dialog.
    if (action == QLatin1String("delete"))
        expected << ModalAnswerer::Expected { "QMessageBox", "", "Yes" };
    ModalAnswerer answerer(expected);

    const QPoint card = view.visualRect(model.index(2)).center();
    // A widget's double click in QTest comes without the press that precedes it on screen.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, card);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, card);
    QVERIFY2(answerer.failure().isEmpty(), qPrintable(answerer.failure()));

    // The name "User 2" shows that the dialog opened for the double-clicked row 2.
    QCOMPARE(shownName, QStringLiteral("User 2"));
    QCOMPARE(reset.count(), 1);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row).data().value<UserItem*>()->fullName;
    QCOMPARE(shown, names);
    // The dialog does not outlive its run, however it was closed.
    QVERIFY(view.findChildren<UsersSettingsDialog*>().isEmpty());
    // Checking both before and after deferred deletions are delivered shows the dialog is not left
    // as a child at either point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(view.findChildren<UsersSettingsDialog*>().isEmpty());
}

QTEST_MAIN(tst_UsersTableListView)
#include "tst_userstablelistview.moc"
