#include "whiteboard/items/qwbrecord.h"

#include <QtCore/QtMath>

#include <cmath>
#include <limits>

QWBItemInfo::QWBItemInfo(int type, int uid, int oid, const QVariantMap &props)
    : type(type), uid(uid), oid(oid), itemId(QWBRecord::makeItemId(uid, oid)), props(props)
{
}

QWBItemInfo::QWBItemInfo(const QVariantMap &map)
    : type(QWBRecord::readInt(map.value(QWBRecord::KeyType))),
      uid(QWBRecord::readInt(map.value(QWBRecord::KeyUid))),
      oid(QWBRecord::readInt(map.value(QWBRecord::KeyOid))),
      itemId(QWBRecord::makeItemId(uid, oid)),
      props(map)
{
}

bool QWBItemInfo::operator==(const QWBItemInfo &other) const
{
    return uid == other.uid && oid == other.oid && props == other.props;
}

namespace QWBRecord {

const QString KeyUid = QStringLiteral("uid");
const QString KeyOid = QStringLiteral("oid");
const QString KeyType = QStringLiteral("type");
const QString KeyX = QStringLiteral("x");
const QString KeyY = QStringLiteral("y");
const QString KeyW = QStringLiteral("w");
const QString KeyH = QStringLiteral("h");
const QString KeyX1 = QStringLiteral("x1");
const QString KeyY1 = QStringLiteral("y1");
const QString KeyX2 = QStringLiteral("x2");
const QString KeyY2 = QStringLiteral("y2");
const QString KeyRotation = QStringLiteral("ro");
const QString KeyPath = QStringLiteral("path");
const QString KeyText = QStringLiteral("text");
const QString KeyFileId = QStringLiteral("fileid");
const QString KeyPenWidth = QStringLiteral("pw");
const QString KeyColor = QStringLiteral("cr");
const QString KeyFontSize = QStringLiteral("fs");
const QString KeySeq = QStringLiteral("seq");

const QString *const ListKeys[1] = { &KeyPath };

double roundCoord(double value)
{
    return std::round(value);
}

QPointF roundPoint(const QPointF &point)
{
    return QPointF(roundCoord(point.x()), roundCoord(point.y()));
}

bool samePoint(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) <= 1e-12 && qAbs(a.y() - b.y()) <= 1e-12;
}

double readReal(const QVariant &value, bool *ok)
{
    bool converted = false;
    const double d = value.toDouble(&converted);
    const bool finite = !converted || std::isfinite(d);
    if (ok)
        *ok = finite;
    return converted && finite ? d : 0.0;
}

int readInt(const QVariant &value, bool *ok)
{
    bool finite = true;
    const double d = readReal(value, &finite);
    // Compared as doubles before any conversion: a cast of a value outside
    // int is undefined.
    const bool inRange = finite && d >= double(std::numeric_limits<int>::min()) - 0.5
                         && d < double(std::numeric_limits<int>::max()) + 0.5;
    if (ok)
        *ok = inRange;
    return inRange ? int(std::round(d)) : 0;
}

IdentityCheck checkIdentity(int type, int uid, int oid, const QVariantMap &props)
{
    IdentityCheck check;
    check.uid = uid;
    check.oid = oid;
    bool ok = true;
    auto refuse = [&check](IdRefusal why, int own, int given) {
        check.refusal = why;
        check.own = own;
        check.given = given;
        return check;
    };

    auto it = props.constFind(KeyType);
    if (it != props.constEnd()) {
        const int given = readInt(*it, &ok);
        if (!ok || given != type)
            return refuse(IdRefusal::Type, type, given);
    }
    // Judged once for both ids: an item with neither id takes both.
    const bool hasIdentity = uid != 0 || oid != 0;
    it = props.constFind(KeyUid);
    if (it != props.constEnd()) {
        const int given = readInt(*it, &ok);
        if (hasIdentity ? (!ok || given != uid) : (!ok || given < 0))
            return refuse(IdRefusal::Uid, uid, given);
        check.uid = given;
    }
    it = props.constFind(KeyOid);
    if (it != props.constEnd()) {
        const int given = readInt(*it, &ok);
        if (hasIdentity ? (!ok || given != oid) : (!ok || given < 0 || given > MaxObjectId))
            return refuse(IdRefusal::Oid, oid, given);
        check.oid = given;
    }
    return check;
}

