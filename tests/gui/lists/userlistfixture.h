#ifndef USERLISTFIXTURE_H
#define USERLISTFIXTURE_H

// Small helpers of the user list tests. GUI thread.
#include "lists/rctquserlistdata.h"

#include <QtCore/QList>

// A new record with one reference for the caller.
inline RCTQUserListData *makeUser(int uid, const QString &name = QString(), int handup = 0, int level = 0,
                                  const QString &icon = QString(), int flags = 0, int flower = 0)
{
    return new RCTQUserListData(uid, name.isEmpty() ? QStringLiteral("user%1").arg(uid) : name, icon,
                                QStringList(), QString(), QString(), level, flags, flower, handup);
}

inline void releaseUsers(const QList<RCTQUserListData *> &users)
{
    for (RCTQUserListData *user : users)
        user->release();
}

template<class Model>
QList<int> uidsOf(const Model *model)
{
    QList<int> uids;
    const QList<RCTQUserListData *> users = model->users();
    for (const RCTQUserListData *user : users)
        uids.append(user->uid);
    return uids;
}

#endif // USERLISTFIXTURE_H
