/*
 * Keeps the user records in a list that gives the rows and in a map that gives quick access by
 * uid; entering, removing and clearing change both together. New users go to the end and an update
 * leaves its row where it is, so the display order holds only after sort() has run. Changes of
 * rows are wrapped in Qt's begin and end calls, which attached views rely on. One reference is
 * taken per entry and given back on removal or clearing.
 */
#include "lists/rctquserlistmodel.h"
#include "lists/listtags.h"
#include "lists/rctquserlistdata.h"

#include <wexalog.h>

#include <algorithm>

RCTQUserListModel::RCTQUserListModel(QObject *parent)
    : QAbstractItemModel(parent),
      WEXAObject("RCTQUserListModel")
{
}

// Silent, so that no reset is announced while the model is being destroyed.
RCTQUserListModel::~RCTQUserListModel() { clearUsers(true); }

// Between a begin and an end of row insertion.
void RCTQUserListModel::enter(RCTQUserListData *user)
{
    // A uid entered twice gets a second row with its own reference, while the map then points to
    // the newer record.
    userList.append(user);
    if (userMap.contains(user->uid))
        wexa_warning(VoTag::UListModel, "user already exists: %d", user->uid);
    userMap.insert(user->uid, user);
    user->addRef();
}

void RCTQUserListModel::addUser(RCTQUserListData *user)
{
    if (!user)
        return;
    const int row = userList.size();
    beginInsertRows(QModelIndex(), row, row);
    enter(user);
    endInsertRows();
}

void RCTQUserListModel::addUsers(const QList<RCTQUserListData *> &users)
{
    QList<RCTQUserListData *> given = users;
    // Nulls go first because beginInsertRows needs the exact range: three users added to ten rows
    // announce rows 10 to 12. An empty range would not be valid, hence the early return.
    given.removeAll(nullptr);
    if (given.isEmpty())
        return;
    const int row = userList.size();
    beginInsertRows(QModelIndex(), row, row + given.size() - 1);
    for (RCTQUserListData *user : qAsConst(given))
        enter(user);
    endInsertRows();
}

RCTQUserListData *RCTQUserListModel::findUser(int uid) const { return userMap.value(uid); }

void RCTQUserListModel::updateUser(int uid, const QString &name, const QString &icon, const QStringList &roles,
                                   const QString &roleName, const QString &roleIcon, int level, int flags,
                                   int flower, int handup)
{
    RCTQUserListData *user = userMap.value(uid);
    if (!user) {
        wexa_warning(VoTag::UListModel, "invalid update user: %d", uid);
        return;
    }
    user->update(name, icon, roles, roleName, roleIcon, level, flags, flower, handup);
    // The record is rewritten in place, so its pointer and row stay the same and one changed index
    // is enough. The empty role list tells views that any role may have changed.
    const QModelIndex changed = index(user, 0);
    if (changed.isValid())
        Q_EMIT dataChanged(changed, changed, {});
}

void RCTQUserListModel::removeUser(int uid)
{
    // The map knows the record but not its row, so the list is searched; an unknown uid runs to
    // the end and changes nothing.
    int row = 0;
    for (; row < userList.size(); ++row) {
        if (userList.at(row)->uid == uid)
            break;
    }
    if (row == userList.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    RCTQUserListData *user = userList.takeAt(row);
    userMap.remove(uid);
    // This may delete the record, so it comes after both containers have let go of it.
    user->release();
    endRemoveRows();
}

void RCTQUserListModel::clearUsers(bool silent)
{
    if (!silent)
        beginResetModel();
    // The containers are emptied before the references are dropped, so the model does not lead to
    // a freed record meanwhile.
    const QList<RCTQUserListData *> users = userList;
    userList.clear();
    userMap.clear();
    for (RCTQUserListData *user : users)
        user->release();
    if (!silent)
        endResetModel();
}

QModelIndex RCTQUserListModel::index(const RCTQUserListData *record, int column) const
{
    // Looks for the pointer itself, not for an equal uid, so a record that is in another model
    // only gives an invalid index.
    const int row = userList.indexOf(const_cast<RCTQUserListData *>(record));
    if (!record || row < 0)
        return QModelIndex();
    return createIndex(row, column, const_cast<RCTQUserListData *>(record));
}

QModelIndex RCTQUserListModel::index(int uid, int column) const
{
    for (int row = 0; row < userList.size(); ++row) {
        if (userList.at(row)->uid == uid)
            return createIndex(row, column, userList.at(row));
    }
    return QModelIndex();
}

// The internal pointer is cast unchecked, so the index must come from a user model. The result is
// borrowed; a caller that keeps it must take a reference.
RCTQUserListData *RCTQUserListModel::user(const QModelIndex &index)
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return nullptr;
    return static_cast<RCTQUserListData *>(index.internalPointer());
}

void RCTQUserListModel::beginChangeLayout() { Q_EMIT layoutAboutToBeChanged(); }

void RCTQUserListModel::endChangeLayout() { Q_EMIT layoutChanged(); }

QModelIndex RCTQUserListModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex checks the row against rowCount, which keeps the at() below within the list.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column, userList.at(row));
}

QModelIndex RCTQUserListModel::parent(const QModelIndex &) const { return QModelIndex(); }

int RCTQUserListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : userList.size();
}

int RCTQUserListModel::columnCount(const QModelIndex &) const { return 1; }

QVariant RCTQUserListModel::data(const QModelIndex &index, int role) const
{
    const RCTQUserListData *record = index.isValid() ? user(index) : nullptr;
    if (!record)
        return QVariant();
    // The uid is under UserRole and the plain name under the role after it. For user Ann with uid
    // 12 the tooltip is "Ann(12)".
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::UserRole + 1:
        return record->name;
    case Qt::ToolTipRole:
        return QStringLiteral("%1(%2)").arg(record->name).arg(record->uid);
    case Qt::UserRole:
        return record->uid;
    default:
        return QVariant();
    }
}

Qt::ItemFlags RCTQUserListModel::flags(const QModelIndex &index) const
{
    if (index.isValid())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The root takes drops and nothing else (Qt's rule for a list's root).
    return Qt::ItemIsDropEnabled;
}

void RCTQUserListModel::sort(int, Qt::SortOrder)
{
    Q_EMIT layoutAboutToBeChanged();
    // Sorts a copy and notes each record's old row in sortRow, from which the index moves are
    // built. If rows A, B, C become C, A, B, the moves are 2 to 0, 0 to 1 and 1 to 2. sortRow is
    // scratch space for this one call, since a record can be in two models.
    QList<RCTQUserListData *> sorted = userList;
    for (int row = 0; row < sorted.size(); ++row)
        sorted.at(row)->sortRow = row;
    std::sort(sorted.begin(), sorted.end(), &RCTQUserListData::userObjectLessThan);
    QModelIndexList from;
    QModelIndexList to;
    from.reserve(sorted.size());
    to.reserve(sorted.size());
    for (int row = 0; row < sorted.size(); ++row) {
        RCTQUserListData *record = sorted.at(row);
        from.append(createIndex(record->sortRow, 0, record));
        to.append(createIndex(row, 0, record));
        record->sortRow = row;
    }
    // The new order must be in place before layoutChanged, because views read the rows again on
    // that signal.
    userList = sorted;
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged();
}