bool isFileId(const QString &text)
{
    if (text.size() != FileIdLength)
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

ValueCheck checkValues(const QVariantMap &props)
{
    ValueCheck check;
    auto fail = [&check](ValueError error, const QString &key) {
        check.error = error;
        check.key = key;
        return check;
    };
    bool ok = true;
    for (const QString *key : { &KeyX, &KeyY, &KeyW, &KeyH, &KeyX1, &KeyY1, &KeyX2, &KeyY2,
                                &KeyRotation }) {
        auto it = props.constFind(*key);
        if (it == props.constEnd())
            continue;
        const double v = readReal(*it, &ok);
        if (!ok)
            return fail(ValueError::NotFinite, *key);
        if (qAbs(v) > MaxCoordinate)
            return fail(ValueError::OutOfRange, *key);
    }
    for (const QString *key : { &KeyPenWidth, &KeyFontSize }) {
        auto it = props.constFind(*key);
        if (it == props.constEnd())
            continue;
        const double v = readReal(*it, &ok);
        if (!ok)
            return fail(ValueError::NotFinite, *key);
        if (v < 0 || v > MaxCoordinate)
            return fail(ValueError::OutOfRange, *key);
    }
    auto it = props.constFind(KeyType);
    if (it != props.constEnd()) {
        const int kind = readInt(*it, &ok);
        if (!ok || kind < MinKind || kind > MaxKind)
            return fail(ValueError::OutOfRange, KeyType);
    }
    for (const QString *key : { &KeyUid, &KeyOid }) {
        it = props.constFind(*key);
        if (it != props.constEnd()) {
            readInt(*it, &ok);
            if (!ok)
                return fail(ValueError::OutOfRange, *key);
        }
    }
    // Qt would read a text or a number as an empty list: a stroke that
    // came as "10,10,50,50" is refused, not applied as a stroke of nothing.
    for (const QString *key : ListKeys) {
        it = props.constFind(*key);
        if (it != props.constEnd() && it->userType() != QMetaType::QVariantList)
            return fail(ValueError::NotList, *key);
    }
    it = props.constFind(KeyPath);
    if (it != props.constEnd()) {
        const QVariantList values = it->toList();
        if (values.size() > MaxPathValues)
            return fail(ValueError::TooLong, KeyPath);
        for (const QVariant &value : values) {
            const double v = readReal(value, &ok);
            if (!ok)
                return fail(ValueError::NotFinite, KeyPath);
            if (qAbs(v) > MaxCoordinate)
                return fail(ValueError::OutOfRange, KeyPath);
        }
    }
    it = props.constFind(KeyText);
    if (it != props.constEnd() && it->toString().size() > MaxTextLength)
        return fail(ValueError::TooLong, KeyText);
    it = props.constFind(KeyFileId);
    if (it != props.constEnd()) {
        const QString fileId = it->toString();
        // An empty id names no picture and reaches no URL.
        if (!fileId.isEmpty() && !isFileId(fileId))
            return fail(ValueError::BadFileId, KeyFileId);
    }
    return check;
}

ValueCheck checkPeerRecord(const QVariantMap &props)
{
    ValueCheck check = checkValues(props);
    if (!check.ok())
        return check;
    if (!props.contains(KeyType)) {
        check.error = ValueError::OutOfRange;
        check.key = KeyType;
        return check;
    }
    const int uid = readInt(props.value(KeyUid));
    const int oid = readInt(props.value(KeyOid));
    if (uid < 1) {
        check.error = ValueError::OutOfRange;
        check.key = KeyUid;
    } else if (oid < 1 || oid > MaxObjectId) {
        check.error = ValueError::OutOfRange;
        check.key = KeyOid;
    }
    return check;
}

const char *describe(ValueError error)
{
    switch (error) {
    case ValueError::None:
        return "valid";
    case ValueError::NotFinite:
        return "not finite";
    case ValueError::OutOfRange:
        return "out of range";
    case ValueError::TooLong:
        return "too long";
    case ValueError::BadFileId:
        return "bad file id";
    case ValueError::NotList:
        return "not a list";
    }
    return "invalid";
}

void writeIdentity(QVariantMap &map, int flags, int type, int uid, int oid)
{
    if (flags == 0)
        return;
    map.insert(KeyUid, uid);
    map.insert(KeyOid, oid);
    if (flags & TypeKey)
        map.insert(KeyType, type);
}

void writeStyle(QVariantMap &map, int flags, int styleFlags, int penWidth,
                const QString &colorName, int fontSize)
{
    if (!(flags & Style))
        return;
    if ((styleFlags & StylePenWidth) && penWidth != 0)
        map.insert(KeyPenWidth, penWidth);
    if ((styleFlags & StyleColor) && !colorName.isEmpty())
        map.insert(KeyColor, colorName);
    if ((styleFlags & StyleFontSize) && fontSize != 0)
        map.insert(KeyFontSize, fontSize);
}

void writeLine(QVariantMap &map, int flags, const QLineF &line)
{
    if (!(flags & Geometry))
        return;
    map.insert(KeyX1, line.x1());
    map.insert(KeyY1, line.y1());
    map.insert(KeyX2, line.x2());
    map.insert(KeyY2, line.y2());
}

void writeRect(QVariantMap &map, int flags, const QRectF &rect)
{
    if (!(flags & Geometry))
        return;
    map.insert(KeyX, rect.x());
    map.insert(KeyY, rect.y());
    map.insert(KeyW, rect.width());
    map.insert(KeyH, rect.height());
}

// Replaces *value with the map's value of key when present.
static bool take(const QVariantMap &map, const QString &key, qreal *value)
{
    auto it = map.constFind(key);
    if (it == map.constEnd())
        return false;
    *value = readReal(*it);
    return true;
}

bool readLine(const QVariantMap &map, QLineF *line)
{
    qreal x1 = line->x1(), y1 = line->y1(), x2 = line->x2(), y2 = line->y2();
    bool any = take(map, KeyX1, &x1);
    any |= take(map, KeyY1, &y1);
    any |= take(map, KeyX2, &x2);
    any |= take(map, KeyY2, &y2);
    if (any)
        *line = QLineF(x1, y1, x2, y2);
    return any;
}

bool readRect(const QVariantMap &map, QRectF *rect)
{
    qreal x = rect->x(), y = rect->y(), w = rect->width(), h = rect->height();
    bool any = take(map, KeyX, &x);
    any |= take(map, KeyY, &y);
    any |= take(map, KeyW, &w);
    any |= take(map, KeyH, &h);
    if (any)
        *rect = QRectF(x, y, w, h);
    return any;
}

} // namespace QWBRecord
