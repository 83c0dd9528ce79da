#ifndef RCTQUSERLISTMODEL_H
#define RCTQUSERLISTMODEL_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QMap>

class RCTQUserListData;

// The users of a user list in display order and by uid; a flat one-column
// model whose index pointers are the records. The view keeps one with every
// user and, during a search, a second one with the matches.
//
// GUI thread. Holds one reference per record entered.
class RCTQUserListModel : public QAbstractItemModel, public WEXAObject
{
    Q_OBJECT
public:
    explicit RCTQUserListModel(QObject *parent = nullptr);
    ~RCTQUserListModel() override;

    void addUser(RCTQUserListData *user);
    void addUsers(const QList<RCTQUserListData *> &users);
    // The record of uid, without a reference for the caller; null when none.
    RCTQUserListData *findUser(int uid) const;
    void updateUser(int uid, const QString &name, const QString &icon, const QStringList &roles,
                    const QString &roleName, const QString &roleIcon, int level, int flags, int flower,
                    int handup);
    void removeUser(int uid);
    void clearUsers(bool silent);
    QList<RCTQUserListData *> users() const { return userList; }

    QModelIndex index(const RCTQUserListData *record, int column) const;
    // Careful: on this class, index(a, b) with two ints is the uid form; the
    // row form needs its parent argument (or a QAbstractItemModel pointer).
    QModelIndex index(int uid, int column) const;
    // The record of an index of any user model, null when invalid.
    static RCTQUserListData *user(const QModelIndex &index);

    void beginChangeLayout();
    void endChangeLayout();

    QModelIndex index(int row, int column, const QModelIndex &parent) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Raised hands first, then level, then uid; the current row and the
    // selection follow their records. Both arguments are ignored.
    void sort(int column = 0, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void enter(RCTQUserListData *user);

    QList<RCTQUserListData *> userList;
    QMap<int, RCTQUserListData *> userMap;
};

#endif // RCTQUSERLISTMODEL_H
