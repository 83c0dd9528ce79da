// The board applying peers' messages and page snapshots: every message
// type, the board's warnings, messages with a bad part refused whole, bad
// records skipped with the others applied, records without ids, a stroke step without a point, the snapshot's
// order, the selectable rule, the tracing cursors and what they repaint,
// and mutated messages that must neither crash nor change a board.
#include "support/peerrecords.h"
#include "events/recordingdisp.h"
#include "support/paintspy.h"
#include "support/peerharness.h"
#include "votestlog.h"

#include "whiteboard/events/qwbpeermessage.h"
#include "whiteboard/items/qwbpathitem.h"
#include "whiteboard/scene/qwbtools.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QPaintEvent>
#include <QtTest/QtTest>

#include <limits>

class tst_QWhiteBoardPeers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyTypeApplied();
    void warnings_data();
    void warnings();
    void badMessageSkippedWhole_data();
    void badMessageSkippedWhole();
    void badRecordsSkipped_data();
    void badRecordsSkipped();
    void listKeyNotAList_data();
    void listKeyNotAList();
    void recordsWithoutIds();
    void strokeStepWithoutPoint();
    void snapshot();
    void snapshotEndsActionsFirst();
    void stackingBySequence();
    void selectableRule_data();
    void selectableRule();
    void tracingCursors();
    void tracingRepaintsCursorOnly();
    void peerAddRepaintsItemOnly_data();
    void peerAddRepaintsItemOnly();
    void mutatedMessages();
};

static QVariantMap box(int uid, int oid, double x = 10)
{
    return rec(5, uid, oid, { { "x", x }, { "y", 20.0 }, { "w", 30.0 }, { "h", 40.0 }, { "pw", 2 },
                              { "cr", "#ff000000" } });
}

static QVariantMap msg(int type, int uid, const QVariantList &items = {}, const QVariant &cur = {},
                       bool follow = false, int wid = 0)
{
    QVariantMap data{ { "uid", uid } };
    if (!items.isEmpty())
        data.insert("item", items);
    if (cur.isValid())
        data.insert("cur", cur);
    if (follow)
        data.insert("f", 1);
    return QVariantMap{ { "wid", wid }, { "msg", type }, { "data", data } };
}

static QVariantList pt(double x, double y)
{
    return QVariantList{ x, y };
}

static QList<QWBItemInfo> records(const PeerBoard &p)
{
    return p.scene()->itemInfos(QWBRecord::All);
}

void tst_QWhiteBoardPeers::initTestCase()
{
    // A runtime made once routes the runtime's log into the capture that
    // VoTestLog reads, for the whole run.
    WexaTestKit kit;
}

void tst_QWhiteBoardPeers::everyTypeApplied()
{
    VoTestLog log;
    PeerBoard p(1);
    RecordingDisp sent;
    p.board->setEventDispatch(&sent);
    QWhiteBoard *b = p.board;

    b->annotMessage(msg(3, 12, { box(12, 3), rec(1, 12, 4, { { "path", QVariantList{ 5.0, 5.0 } } }) }));
    QCOMPARE(p.scene()->itemCount(), 2);
    QWBItem *rect = b->findItem(12000003);
    auto *stroke = static_cast<QWBPathItem *>(b->findItem(12000004));
    QVERIFY(rect && stroke);
    QCOMPARE(rect->info(QWBRecord::All).props, box(12, 3));

    // Drawing: the stroke gains the point; the rectangle takes the keys.
    b->annotMessage(msg(2, 12, { rec(1, 12, 4) }, pt(25, 9)));
    QCOMPARE(stroke->points(), (QVariantList{ 5.0, 5.0, 25.0, 9.0 }));
    b->annotMessage(msg(2, 12, { QVariantMap{ { "uid", 12 }, { "oid", 3 }, { "w", 60.0 } } }, pt(70, 60)));
    QCOMPARE(rect->info(QWBRecord::Geometry).props.value("w").toDouble(), 60.0);
    QVERIFY(b->tracingCursors().isEmpty());

    // Edit with follow moves the sender's cursor.
    b->annotMessage(msg(5, 12, { QVariantMap{ { "uid", 12 }, { "oid", 3 }, { "pw", 10 } } }, pt(1, 2), true));
    QCOMPARE(rect->penWidth(), 10);
    QCOMPARE(b->tracingCursors().value(12), QPointF(1, 2));

    b->annotMessage(msg(1, 12, {}, pt(300, 200)));
    QCOMPARE(b->tracingCursors().value(12), QPointF(300, 200));
    b->annotMessage(msg(6, 12));
    QVERIFY(b->tracingCursors().isEmpty());

    b->annotMessage(msg(4, 12, { QVariantMap{ { "uid", 12 }, { "oid", 3 } } }));
    QCOMPARE(p.scene()->itemCount(), 1);
    QVERIFY(!b->findItem(12000003));

    // Peers' messages are neither sent on nor warned about.
    QVERIFY(sent.messages.isEmpty());
    QCOMPARE(VoTestLog::count(2, "qwhitebd"), 0);
}

