/*
 * Turns script calls into calls on one user list. Each script method first resolves its tag
 * through getUserList, and a tag of no user list ends the call there, except in currentUser, which
 * still answers. User maps pass through UserFields, which fills in the keys a map leaves out:
 * addUsers starts from empty fields, updateUsers from the record the list has at that moment. The
 * manager keeps no user data itself.
 */
#include "lists/rctquserlistviewmanager.h"
#include "lists/listtags.h"
#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistview.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

namespace {

// A user map's fields, each taken from the map when given there and from
// base otherwise (all empty or 0 without base).
struct UserFields
{
    UserFields(const QVariantMap &map, const RCTQUserListData *base)
    {
        // Presence is tested apart from the value, because a missing key and a given 0 both read
        // as 0. A handup of 0 in the map has to lower a raised hand, while a map without handup
        // has to leave it up.
        auto has = [&map](const char *key) { return map.contains(QLatin1String(key)); };
        auto value = [&map](const char *key) { return map.value(QLatin1String(key)); };
        uid = value("uid").toInt();
        // A base with level 3 and handup 0, and a map of uid 7 and handup 1, give level 3 and
        // handup 1. The uid itself comes from the map even with a base.
        if (base) {
            name = base->name;
            icon = base->icon;
            roles = base->roles;
            roleName = base->roleName;
            roleIcon = base->roleIcon;
            level = base->level;
            flags = base->flags;
            flower = base->flower;
            handup = base->handup;
        }
        if (has("name"))
            name = value("name").toString();
        if (has("icon"))
            icon = value("icon").toString();
        if (has("roles"))
            roles = value("roles").toStringList();
        // The role is replaced as a whole: a role map with a name but no icon empties roleIcon
        // instead of keeping the base's.
        if (has("role")) {
            const QVariantMap role = value("role").toMap();
            roleName = role.value(QStringLiteral("name")).toString();
            roleIcon = role.value(QStringLiteral("icon")).toString();
        }
        if (has("level"))
            level = value("level").toInt();
        if (has("flags"))
            flags = value("flags").toInt();
        if (has("flower"))
            flower = value("flower").toInt();
        if (has("handup"))
            handup = value("handup").toInt();
    }

    int uid = 0;
    QString name;
    QString icon;
    QStringList roles;
    QString roleName;
    QString roleIcon;
    int level = 0;
    int flags = 0;
    int flower = 0;
    int handup = 0;
};

} // namespace

RCTQUserListViewManager::RCTQUserListViewManager()
    : ViewManager("RCTQUserListViewManager")
{
}

RCTQUserListViewManager::~RCTQUserListViewManager() = default;

WEXAView *RCTQUserListViewManager::createView() { return new RCTQUserListView(bridge()); }

WEXAShadowView *RCTQUserListViewManager::createShadowView()
{
    return ViewManager::createSizeHintShadowView(false);
}

// The prop keys repeat the view's Q_PROPERTY names. The 2 before onHandup(int) is the code that
// Qt's SIGNAL macro puts before a signature, so renaming the signal or changing its parameter
// means changing this string too.
const WEXAPropConfig *RCTQUserListViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every list.
    static const WEXAPropTable table{
        {QStringLiteral("iconList"), voProp("QVariant")},
        {QStringLiteral("iconSpace"), voProp("int")},
        {QStringLiteral("iconSize"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QSize, "QSize", nullptr}},
        {QStringLiteral("faceSize"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QSize, "QSize", nullptr}},
        {QStringLiteral("onHandup"), voEvent("2onHandup(int)")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

RCTQUserListView *RCTQUserListViewManager::getUserList(int reactTag) const
{
    return voFindView<RCTQUserListView>(this, reactTag, VoTag::UListMgr);
}

void RCTQUserListViewManager::addUsers(const QVariant &reactTag, const QVariant &users)
{
    RCTQUserListView *list = getUserList(reactTag.toInt());
    if (!list)
        return;
    QList<RCTQUserListData *> batch;
    const QVariantList entries = users.toList();
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        // Users already in the list are skipped; updateUsers changes them.
        if (list->findUser(map.value(QStringLiteral("uid")).toInt()))
            continue;
        const UserFields user(map, nullptr);
        batch.append(new RCTQUserListData(user.uid, user.name, user.icon, user.roles, user.roleName,
                                          user.roleIcon, user.level, user.flags, user.flower, user.handup));
    }
    if (batch.isEmpty())
        return;
    list->addUsers(batch);
    // Drops the references that came with new above. From here on a record lives by the ones the
    // list holds, so the batch must not be used after this loop.
    for (RCTQUserListData *record : qAsConst(batch))
        record->release();
}

void RCTQUserListViewManager::updateUsers(const QVariant &reactTag, const QVariant &users)
{
    RCTQUserListView *list = getUserList(reactTag.toInt());
    if (!list)
        return;
    const QVariantList entries = users.toList();
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        // Only the keys given change: a map of uid and handup raises a hand
        // without wiping the name, picture and role.
        const UserFields user(map, list->findUser(map.value(QStringLiteral("uid")).toInt()));
        // The fields are copies, so the record can change during the call without disturbing the
        // arguments. The lookup is made anew for each entry: if a uid comes twice, the second
        // entry builds on the record as it then stands. For a uid that is not in the list, the
        // call is made with empty or 0 for the missing keys.
        list->updateUser(user.uid, user.name, user.icon, user.roles, user.roleName, user.roleIcon, user.level,
                         user.flags, user.flower, user.handup);
    }
}

void RCTQUserListViewManager::findUser(const QVariant &reactTag, const QVariant &text)
{
    // A missing text converts to an empty string, which ends a running search.
    if (RCTQUserListView *list = getUserList(reactTag.toInt()))
        list->findUser(text.toString());
}

void RCTQUserListViewManager::locateUser(const QVariant &reactTag, const QVariant &userid)
{
    RCTQUserListView *list = getUserList(reactTag.toInt());
    if (!list)
        return;
    const int uid = userid.toInt();
    // locateUser takes a record, not a uid, hence the lookup. An unknown uid is logged and the
    // list is left as it is.
    if (RCTQUserListData *user = list->findUser(uid))
        list->locateUser(user);
    else
        wexa_warning(VoTag::UListMgr, "locate invalid userid: %d", uid);
}

void RCTQUserListViewManager::removeUser(const QVariant &reactTag, const QVariant &userid)
{
    if (RCTQUserListView *list = getUserList(reactTag.toInt()))
        list->removeUser(userid.toInt());
}

void RCTQUserListViewManager::clearUsers(const QVariant &reactTag)
{
    if (RCTQUserListView *list = getUserList(reactTag.toInt()))
        list->clearUsers();
}

void RCTQUserListViewManager::currentUser(const QVariant &reactTag, const QVariant &callback)
{
    // A tag of no user list still answers (0, no current user), so that the
    // script's callback never waits for ever.
    RCTQUserListView *list = getUserList(reactTag.toInt());
    const RCTQUserListData *user = list ? list->currentUser() : nullptr;
    // The answer is a list of one number: [7] for user 7, [0] for no current user.
    bridge()->enqueueCallback(callback, QVariant(QVariantList{user ? user->uid : 0}));
}
