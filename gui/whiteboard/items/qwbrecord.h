#ifndef QWBRECORD_H
#define QWBRECORD_H

// The whiteboard's item record: the value that every peer message, undo
// command and page snapshot carries, the keys and flag sets that choose what
// a record holds, the rounding of board geometry, and the checks that a
// record from outside passes before any item applies it. Plain functions on
// plain values: they need Qt Core only, so that tests, the scene and the
// peer-message side call them without an item, a scene or a widget.

#include <QtCore/QLineF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariant>

// One item record {type, uid, oid, item id, props}. The item id always
// follows uid and oid (QWBRecord::makeItemId). A copyable value.
class QWBItemInfo
{
public:
    QWBItemInfo() = default;
    QWBItemInfo(int type, int uid, int oid, const QVariantMap &props);
    // Reads type, uid and oid from the map's "type", "uid" and "oid" (a
    // missing key or a value that is no number in int range gives 0).
    explicit QWBItemInfo(const QVariantMap &props);

    void setProps(const QVariantMap &props) { this->props = props; }

    // Equal when uid, oid and props are equal; the type is not compared.
    bool operator==(const QWBItemInfo &other) const;
    bool operator!=(const QWBItemInfo &other) const { return !(*this == other); }

    int type = 0;
    int uid = 0;
    int oid = 0;
    qint64 itemId = 0;
    QVariantMap props;
};

namespace QWBRecord {

// Flag sets choosing the keys of a props map (any non-zero set writes the ids).
enum Flag {
    Ids = 1,
    TypeKey = 2,
    Geometry = 4,
    Content = 8,
    Style = 16,
    All = 0xffff
};

// Style flags of an item: which style keys it writes.
enum StyleFlag {
    StylePenWidth = 1,
    StyleColor = 2,
    StyleFontSize = 4
};

// Limits of the board and of what it accepts from outside.
constexpr int MinKind = 1;
constexpr int MaxKind = 10;
constexpr int MaxPathValues = 2000;      // values of one pencil stroke
constexpr int MaxTextLength = 3000;      // characters of one text item
constexpr int MaxTracingCursors = 100;   // peers' pointers shown at once
constexpr int MaxObjectId = 999999;      // object ids run 1..MaxObjectId
constexpr double MaxCoordinate = 1e6;    // |coordinate|, pen width, font size
constexpr int FileIdLength = 32;         // lower-case hex MD5
constexpr int MaxStackSeq = 1000000000;  // stacking sequence numbers run 1..MaxStackSeq

// Keys of the props map.
extern const QString KeyUid, KeyOid, KeyType;
extern const QString KeyX, KeyY, KeyW, KeyH, KeyX1, KeyY1, KeyX2, KeyY2, KeyRotation;
extern const QString KeyPath, KeyText, KeyFileId;
extern const QString KeyPenWidth, KeyColor, KeyFontSize;
// The stacking sequence number of an item ("seq", written with the type):
// boards stack items by (seq, uid, oid), so that every board reaches one
// order also for items added at the same moment. Optional: boards that do
// not know it ignore it, and an item without it goes on top on arrival.
extern const QString KeySeq;

// uid * 1000000 + oid in 64 bits.
inline qint64 makeItemId(int uid, int oid) { return qint64(uid) * 1000000 + oid; }

// Board geometry from pointer positions: rounded half away from zero.
double roundCoord(double value);
QPointF roundPoint(const QPointF &point);

// Points equal within 1e-12 in both coordinates (the drawing protocol's test).
bool samePoint(const QPointF &a, const QPointF &b);

// A map value as a number: a value that is no number reads as 0 (Qt's
// conversions). ok becomes false only for a number that is not finite.
double readReal(const QVariant &value, bool *ok = nullptr);
// A map value as an int: no number reads as 0; ok becomes false for a
// number that is not finite or lies outside int.
int readInt(const QVariant &value, bool *ok = nullptr);

// Why an item refuses a map because of its identity.
enum class IdRefusal { None, Type, Uid, Oid };

struct IdentityCheck
{
    IdRefusal refusal = IdRefusal::None;
    int own = 0;     // the item's value of the refused key
    int given = 0;   // the map's value
    int uid = 0;     // the ids the item has after applying the map
    int oid = 0;
};

// The identity rules of applying a map to an item of kind type with ids
// uid and oid: another kind is refused; an item with an id (uid or oid not
// 0) refuses other ids; an item without ids takes the map's. Ids the item
// takes must be in range (uid >= 1, oid 1..MaxObjectId): a record from
// outside may not give an item an id the board could never hand out.
IdentityCheck checkIdentity(int type, int uid, int oid, const QVariantMap &props);

// Why a record from outside is refused because of its values.
enum class ValueError {
    None,
    NotFinite,    // NaN or infinity
    OutOfRange,   // beyond MaxCoordinate, a negative size, an id or kind out of range
    TooLong,      // a list or text beyond its cap
    BadFileId,    // not 32 lower-case hex digits
    NotList       // a key whose value is a list holds something else
};

struct ValueCheck
{
    ValueError error = ValueError::None;
    QString key;
    bool ok() const { return error == ValueError::None; }
};

// The keys whose value is a list ("path"): any other value there is a fault
// of the record, never an empty list.
extern const QString *const ListKeys[1];

// Checks every known key that the map holds: coordinates and rotation finite
// and within MaxCoordinate; "pw" and "fs" within 0..MaxCoordinate; each of
// ListKeys a list; "path" of at most MaxPathValues finite values within
// MaxCoordinate; "text" at
// most MaxTextLength characters; "fileid" 32 lower-case hex digits; "type" in
// MinKind..MaxKind; "uid" and "oid" numbers in int range. The first fault
// found is answered. Unknown keys are not looked at.
ValueCheck checkValues(const QVariantMap &props);

// A whole record from a peer or a snapshot: checkValues, plus "type",
// "uid" and "oid" present with uid >= 1 and oid in 1..MaxObjectId.
ValueCheck checkPeerRecord(const QVariantMap &props);

// Whether text is a file id: exactly 32 lower-case hex digits (an MD5).
bool isFileId(const QString &text);

// Short text of a value fault for log lines ("not finite", ...).
const char *describe(ValueError error);

// Writing: the ids and type, and the style keys of an item.
void writeIdentity(QVariantMap &map, int flags, int type, int uid, int oid);
void writeStyle(QVariantMap &map, int flags, int styleFlags, int penWidth,
                const QString &colorName, int fontSize);
// Geometry of the line kinds ("x1" .. "y2") and the rectangle kinds ("x" .. "h").
void writeLine(QVariantMap &map, int flags, const QLineF &line);
void writeRect(QVariantMap &map, int flags, const QRectF &rect);

// Reading geometry: each present key replaces its value in line or rect;
// the answer is whether any key was present.
bool readLine(const QVariantMap &map, QLineF *line);
bool readRect(const QVariantMap &map, QRectF *rect);

} // namespace QWBRecord

#endif // QWBRECORD_H
