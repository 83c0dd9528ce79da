// Two whiteboard views of one runtime, each on its own web socket of the
// runtime to a real Socket.IO server on loopback (the classroom example's
// server). A stroke, a rectangle and typed text made with pointer and key
// events on one board, and a line on the other, reach the other board
// through the server; both scenes end with the same records in the same
// stacking order. The test plays the scripts' part: the Engine.IO and
// Socket.IO handshake, the room, and handing "wbmsg" events to the board.
#include "core/voguientry.h"
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "whiteboard/items/qwbrecord.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"
#include "viewfixture.h"
#include "classroomserver.h"

#include <wexanetworking.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

namespace {

// One participant: a board view and the runtime's web socket it sends on.
struct Participant
{
    int tag = 0;
    int socketId = 0;
    RCTQWhiteBoard *view = nullptr;
    bool connected = false; // Socket.IO namespace joined
    bool inRoom = false;
    int applied = 0;        // "wbmsg" events handed to the board
};

} // namespace

class tst_WBClassroom : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void boardsStayEqualThroughServer();

private:
    // Answers what the server sent so far, as the scripts would.
    void pump();
    void send(const Participant &p, const QString &text);
    void mouse(QWhiteBoard *board, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons);
    void drag(QWhiteBoard *board, QWBTool::Tool tool, const QList<QPoint> &points);

    WexaTestKit *m_kit = nullptr;
    WebSocketModule *m_sockets = nullptr;
    Participant m_peers[2];
    int m_seen = 0; // module events handled so far
};

void tst_WBClassroom::send(const Participant &p, const QString &text)
{
    QVERIFY(m_kit->call(m_sockets, "send", {text, p.socketId}).ok);
}

void tst_WBClassroom::pump()
{
    m_kit->drain();
    const QList<WexaRecord> records = m_kit->records(WEXABridge::ModuleEvent);
    for (; m_seen < records.size(); ++m_seen) {
        const WexaRecord &r = records.at(m_seen);
        const QVariantMap body = r.body.toMap();
        Participant *p = nullptr;
        for (Participant &peer : m_peers) {
            if (peer.socketId == body.value("id").toInt())
                p = &peer;
        }
        if (!p || r.name != QLatin1String("websocketMessage"))
            continue;
        const QString text = body.value("data").toString();
        if (text.startsWith(QLatin1Char('0'))) {          // Engine.IO open
            send(*p, QStringLiteral("40"));
        } else if (text == QLatin1String("2")) {          // ping
            send(*p, QStringLiteral("3"));
        } else if (text.startsWith(QLatin1String("40"))) { // namespace joined
            p->connected = true;
            send(*p, QStringLiteral("420[\"join\",\"room-1\"]"));
        } else if (text.startsWith(QLatin1String("430"))) { // the join's answer
            p->inRoom = true;
        } else if (text.startsWith(QLatin1String("42"))) {
            const QJsonArray event = QJsonDocument::fromJson(text.mid(2).toUtf8()).array();
            if (event.at(0).toString() == QLatin1String("wbmsg")) {
                const QVariantMap message = event.at(1).toObject().toVariantMap();
                WEXAModule *manager = m_kit->module(QStringLiteral("RCTQWhiteBoardManager"));
                QVERIFY(m_kit->call(manager, "annotMessage", {p->tag, message}).ok);
                ++p->applied;
            }
        }
    }
}

void tst_WBClassroom::mouse(QWhiteBoard *board, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, board->viewport()->mapToGlobal(pos),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(board->viewport(), &e);
}

void tst_WBClassroom::drag(QWhiteBoard *board, QWBTool::Tool tool, const QList<QPoint> &points)
{
    board->setCurrentTool(tool);
    QTest::mousePress(board->viewport(), Qt::LeftButton, Qt::NoModifier, points.first());
    for (const QPoint &p : points.mid(1))
        mouse(board, QEvent::MouseMove, p, Qt::LeftButton);
    QTest::mouseRelease(board->viewport(), Qt::LeftButton, Qt::NoModifier, points.last());
}