void tst_QWhiteBoardPeers::warnings_data()
{
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("itemsAfter");

    QVariantMap otherWid = msg(3, 12, { box(12, 9) });
    otherWid["wid"] = 7;
    QTest::newRow("other wid") << otherWid << "invalid wid: 0: 7" << 1;
    QTest::newRow("type 0") << msg(0, 12) << "invalid message: 0" << 1;
    QTest::newRow("type 7") << msg(7, 12) << "invalid message: 7" << 1;
    QTest::newRow("uid 0 applied") << msg(3, 0, { box(12, 9) }) << "MsgAddItem invalid userid!!!" << 2;
    QTest::newRow("uid 0 end action") << msg(6, 0) << "MsgEndAction invalid userid!!!" << 1;
    QTest::newRow("tracing with one value") << msg(1, 12, {}, QVariantList{ 4 }) << "MsgTracing invalid cur: 12" << 1;
    QTest::newRow("drawing without cur") << msg(2, 12, { rec(5, 12, 3, { { "w", 5 } }) })
                                         << "MsgDrawing invalid cur: 12" << 1;
    QTest::newRow("drawing, no item") << msg(2, 12, { rec(5, 12, 8) }, pt(1, 1)) << "MsgDrawing no item: 12: 8" << 1;
    QTest::newRow("add of an existing item") << msg(3, 12, { rec(5, 12, 3) }) << "MsgAddItem failed: 5: 12: 3" << 1;
    QTest::newRow("add of an existing text")
        << msg(3, 12, { rec(9, 12, 5), rec(9, 12, 5) }) << "MsgAddItem failed: 9: 12: 5" << 2;
    QTest::newRow("delete, one missing")
        << msg(4, 12, { QVariantMap{ { "uid", 12 }, { "oid", 3 } }, QVariantMap{ { "uid", 12 }, { "oid", 30 } } })
        << "MsgDelItem no item: 12: 30" << 0;
    QTest::newRow("edit, no item") << msg(5, 12, { rec(5, 12, 31) }) << "MsgEditItem no item: 12: 31" << 1;
    QTest::newRow("bad record") << msg(3, 12, { box(12, 9), box(12, 10, std::numeric_limits<double>::infinity()) })
                                << "invalid peer record: item 1: x: not finite" << 2;
}

void tst_QWhiteBoardPeers::warnings()
{
    QFETCH(QVariantMap, message);
    QFETCH(QString, warning);
    QFETCH(int, itemsAfter);
    PeerBoard p(1);
    p.board->setEventDispatch(nullptr);
    p.board->annotMessage(msg(3, 12, { box(12, 3) }));
    VoTestLog log;
    p.board->annotMessage(message);
    QCOMPARE(VoTestLog::count(2, "qwhitebd", warning), 1);
    QCOMPARE(p.scene()->itemCount(), itemsAfter);
}

