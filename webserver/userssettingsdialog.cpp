/*
 * Edits one user from a shared list of UserItem pointers in a dialog. The fields are filled from
 * the item, a table edits its access through a model, and a checkbox holds saveParametersWEB. OK
 * checks the three required fields for length, and the full name and user name for clashes with
 * other users. Only when all checks pass does it copy every field back into the item and accept.
 * Delete user asks first, then takes the item out of the list and accepts, leaving the item itself
 * to be freed elsewhere.
 */
#include "userssettingsdialog.h"

#include "useritem.h"
#include "usersettingsdialogservicesdelegate.h"
#include "usersettingsdialogservicesmodel.h"
#include "userssettingsdialogphotofileselect.h"
#include "xtablefit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Minimum length in QString::size units for full name, user name and password: "Al" (2) is refused
// and "Ali" (3) passes.
const int MIN_REQUIRED_LENGTH = 3;
const int DELETE_BUTTON_MAX_WIDTH = 200;
const int OK_BUTTON_MAX_WIDTH = 150;
// Appended to the labels of the required fields and placed before the note that explains them.
const char REQUIRED_MARK[] = "*";

// The edit starts with the item's current value; the layout it is added to gives it its parent.
QLineEdit* lineEdit(const QString& objectName, const QString& text)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(objectName);
    return edit;
}
}

// row must index an existing entry; the list itself is kept so OK can check names against the
// other users and Delete can remove the item.
UsersSettingsDialog::UsersSettingsDialog(QList<UserItem*>* users, int row, QWidget* parent)
    : QDialog(parent)
    , m_users(users)
    , m_user(users->at(row))
{
    const QString required = QLatin1String(REQUIRED_MARK);
    auto* layout = new QVBoxLayout(this);

    auto* information = new QGroupBox(tr("Information"), this);
    auto* rows = new QVBoxLayout(information);

    m_fullName = lineEdit(QStringLiteral("fullName"), m_user->fullName);
    auto* fullNameRow = new QHBoxLayout;
    fullNameRow->addWidget(new QLabel(tr("Full name") + required));
    fullNameRow->addWidget(m_fullName);
    rows->addLayout(fullNameRow);

    m_post = lineEdit(QStringLiteral("post"), m_user->post);
    auto* postRow = new QHBoxLayout;
    postRow->addWidget(new QLabel(tr("Post")));
    postRow->addWidget(m_post);
    rows->addLayout(postRow);

    // The photo row is a layout rather than a widget; its line edit is read back on OK.
    m_photo = new UsersSettingsDialogPhotoFileSelect(m_user->photo);
    rows->addLayout(m_photo);

    m_userName = lineEdit(QStringLiteral("userName"), m_user->userName);
    m_password = lineEdit(QStringLiteral("password"), m_user->password);
    auto* signInRow = new QHBoxLayout;
    signInRow->addWidget(new QLabel(tr("User name") + required));
    signInRow->addWidget(m_userName);
    signInRow->addWidget(new QLabel(tr("Password") + required));
    signInRow->addWidget(m_password);
    rows->addLayout(signInRow);

    m_phone = lineEdit(QStringLiteral("phone"), m_user->phone);
    m_email = lineEdit(QStringLiteral("email"), m_user->email);
    auto* contactRow = new QHBoxLayout;
    contactRow->addWidget(new QLabel(tr("Phone")));
    contactRow->addWidget(m_phone);
    contactRow->addWidget(new QLabel(QStringLiteral("E-mail")));
    contactRow->addWidget(m_email);
    rows->addLayout(contactRow);

    auto* noteRow = new QHBoxLayout;
    noteRow->addStretch();
    noteRow->addWidget(new QLabel(required + tr("Filling necessarily")));
    rows->addLayout(noteRow);

    layout->addWidget(information);

    m_accessView = new QTableView(this);
    m_accessView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The model gets the address of the item's access list; OK calls its save before accepting.
    m_accessModel = new UserSettingsDialogServicesModel(&m_user->access, this);
    m_accessView->setModel(m_accessModel);
    auto* accessDelegate = new UserSettingsDialogServicesDelegate(this);
    m_accessView->setItemDelegate(accessDelegate);
    layout->addWidget(m_accessView);

    m_saveParametersWEB = new QCheckBox(tr("Save the parameters set via the WEB"), this);
    m_saveParametersWEB->setChecked(m_user->saveParametersWEB);
    layout->addWidget(m_saveParametersWEB);

    auto* deleteButton = new QPushButton(tr("Delete user"), this);
    deleteButton->setMaximumWidth(DELETE_BUTTON_MAX_WIDTH);
    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setMaximumWidth(OK_BUTTON_MAX_WIDTH);
    okButton->setDefault(true);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(deleteButton);
    buttonRow->addWidget(okButton);
    layout->addLayout(buttonRow);

    connect(deleteButton, &QPushButton::clicked, this, &UsersSettingsDialog::deleteUser);
    connect(okButton, &QPushButton::clicked, this, &UsersSettingsDialog::okClicked);

    XTableFit::openWithTableWidth(this, m_accessView,
        XTableFit::stretchedTableWidth(
            m_accessView, { 0, XTableFit::comboBoxWidth(m_accessView, accessDelegate->accessNames()) }));
}

void UsersSettingsDialog::okClicked()
{
    // From here on, closing the dialog deletes it, even after a click that fails the checks below.
    setAttribute(Qt::WA_DeleteOnClose);

    // Every check runs before any field of the item is written, so a refused OK leaves the item as
    // it was.
    if (m_fullName->text().size() < MIN_REQUIRED_LENGTH || m_userName->text().size() < MIN_REQUIRED_LENGTH
        || m_password->text().size() < MIN_REQUIRED_LENGTH) {
        inform(tr("Fields are filled in incorrectly"));
        return;
    }
    // The clash checks compare exact text, so names that differ only in case pass.
    if (takenByAnother(m_fullName->text(), &UserItem::fullName)) {
        inform(tr("Full name is busy"));
        return;
    }
    if (takenByAnother(m_userName->text(), &UserItem::userName)) {
        inform(tr("User name is busy"));
        return;
    }

    m_user->fullName = m_fullName->text();
    m_user->post = m_post->text();
    m_user->photo = m_photo->lineEdit()->text();
    m_user->userName = m_userName->text();
    m_user->password = m_password->text();
    m_user->phone = m_phone->text();
    m_user->email = m_email->text();
    // Called only after all checks, together with the other fields, before accept.
    m_accessModel->save();
    m_user->saveParametersWEB = m_saveParametersWEB->isChecked();
    accept();
}

void UsersSettingsDialog::deleteUser()
{
    const QMessageBox::StandardButton answer = QMessageBox::question(this, QString(),
        tr("Are you sure") + QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Only taken out: the dialog shows it until it is gone, and whoever opened
    // the dialog frees it then.
    m_users->removeAll(m_user);
    accept();
}

bool UsersSettingsDialog::takenByAnother(const QString& text, QString UserItem::*field) const
{
    // The pointer to member lets one helper serve both name fields; the edited user is skipped, so
    // keeping one's own name is no clash, and a list holding only this user gives false.
    return std::any_of(m_users->cbegin(), m_users->cend(),
        [&](const UserItem* other) { return other != m_user && other->*field == text; });
}

void UsersSettingsDialog::inform(const QString& text)
{
    QMessageBox::information(this, QString(), text, QMessageBox::Ok);
}