void tst_WBClassroom::boardsStayEqualThroughServer()
{
    QString why;
    ClassroomServer server;
    const int port = server.startExample(&why);
    if (port < 0)
        QSKIP(qPrintable(why));
    QVERIFY2(port > 0, qPrintable(why));

    WexaTestKit kit;
    m_kit = &kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    m_sockets = kit.module<WebSocketModule>();
    QVERIFY(m_sockets);
    ViewFixture views(QStringLiteral("RCTQWhiteBoard"));
    views.host()->resize(1300, 700);
    for (int i = 0; i < 2; ++i) {
        Participant &p = m_peers[i];
        p.tag = 2 + 2 * i;
        p.socketId = 11 + i;
        p.view = views.create<RCTQWhiteBoard>(kit, p.tag, {
            {"userId", 7 + i}, {"isSpeaker", true}, {"onEvent", true},
            {"viewSize", QVariantMap{{"width", 600}, {"height", 450}}},
            {"hsceneSize", QVariantMap{{"width", 600}, {"height", 450}}},
            {"style", QVariantMap{{"left", 10 + 650 * i}, {"top", 10}, {"width", 600}, {"height", 450}}}});
        QVERIFY(p.view && p.view->board());
        const QString url = QStringLiteral("ws://127.0.0.1:%1/socket.io/?EIO=4&transport=websocket").arg(port);
        QVERIFY(kit.call(m_sockets, "connect", {url, QVariantList(), QVariantMap(), p.socketId}).ok);
    }
    views.showHost();
    QApplication::setActiveWindow(views.host());
    QVERIFY(QTest::qWaitForWindowActive(views.host()));
    QVERIFY2(QTest::qWaitFor([&] { pump(); return m_peers[0].inRoom && m_peers[1].inRoom; }, 20000),
             "both join the room");
    // Now the boards' frames go out on their sockets.
    for (const Participant &p : m_peers)
        QVERIFY(views.update(kit, p.tag, {{"socketId", p.socketId}}));

    QWhiteBoard *a = m_peers[0].view->board();
    QWhiteBoard *b = m_peers[1].view->board();
    // Each change reaches the other board before the next one is made, as
    // between people: changes made at the same time on both boards may
    // stack in another order on each.
    QList<QWBItemInfo> ra, rb;
    auto settled = [&](int count) {
        return QTest::qWaitFor([&] {
            pump();
            ra = a->wbScene()->itemInfos(QWBRecord::All);
            rb = b->wbScene()->itemInfos(QWBRecord::All);
            return ra.size() == count && ra == rb;
        }, 20000);
    };
    drag(a, QWBTool::Pencil, {{60, 60}, {90, 75}, {130, 95}, {170, 120}, {210, 130}});
    QVERIFY2(settled(1), "the stroke");
    drag(a, QWBTool::Rectangle, {{250, 80}, {300, 120}, {380, 200}});
    QVERIFY2(settled(2), "the rectangle");
    drag(b, QWBTool::Line, {{40, 300}, {200, 320}, {320, 340}});
    QVERIFY2(settled(3), "the other board's line");
    a->setCurrentTool(QWBTool::Text);
    a->setFocus();
    QTest::mouseClick(a->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 230));
    QTest::keyClicks(a, "hello");
    QTest::keyClick(a, Qt::Key_Escape);
    QVERIFY2(settled(4), "the text");
    // A second stroke over the rectangle: it stacks above it.
    drag(a, QWBTool::Pencil, {{240, 90}, {300, 150}, {360, 210}});
    const bool same = settled(5);
    QList<int> types;
    for (const QWBItemInfo &info : ra)
        types.append(info.type);
    QVERIFY2(same, qPrintable(QStringLiteral("%1 items against %2; types %3")
                                  .arg(ra.size()).arg(rb.size())
                                  .arg(QString::fromUtf8(QJsonDocument::fromVariant(QVariant::fromValue(
                                           QVariantList(types.cbegin(), types.cend()))).toJson(QJsonDocument::Compact)))));
    // Stacking order and kinds: the line of the other board among them.
    for (int i = 0; i < ra.size(); ++i)
        QCOMPARE(rb.at(i).type, ra.at(i).type);
    QCOMPARE(types.count(1), 2); // pencil strokes
    QCOMPARE(types.count(5), 1); // rectangle
    QCOMPARE(types.count(9), 1); // text
    QCOMPARE(types.count(2), 1); // line
    QCOMPARE(types, (QList<int>{1, 5, 2, 9, 1}));
    for (const QWBItemInfo &info : ra) {
        if (info.type == 9)
            QCOMPARE(info.props.value("text").toString(), QStringLiteral("hello"));
    }
    QVERIFY(m_peers[0].applied > 0 && m_peers[1].applied > 0);

    QVERIFY(server.stop());
    m_kit = nullptr;
}

QTEST_MAIN(tst_WBClassroom)
#include "tst_wbclassroom.moc"