// A fault of the message itself (its record list, its pointer) refuses it
// whole: the sound records beside it are not applied either.
void tst_QWhiteBoardPeers::badMessageSkippedWhole_data()
{
    QTest::addColumn<QVariantMap>("message");
    const QVariantMap good = QVariantMap{ { "uid", 12 }, { "oid", 3 }, { "x", 99.0 } };

    QTest::newRow("add, 1001 records") << msg(3, 12, repeated(1001, box(12, 9)));
    QTest::newRow("edit, cursor infinite")
        << msg(5, 12, { good }, pt(std::numeric_limits<double>::infinity(), 0), true);
    QTest::newRow("drawing, item not a list")
        << QVariantMap{ { "wid", 0 }, { "msg", 2 },
                        { "data", QVariantMap{ { "uid", 12 }, { "item", good }, { "cur", pt(1, 1) }, { "f", 1 } } } };
    QTest::newRow("tracing at 1e7") << msg(1, 12, {}, pt(1e7, 0));
}

void tst_QWhiteBoardPeers::badMessageSkippedWhole()
{
    QFETCH(QVariantMap, message);
    PeerBoard p(1);
    p.board->annotMessage(msg(3, 12, { box(12, 3) }));
    const QList<QWBItemInfo> before = records(p);
    VoTestLog log;
    p.board->annotMessage(message);
    QCOMPARE(records(p), before);
    QVERIFY(p.board->tracingCursors().isEmpty());
    QCOMPARE(VoTestLog::count(2, "qwhitebd", "invalid peer message: "), 1);
}

// A bad record is logged and skipped; the sound ones of the same message
// are applied in order.
void tst_QWhiteBoardPeers::badRecordsSkipped_data()
{
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<QList<QVariantMap>>("after");   // box 3's and box 9's x, in stacking order
    QTest::addColumn<int>("warnings");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVariantMap good = QVariantMap{ { "uid", 12 }, { "oid", 3 }, { "x", 99.0 } };
    using L = QList<QVariantMap>;

    QTest::newRow("add, one bad") << msg(3, 12, { box(12, 9, 5), rec(5, 0, 0) })
                                  << L{ { { "oid", 3 }, { "x", 10.0 } }, { { "oid", 9 }, { "x", 5.0 } } } << 1;
    QTest::newRow("add, some bad") << msg(3, 12, { rec(0, 12, 10), box(12, 9, 5), QVariant(3), box(12, 11, nan) })
                                   << L{ { { "oid", 3 }, { "x", 10.0 } }, { { "oid", 9 }, { "x", 5.0 } } } << 3;
    QTest::newRow("add, all bad") << msg(3, 12, { rec(0, 12, 10), QVariant(3) })
                                  << L{ { { "oid", 3 }, { "x", 10.0 } } } << 2;
    QTest::newRow("edit, one NaN")
        << msg(5, 12, { QVariantMap{ { "uid", 12 }, { "oid", 3 }, { "y", nan } }, good })
        << L{ { { "oid", 3 }, { "x", 99.0 } } } << 1;
    QTest::newRow("edit, bad file id and long path")
        << msg(5, 12, { rec(10, 12, 5, { { "fileid", "abc?x=1" } }), good,
                        rec(1, 12, 4, { { "path", repeated(2001, 0.0) } }) })
        << L{ { { "oid", 3 }, { "x", 99.0 } } } << 2;
    QTest::newRow("delete, second oid too large")
        << msg(4, 12, { QVariantMap{ { "uid", 12 }, { "oid", 3 } }, QVariantMap{ { "uid", 12 }, { "oid", 1000000 } } })
        << L{} << 1;
}

