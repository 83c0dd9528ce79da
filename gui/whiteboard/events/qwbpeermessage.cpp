/*
 * Checks an incoming annotation message step by step and copies what passes into a plain
 * QWBPeerMessage. read() goes from the envelope to the body to the single records, and the first
 * fault of the envelope or body ends it with a reason. Records are judged one at a time with
 * QWBRecord's checks and land in either items or skipped. Callers must test ok() before they use
 * the fields, because a refused message still carries the values read up to the fault.
 */
#include "whiteboard/events/qwbpeermessage.h"

#include <QtCore/QVariantMap>

static const QString kWid = QStringLiteral("wid");
static const QString kMsg = QStringLiteral("msg");
static const QString kData = QStringLiteral("data");
static const QString kItem = QStringLiteral("item");
static const QString kCur = QStringLiteral("cur");
static const QString kFollow = QStringLiteral("f");

// A record that names an existing item (drawing, delete, edit): both ids
// present and in the range the boards hand out, and every known key sound.
static QWBRecord::ValueCheck checkItemRecord(const QVariantMap &props)
{
    using namespace QWBRecord;
    // The general value check runs first, so its error is reported ahead of a missing or bad id.
    ValueCheck check = checkValues(props);
    if (!check.ok())
        return check;
    auto refuse = [&check](const QString &key) {
        check.error = ValueError::OutOfRange;
        check.key = key;
        return check;
    };
    // Only the first fault is reported: a record that lacks both ids names uid. Here uid has just
    // a lower bound, while oid must lie in 1..MaxObjectId.
    if (!props.contains(KeyUid) || readInt(props.value(KeyUid)) < 1)
        return refuse(KeyUid);
    const int oid = readInt(props.value(KeyOid));
    if (!props.contains(KeyOid) || oid < 1 || oid > MaxObjectId)
        return refuse(KeyOid);
    return check;
}

bool QWBPeerMessage::readCursor(const QVariantMap &data, QPointF *pos, bool *follow, bool *sound)
{
    *sound = true;
    // A missing value converts to an empty list, so it ends here like [5] or [1, 2, 3]: no cursor,
    // and *sound stays true.
    const QVariantList cur = data.value(kCur).toList();
    if (cur.size() != 2)
        return false;
    bool xOk = true, yOk = true;
    const double x = QWBRecord::readReal(cur.at(0), &xOk);
    const double y = QWBRecord::readReal(cur.at(1), &yOk);
    // A NaN compares false with every limit and would pass the range tests, so xOk and yOk have to
    // catch it. A value exactly at MaxCoordinate is accepted.
    if (!xOk || !yOk || qAbs(x) > QWBRecord::MaxCoordinate || qAbs(y) > QWBRecord::MaxCoordinate) {
        *sound = false;
        return false;
    }
    *pos = QPointF(x, y);
    if (follow && (QWBRecord::readInt(data.value(kFollow)) & 1))
        *follow = true;
    return true;
}

QWBPeerMessage QWBPeerMessage::read(const QVariant &message, int boardWid)
{
    QWBPeerMessage m;
    auto refuse = [&m](Error error) {
        m.error = error;
        m.items.clear();
        m.skipped.clear();
        return m;
    };
    if (message.userType() != QMetaType::QVariantMap)
        return refuse(NotMap);
    const QVariantMap map = message.toMap();

    // A missing "wid" reads as 0, the id of a board before its first
    // snapshot; one that is no number in int range is refused.
    bool ok = true;
    const auto widIt = map.constFind(kWid);
    m.wid = widIt == map.constEnd() ? 0 : QWBRecord::readInt(*widIt, &ok);
    if (!ok)
        return refuse(BadWid);
    // m.wid is already set, so errorText() can name the foreign id. On a board with id 5 a message
    // without "wid" fails here as WrongWid, not as BadWid.
    if (m.wid != boardWid)
        return refuse(WrongWid);

    m.msg = QWBRecord::readInt(map.value(kMsg), &ok);
    // The test relies on the types being contiguous; a type added at either end must move these
    // bounds.
    if (!ok || m.msg < MsgTracing || m.msg > MsgEndAction)
        return refuse(BadType);

    // A "data" that is not a map reads as an empty body: sender 0, no
    // pointer, no records.
    const QVariant dataValue = map.value(kData);
    const QVariantMap data = dataValue.userType() == QMetaType::QVariantMap ? dataValue.toMap()
                                                                             : QVariantMap();

    m.uid = QWBRecord::readInt(data.value(QWBRecord::KeyUid), &ok);
    // A sender of 0 is accepted, unlike the uid of a record in checkItemRecord(), which starts at
    // 1.
    if (!ok || m.uid < 0)
        return refuse(BadUid);

    bool sound = true;
    m.hasCursor = readCursor(data, &m.cursor, &m.follow, &sound);
    if (!sound)
        return refuse(BadCursor);

    // These two types carry no records: an "item" in them is not looked at, so even a malformed
    // one does not refuse the message.
    if (m.msg == MsgTracing || m.msg == MsgEndAction)
        return m;
    const auto itemIt = data.constFind(kItem);
    if (itemIt == data.constEnd())
        return m;
    if (itemIt->userType() != QMetaType::QVariantList)
        return refuse(BadItemList);
    const QVariantList list = itemIt->toList();
    // Tested before space is reserved or a record is checked, which bounds the work: 1000 records
    // pass, 1001 refuse the message.
    if (list.size() > MaxItems)
        return refuse(TooManyItems);
    // Each record stands alone: a bad one is noted and skipped, the others
    // are kept in order.
    m.items.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const QVariant &element = list.at(i);
        if (element.userType() != QMetaType::QVariantMap) {
            // The index is the position in the received list: from [map, 7, map] with two sound
            // maps, items gets two entries and skipped gets one with index 1. The empty key is
            // what text() reports as "not a map".
            m.skipped.append(SkippedRecord{ i, QString(), QWBRecord::ValueError::None });
            continue;
        }
        const QVariantMap props = element.toMap();
        const QWBRecord::ValueCheck check = m.msg == MsgAddItem
                                                ? QWBRecord::checkPeerRecord(props)
                                                : checkItemRecord(props);
        if (!check.ok()) {
            m.skipped.append(SkippedRecord{ i, check.key, check.error });
            continue;
        }
        m.items.append(QWBItemInfo(props));
    }
    return m;
}

QString QWBPeerMessage::SkippedRecord::text() const
{
    if (key.isEmpty())
        return QStringLiteral("item %1: not a map").arg(index);
    // The two-string arg() fills both places in one pass, so a place marker inside key would not
    // be replaced by the description.
    return QStringLiteral("item %1: %2: %3")
        .arg(index)
        .arg(key, QString::fromLatin1(QWBRecord::describe(error)));
}

QString QWBPeerMessage::errorText() const
{
    // There is no default case, so compilers that check enum switches can point out an Error value
    // added without a text.
    switch (error) {
    case None:
        return QStringLiteral("valid");
    case NotMap:
        return QStringLiteral("not a map");
    case BadWid:
        return QStringLiteral("bad wid");
    case WrongWid:
        return QStringLiteral("wid %1").arg(wid);
    case BadType:
        return QStringLiteral("type %1").arg(msg);
    case BadUid:
        return QStringLiteral("bad uid");
    case BadCursor:
        return QStringLiteral("cur: out of range");
    case BadItemList:
        return QStringLiteral("item: not a list");
    case TooManyItems:
        return QStringLiteral("item: more than %1 records").arg(MaxItems);
    }
    return QStringLiteral("invalid");
}
