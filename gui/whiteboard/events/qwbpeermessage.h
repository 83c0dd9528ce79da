#ifndef QWBPEERMESSAGE_H
#define QWBPEERMESSAGE_H

// One annotation message of a peer, {"wid", "msg", "data"}, read and checked
// whole before the board acts on it. The message comes from another
// participant through the scripts, so nothing in it is trusted: every value
// the board would use is checked here against the board's limits. A fault
// of the message itself (its type, sender, pointer or record list) refuses
// it whole; a bad record is noted in skipped and left out, and the others
// are applied, as are the elements that meet the board's state (an item
// that does not exist, an id already taken): the board logs each one and
// goes on with the rest. A missing "wid" reads as 0 and a "data" that is
// not a map as an empty body.
//
// Plain values, Qt Core only; any thread.

#include "whiteboard/items/qwbrecord.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QVariant>

class QWBPeerMessage
{
public:
    enum Type {
        MsgTracing = 1,
        MsgDrawing = 2,
        MsgAddItem = 3,
        MsgDelItem = 4,
        MsgEditItem = 5,
        MsgEndAction = 6
    };

    // Why a message is refused.
    enum Error {
        None,
        NotMap,        // the message is not a map
        BadWid,        // "wid" no number in int range
        WrongWid,      // another whiteboard id than the board's
        BadType,       // "msg" outside 1..6
        BadUid,        // "uid" of the body no number in int range, or negative
        BadCursor,     // "cur" with two values that are not finite or out of range
        BadItemList,   // "item" present but not a list
        TooManyItems   // more than MaxItems records
    };

    // A record left out: not a map (key empty), or key failed its check.
    struct SkippedRecord
    {
        int index;
        QString key;
        QWBRecord::ValueError error;
        // "item 3: path: too long", "item 1: not a map".
        QString text() const;
    };

    // Records in one message: a clear of a full board is one delete.
    static constexpr int MaxItems = 1000;

    // Reads and checks message for a board whose whiteboard id is boardWid.
    // The checks run in the order the board reports them: the whiteboard id,
    // the type, then the body.
    static QWBPeerMessage read(const QVariant &message, int boardWid);

    // Reads "cur" (and "f" into *follow when given) of a message body. False,
    // with pos and follow untouched, when "cur" is not a list of two values;
    // *sound becomes false when the two values are not finite or lie beyond
    // the board's coordinate range (pos is then untouched too). follow is
    // only ever set to true.
    static bool readCursor(const QVariantMap &data, QPointF *pos, bool *follow, bool *sound);

    bool ok() const { return error == None; }
    // One line for the log, naming the refused part ("item 3: path: too long").
    QString errorText() const;

    Error error = None;
    int wid = 0;
    int msg = 0;
    int uid = 0;
    // "cur" as two finite values within the board's coordinate range. A "cur"
    // that is not a list of two values gives no cursor (the board logs it
    // for the types that need one) and is no fault of the message.
    bool hasCursor = false;
    QPointF cursor;
    // "f" bit 0, read only with a cursor.
    bool follow = false;
    // The sound records of "item", in order (types 2 to 5 only).
    QList<QWBItemInfo> items;
    // The records left out, in order.
    QList<SkippedRecord> skipped;
};

#endif // QWBPEERMESSAGE_H