void tst_QWhiteBoardPeers::badRecordsSkipped()
{
    QFETCH(QVariantMap, message);
    QFETCH(QList<QVariantMap>, after);
    QFETCH(int, warnings);
    PeerBoard p(1);
    p.board->annotMessage(msg(3, 12, { box(12, 3) }));
    VoTestLog log;
    p.board->annotMessage(message);
    const QList<QWBItemInfo> now = records(p);
    QCOMPARE(now.size(), after.size());
    for (int i = 0; i < now.size(); ++i) {
        QCOMPARE(now.at(i).oid, after.at(i).value("oid").toInt());
        QCOMPARE(now.at(i).props.value("x").toDouble(), after.at(i).value("x").toDouble());
    }
    QCOMPARE(VoTestLog::count(2, "qwhitebd", "invalid peer record: "), warnings);
    QCOMPARE(VoTestLog::count(2, "qwhitebd", "invalid peer message: "), 0);
}

// A list-valued key that holds anything but a list ("path" as text, say)
// makes the record bad: logged and skipped, never applied as an empty list,
// in every message type that carries records and in a snapshot; the sound
// record beside it is applied.
void tst_QWhiteBoardPeers::listKeyNotAList_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    const QList<QPair<const char *, QVariant>> values{
        { "text", QVariant(QStringLiteral("10,10,50,50")) },
        { "number", QVariant(10.0) },
        { "map", QVariant(QVariantMap{ { "0", 10.0 }, { "1", 10.0 } }) },
        { "null", QVariant::fromValue(nullptr) },
    };
    for (const QString *key : QWBRecord::ListKeys) {
        for (int type : { 3, 2, 5 }) {
            for (const auto &value : values) {
                QTest::addRow("%s, type %d, %s", qPrintable(*key), type, value.first)
                    << type << *key << value.second;
            }
        }
    }
}

void tst_QWhiteBoardPeers::listKeyNotAList()
{
    QFETCH(int, type);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    PeerBoard p(1);
    p.board->setEventDispatch(nullptr);
    const QVariantMap stroke = rec(1, 12, 4, { { "path", QVariantList{ 5.0, 5.0, 9.0, 9.0 } } });
    p.board->annotMessage(msg(3, 12, { box(12, 3), stroke }));
    QCOMPARE(p.scene()->itemCount(), 2);
    const QWBItemInfo strokeBefore = p.board->findItem(12000004)->info(QWBRecord::All);

    // The bad record names the stroke (or, for an add, a new one); the
    // sound one beside it changes the box.
    QVariantMap bad = type == 3 ? rec(1, 12, 5) : QVariantMap{ { "uid", 12 }, { "oid", 4 } };
    bad.insert(key, value);
    const QVariantMap good = type == 3 ? box(12, 9, 77) : QVariantMap{ { "uid", 12 }, { "oid", 3 }, { "x", 77.0 } };
    VoTestLog log;
    p.board->annotMessage(peerJsonRoundTrip(msg(type, 12, { good, bad }, pt(60, 60))));
    QCOMPARE(VoTestLog::count(2, "qwhitebd", "invalid peer record: item 1: " + key + ": not a list"), 1);
    QCOMPARE(p.scene()->itemCount(), type == 3 ? 3 : 2);
    QVERIFY(!p.board->findItem(12000005));
    QCOMPARE(p.board->findItem(12000004)->info(QWBRecord::All), strokeBefore);
    QCOMPARE(p.board->findItem(type == 3 ? 12000009 : 12000003)->info(QWBRecord::All).props.value("x").toDouble(), 77.0);

    // A snapshot skips the record the same way.
    p.board->setAnnotations(0, QVariantList{ box(12, 3), rec(1, 12, 5, { { key, value } }) });
    QCOMPARE(p.scene()->itemCount(), 1);
    QCOMPARE(VoTestLog::qtCount("invalid item:"), 1);
}

// A record without ids would become the local user's own item.
void tst_QWhiteBoardPeers::recordsWithoutIds()
{
    VoTestLog log;
    PeerBoard p(1);
    p.board->annotMessage(msg(3, 12, { rec(5, 0, 0, { { "x", 1.0 } }) }));
    p.board->annotMessage(msg(3, 12, { rec(5, 12, 0) }));
    p.board->annotMessage(msg(3, 12, { rec(5, 0, 4) }));
    QCOMPARE(p.scene()->itemCount(), 0);

    p.board->setAnnotations(2, QVariantList{ rec(5, 0, 0), rec(2, 12, 7), rec(5, -3, 2) });
    QCOMPARE(p.scene()->itemCount(), 1);
    QCOMPARE(records(p).first().uid, 12);
    QCOMPARE(VoTestLog::qtCount("invalid item:"), 2);
}

