/*
 * Holds the data side of a user list: records that are built once, rewritten in place and compared
 * for sorting, and icon entries with a picture. Picture changes go through holdImage, so a slot
 * owns one reference or is null, and the destructors give it back by storing null.
 */
#include "lists/rctquserlistdata.h"

#include <wexaimage.h>

namespace {

// Swaps the picture held in slot for image, taking image's reference first so
// that setting the held picture again keeps it alive.
void holdImage(WEXAImage *&slot, WEXAImage *image)
{
    if (image)
        image->addRef();
    if (slot)
        slot->release();
    slot = image;
}

} // namespace

RCTQUserListIcon::RCTQUserListIcon(int flags, const QString &url, const QString &tips)
    : WEXASharedObject("RCTQUserListIcon"),
      flags(flags),
      url(url),
      tips(tips)
{
}

RCTQUserListIcon::~RCTQUserListIcon() { holdImage(image, nullptr); }

void RCTQUserListIcon::setImage(WEXAImage *image) { holdImage(this->image, image); }

RCTQUserListData::RCTQUserListData(int uid, const QString &name, const QString &icon, const QStringList &roles,
                                   const QString &roleName, const QString &roleIcon, int level, int flags,
                                   int flower, int handup)
    : WEXASharedObject("RCTQUserListData"),
      uid(uid),
      level(level),
      flags(flags),
      flower(flower),
      handup(handup),
      name(name),
      icon(icon),
      roleName(roleName),
      roleIcon(roleIcon),
      roles(roles)
{
}

RCTQUserListData::~RCTQUserListData()
{
    holdImage(image, nullptr);
    holdImage(roleImage, nullptr);
}

void RCTQUserListData::setImage(WEXAImage *image) { holdImage(this->image, image); }

void RCTQUserListData::setRoleImage(WEXAImage *image) { holdImage(roleImage, image); }

void RCTQUserListData::update(const QString &name, const QString &icon, const QStringList &roles,
                              const QString &roleName, const QString &roleIcon, int level, int flags,
                              int flower, int handup)
{
    this->name = name;
    this->roles = roles;
    this->roleName = roleName;
    this->level = level;
    this->flags = flags;
    this->flower = flower;
    this->handup = handup;
    // The URLs are compared before the new one is stored. An update that changes just the level or
    // the flower count therefore keeps the loaded picture.
    if (icon != this->icon) {
        this->icon = icon;
        setImage(nullptr);
    }
    if (roleIcon != this->roleIcon) {
        this->roleIcon = roleIcon;
        setRoleImage(nullptr);
    }
}

// Compares by hand, then level, then uid, going on to the next key on a tie. For example, hand 5
// with level 1 comes after hand 2 with level 9, since the level counts only between equal hands.
bool RCTQUserListData::userObjectLessThan(const RCTQUserListData *a, const RCTQUserListData *b)
{
    // No raised hand sorts after every 32-bit hand-up order.
    constexpr qint64 NoHand = 99999999999LL;
    // Zero means no raised hand, so hand-up values 7, 0 and 3 sort as 3, 7, 0. The 64-bit type is
    // needed because NoHand does not fit in 32 bits.
    const qint64 ha = a->handup ? qint64(a->handup) : NoHand;
    const qint64 hb = b->handup ? qint64(b->handup) : NoHand;
    if (ha != hb)
        return ha < hb;
    if (a->level != b->level)
        return a->level < b->level;
    // Two records with the same uid and equal keys compare as equivalent, and std::sort may leave
    // them in either order.
    return a->uid < b->uid;
}
