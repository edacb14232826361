/*
 * Presents a list of user records, held elsewhere and reached by pointer, as a flat list model
 * with one row per record. addNew and deleteItem wrap their list changes in insert or remove
 * notices so views stay in step; reload covers any other change.
 */
#include "userstablemodel.h"

#include "useritem.h"

UsersTableModel::UsersTableModel(QList<UserItem*>* users, QObject* parent)
    : QAbstractListModel(parent)
    , m_users(users)
{
}

int UsersTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_users->count();
}

QVariant UsersTableModel::data(const QModelIndex& index, int role) const
{
    // A stale index past the end of a shrunken list yields an empty value, not a crash.
    if (!index.isValid() || index.row() >= m_users->count() || role != Qt::DisplayRole)
        return QVariant();
    return QVariant::fromValue(m_users->at(index.row()));
}

Qt::ItemFlags UsersTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void UsersTableModel::addNew(UserItem* user)
{
    const int row = m_users->count();
    beginInsertRows(QModelIndex(), row, row);
    m_users->append(user);
    endInsertRows();
}

void UsersTableModel::deleteItem(int row)
{
    // A row out of range, such as -1, is ignored.
    if (row < 0 || row >= m_users->count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // No pointer to a user outlives a web exchange, which runs whole in the GUI thread.
    delete m_users->takeAt(row);
    endRemoveRows();
}

void UsersTableModel::reload()
{
    // An empty reset is enough: views read the list again as it now stands.
    beginResetModel();
    endResetModel();
}