// A pencil stroke never gains a point the message did not carry.
void tst_QWhiteBoardPeers::strokeStepWithoutPoint()
{
    VoTestLog log;
    PeerBoard p(1);
    p.board->annotMessage(msg(3, 12, { rec(1, 12, 4, { { "path", QVariantList{ 50.0, 50.0 } } }),
                                      box(12, 5) }));
    p.board->annotMessage(msg(2, 12, { rec(1, 12, 4), QVariantMap{ { "uid", 12 }, { "oid", 5 }, { "h", 7.0 } } }));
    auto *stroke = static_cast<QWBPathItem *>(p.board->findItem(12000004));
    QCOMPARE(stroke->points(), (QVariantList{ 50.0, 50.0 }));
    QCOMPARE(VoTestLog::count(2, "qwhitebd", "MsgDrawing no point: 12: 4"), 1);
    // Other kinds take the record's geometry all the same.
    QCOMPARE(p.board->findItem(12000005)->info(QWBRecord::Geometry).props.value("h").toDouble(), 7.0);
}

void tst_QWhiteBoardPeers::snapshot()
{
    VoTestLog log;
    PeerBoard p(1);
    RecordingDisp sent;
    p.board->setEventDispatch(&sent);
    p.board->annotMessage(msg(3, 12, { box(12, 3) }));
    p.board->annotMessage(msg(1, 12, {}, pt(4, 4)));
    QVariantMap noOid = rec(5, 12, 1);
    noOid.remove("oid");

    // The second box(13, 1) names an item the snapshot made already.
    p.board->setAnnotations(5, QVariantList{ box(13, 1), noOid, box(13, 1), box(13, 3, 70) });
    QCOMPARE(p.board->whiteboardId(), 5);
    QVERIFY(p.board->tracingCursors().isEmpty());
    QCOMPARE(records(p).size(), 2);
    QCOMPARE(records(p).at(0).props, box(13, 1));
    QCOMPARE(records(p).at(1).props, box(13, 3, 70));
    QCOMPARE(VoTestLog::qtCount("invalid item:"), 1);
    QCOMPARE(VoTestLog::qtCount("create item error:"), 1);
    QVERIFY(sent.messages.isEmpty());

    // Now only messages of whiteboard 5 apply.
    p.board->annotMessage(msg(4, 13, { rec(5, 13, 1) }));
    QCOMPARE(records(p).size(), 2);
    p.board->annotMessage(msg(4, 13, { rec(5, 13, 1) }, {}, false, 5));
    QCOMPARE(records(p).size(), 1);
}

// An interaction running at a snapshot ends, sends and is recorded under
// the whiteboard id it began on.
void tst_QWhiteBoardPeers::snapshotEndsActionsFirst()
{
    PeerBoard p(1);
    RecordingDisp sent;
    p.board->setEventDispatch(&sent);
    p.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.host));
    p.board->setCurrentTool(QWBTool::Pencil);
    QWidget *vp = p.board->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 130), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    if (sent.messages.isEmpty())
        QSKIP("the board's pointer draws nothing here");

    p.board->setAnnotations(9, QVariantList());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(160, 140), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
    for (const RecordingDisp::Message &m : sent.messages)
        QCOMPARE(m.wid, 0);
    QCOMPARE(p.scene()->itemCount(), 0);
}

void tst_QWhiteBoardPeers::selectableRule_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<int>("owner");
    QTest::addColumn<bool>("selectable");

    QTest::newRow("select, own") << int(QWBTool::Select) << false << 1 << true;
    QTest::newRow("select, other's") << int(QWBTool::Select) << false << 12 << false;
    QTest::newRow("select, other's, speaker") << int(QWBTool::Select) << true << 12 << true;
    QTest::newRow("text tool, own shape") << int(QWBTool::Text) << false << 1 << false;
    QTest::newRow("pencil, own") << int(QWBTool::Pencil) << true << 1 << false;
}

