#ifndef RCTQUSERLISTDATA_H
#define RCTQUSERLISTDATA_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

class WEXAImage;

// One entry of a user list's icon list: a picture shown in the rows of users
// whose flags share a bit with the entry's, and its tooltip.
//
// GUI thread. Reference-counted: the painter's icon list holds it.
class RCTQUserListIcon : public WEXASharedObject
{
public:
    RCTQUserListIcon(int flags, const QString &url, const QString &tips);
    ~RCTQUserListIcon() override;

    // Keeps image with a reference of its own (null allowed) and drops the
    // one held.
    void setImage(WEXAImage *image);

    WEXAImage *image = nullptr;
    int flags;
    QString url;
    QString tips;
};

// One participant of a user list.
//
// Written on the GUI thread only. Reference-counted: the models and the
// search results hold it; references are taken and given back on the GUI
// thread too (the search thread works on copies of uid and name), so the
// pictures are never freed elsewhere.
class RCTQUserListData : public WEXASharedObject
{
public:
    RCTQUserListData(int uid, const QString &name, const QString &icon, const QStringList &roles,
                     const QString &roleName, const QString &roleIcon, int level, int flags, int flower,
                     int handup);
    ~RCTQUserListData() override;

    void setImage(WEXAImage *image);
    void setRoleImage(WEXAImage *image);

    // Rewrites every field but uid. A changed face or role URL drops that
    // picture, so that the painter loads the new one.
    void update(const QString &name, const QString &icon, const QStringList &roles, const QString &roleName,
                const QString &roleIcon, int level, int flags, int flower, int handup);

    // Raised hands first in rising hand-up order, then rising level, then
    // rising uid.
    static bool userObjectLessThan(const RCTQUserListData *a, const RCTQUserListData *b);

    qint64 faceLoadTime = 0;
    qint64 roleLoadTime = 0;
    int sortRow = 0;
    const int uid;
    int level;
    int flags;
    int flower;
    int handup;
    QString name;
    QString icon;
    QString roleName;
    QString roleIcon;
    QStringList roles;
    WEXAImage *image = nullptr;
    WEXAImage *roleImage = nullptr;
};

#endif // RCTQUSERLISTDATA_H