void tst_QWhiteBoardPeers::selectableRule()
{
    QFETCH(int, tool);
    QFETCH(bool, speaker);
    QFETCH(int, owner);
    QFETCH(bool, selectable);
    PeerBoard p(1);
    p.board->setCurrentTool(tool);
    p.board->setIsSpeaker(speaker);
    p.board->annotMessage(msg(3, owner, { box(owner, 3) }));
    p.board->setAnnotations(0, QVariantList{ box(owner, 4) });
    QWBItem *fromSnapshot = p.board->findItem(QWBRecord::makeItemId(owner, 4));
    QCOMPARE(bool(fromSnapshot->graphicsItem()->flags() & QGraphicsItem::ItemIsSelectable), selectable);
    p.board->annotMessage(msg(3, owner, { box(owner, 5) }));
    QWBItem *fromMessage = p.board->findItem(QWBRecord::makeItemId(owner, 5));
    QCOMPARE(bool(fromMessage->graphicsItem()->flags() & QGraphicsItem::ItemIsSelectable), selectable);
}

// Items stack by their records' (seq, uid, oid) whatever order they arrive
// in; a record without a usable seq (an older board's) goes on top as it
// comes and keeps its record as it came. The clock runs on from the
// greatest seq seen, so the next local item lies above everything.
void tst_QWhiteBoardPeers::stackingBySequence()
{
    VoTestLog log;
    PeerBoard p(1);
    auto withSeq = [](QVariantMap r, const QVariant &seq) {
        r.insert("seq", seq);
        return r;
    };
    p.board->annotMessage(msg(3, 12, { withSeq(box(12, 1), 5) }));
    p.board->annotMessage(msg(3, 13, { withSeq(box(13, 1), 3) }));
    p.board->annotMessage(msg(3, 11, { withSeq(box(11, 2), 5), box(12, 9) }));
    p.board->annotMessage(msg(3, 14, { withSeq(box(14, 1), 0), withSeq(box(15, 1), QStringLiteral("x")),
                                       withSeq(box(16, 1), std::numeric_limits<double>::quiet_NaN()),
                                       withSeq(box(17, 1), 2e9) }));
    p.board->annotMessage(msg(3, 18, { withSeq(box(18, 1), 4) }));
    QList<qint64> order;
    for (const QWBItemInfo &info : p.scene()->itemInfos(QWBRecord::Ids))
        order.append(info.itemId);
    QCOMPARE(order, (QList<qint64>{ 13000001, 18000001, 11000002, 12000001, 12000009, 14000001,
                                    15000001, 16000001, 17000001 }));
    QCOMPARE(p.board->findItem(12000001)->info(QWBRecord::All).props, withSeq(box(12, 1), 5));
    QCOMPARE(p.board->findItem(12000009)->info(QWBRecord::All).props, box(12, 9));
    QVERIFY(!p.board->findItem(14000001)->info(QWBRecord::All).props.contains("seq"));

    p.board->annotMessage(msg(3, 19, { withSeq(box(19, 1), 100) }));
    QWBItem *local = p.scene()->createItem(5, 0, 0);
    QVERIFY(local);
    QCOMPARE(local->info(QWBRecord::All).props.value("seq").toInt(), 101);
    QCOMPARE(p.scene()->itemInfos(QWBRecord::Ids).last().itemId, local->itemId());
}

void tst_QWhiteBoardPeers::tracingCursors()
{
    VoTestLog log;
    PeerBoard p(1);
    for (int uid = 1; uid <= 100; ++uid)
        p.board->annotMessage(msg(1, uid, {}, pt(uid, uid)));
    QCOMPARE(p.board->tracingCursors().size(), 100);
    p.board->annotMessage(msg(1, 101, {}, pt(5, 5)));
    QCOMPARE(VoTestLog::count(2, "qwhitebd", "too many tracing: 100"), 1);
    QVERIFY(!p.board->tracingCursors().contains(101));
    p.board->annotMessage(msg(1, 7, {}, pt(70, 80)));
    QCOMPARE(p.board->tracingCursors().value(7), QPointF(70, 80));
    // Drawing with follow moves the cursor; without it, not.
    p.board->annotMessage(msg(2, 8, {}, pt(9, 9)));
    QCOMPARE(p.board->tracingCursors().value(8), QPointF(8, 8));
    p.board->annotMessage(msg(2, 8, {}, pt(9, 9), true));
    QCOMPARE(p.board->tracingCursors().value(8), QPointF(9, 9));
    // An end action of a peer without a cursor changes nothing.
    p.board->annotMessage(msg(6, 101));
    QCOMPARE(p.board->tracingCursors().size(), 100);
    p.board->annotMessage(msg(6, 8));
    QCOMPARE(p.board->tracingCursors().size(), 99);
}

// A cursor that moves repaints its old and new 20 x 20 places only.
void tst_QWhiteBoardPeers::tracingRepaintsCursorOnly()
{
    PeerBoard p(1);
    p.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.host));
    QTest::qWait(50);
    PaintSpy spy(p.board->viewport());
    p.board->annotMessage(msg(1, 12, {}, pt(100, 100)));
    QTRY_VERIFY(!spy.region.isEmpty());
    const QPoint v = p.board->mapFromScene(QPointF(100, 100));
    QCOMPARE(spy.region.boundingRect(), QRect(v.x() - 11, v.y() - 11, 22, 22));

    spy.clear();
    p.board->annotMessage(msg(1, 12, {}, pt(300, 100)));
    QTRY_VERIFY(!spy.region.isEmpty());
    const QPoint w = p.board->mapFromScene(QPointF(300, 100));
    QCOMPARE(spy.region.boundingRect(), QRect(v.x() - 11, v.y() - 11, w.x() - v.x() + 22, 22));
}

void tst_QWhiteBoardPeers::peerAddRepaintsItemOnly_data()
{
    QTest::addColumn<QVariantMap>("record");
    const QVariantMap pen{ { "pw", 2 }, { "cr", "#ff000000" } };
    auto with = [&pen](QVariantMap m) {
        for (auto it = pen.constBegin(); it != pen.constEnd(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    QTest::newRow("stroke") << rec(1, 12, 1, with({ { "path", QVariantList{ 300, 200, 330, 220, 360, 205, 380, 240 } } }));
    QTest::newRow("moved stroke") << rec(1, 12, 2, with({ { "x", 50.0 }, { "y", 40.0 },
                                                          { "path", QVariantList{ 300, 200, 330, 220 } } }));
    QTest::newRow("line") << rec(2, 12, 3, with({ { "x1", 300.0 }, { "y1", 200.0 }, { "x2", 360.0 }, { "y2", 230.0 } }));
    QTest::newRow("rectangle") << box(12, 4, 300);
}

// A peer's new item repaints its own place on a shown board, not the whole
// board: an item made from a record still has empty bounds when the record
// is applied, and an update of those is one of the whole scene for Qt.
void tst_QWhiteBoardPeers::peerAddRepaintsItemOnly()
{
    QFETCH(QVariantMap, record);
    PeerBoard p(1);
    // A page size, as the classroom sets it: the scene rect stays put.
    p.board->setHSceneSize(QSize(1920, 1080));
    p.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.host));
    QTest::qWait(100);
    PaintSpy spy(p.board->viewport());
    p.board->annotMessage(msg(3, 12, { record }));
    QWBItem *item = p.board->findItem(QWBItem::makeItemId(12, record.value("oid").toInt()));
    QVERIFY(item);
    // The item's own deferred repaint (every 50 ms) has run too.
    QTest::qWait(150);
    spy.stop();
    QVERIFY(!spy.region.isEmpty());
    const QRect itemRect = p.board->mapFromScene(item->graphicsItem()->sceneBoundingRect()).boundingRect();
    const QRect allowed = itemRect.adjusted(-3, -3, 3, 3);
    // Qt grows every item repaint by 2 pixels for antialiasing, also one
    // of an item without bounds yet: such a speck at the item's origin is
    // all that may lie outside its place.
    for (const QRect &r : spy.region) {
        QVERIFY2(allowed.contains(r) || r.width() * r.height() <= 36,
                 qPrintable(QStringLiteral("repainted %1,%2 %3x%4, item %5,%6 %7x%8")
                                .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                .arg(itemRect.x()).arg(itemRect.y()).arg(itemRect.width())
                                .arg(itemRect.height())));
    }
}

// Random damage to real messages (seeded from two joined boards): no
// crash, and a refused message changes nothing.
void tst_QWhiteBoardPeers::mutatedMessages()
{
    PeerHarness h;
    using namespace PeerActions;
    QWBItem *r = draw(h.a, 5, { QPointF(1, 2), QPointF(40, 50) });
    draw(h.a, 1, { QPointF(0, 0), QPointF(10, 4), QPointF(30, 9), QPointF(44, 60) });
    draw(h.a, 2, { QPointF(5, 5), QPointF(90, 9) });
    edit(h.a, r, { { "pw", 4 } }, QWBRecord::Style);
    h.a.board->dispatchTracingEvent(QPointF(3, 3));
    remove(h.a, { r });
    h.a.board->dispatchEndAction();
    const QList<QVariantMap> corpus = h.sentBy(h.a);
    QVERIFY(corpus.size() > 8);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVariantList hostile{ nan, std::numeric_limits<double>::infinity(), -1e300, 1e7, qlonglong(1) << 40,
                                -1, 0, 999999, 1000000, QString(), QStringLiteral("x"), QVariant(),
                                QVariantList(), QVariantMap(), repeated(2500, 1.0), QString(4000, 'q'),
                                QStringLiteral("0123456789abcdef0123456789abcdeg") };
    QRandomGenerator rng(20240611);
    std::function<QVariant(const QVariant &, int)> mutate = [&](const QVariant &v, int depth) -> QVariant {
        if (depth > 0 && rng.bounded(4) == 0)
            return hostile.at(rng.bounded(hostile.size()));
        if (v.userType() == QMetaType::QVariantMap) {
            QVariantMap m = v.toMap();
            if (m.isEmpty())
                return m;
            const QString key = m.keys().at(rng.bounded(m.size()));
            if (rng.bounded(5) == 0)
                m.remove(key);
            else
                m.insert(key, mutate(m.value(key), depth + 1));
            return m;
        }
        if (v.userType() == QMetaType::QVariantList) {
            QVariantList l = v.toList();
            if (l.isEmpty())
                return l;
            const int i = rng.bounded(l.size());
            if (rng.bounded(5) == 0)
                l.append(l.at(i));
            else
                l[i] = mutate(l.at(i), depth + 1);
            return l;
        }
        return hostile.at(rng.bounded(hostile.size()));
    };

    PeerBoard target(22);
    target.board->setEventDispatch(nullptr);
    VoTestLog log;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const QVariant message = mutate(corpus.at(rng.bounded(corpus.size())), 0);
        const QList<QWBItemInfo> before = records(target);
        const QMap<int, QPointF> cursors = target.board->tracingCursors();
        const bool bad = !QWBPeerMessage::read(message, target.board->whiteboardId()).ok();
        target.board->annotMessage(message);
        if (bad) {
            ++refused;
            QCOMPARE(records(target), before);
            QCOMPARE(target.board->tracingCursors(), cursors);
        }
        for (const QWBItemInfo &info : records(target))
            QVERIFY2(QWBRecord::checkPeerRecord(info.props).ok(), qPrintable(info.props.keys().join(',')));
    }
    QVERIFY(refused > 100);
}

QTEST_MAIN(tst_QWhiteBoardPeers)
#include "tst_qwhiteboardpeers.moc"
