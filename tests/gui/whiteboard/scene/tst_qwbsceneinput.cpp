// The board scene's interaction on a shown view: drawing each kind by tool,
// a click that leaves nothing, pencil points, new and edited texts, moving
// and resizing by marks with their cursors, arrow-key nudges, erasing, the
// key actions, refused second starts, endAllAction in each state, and a
// peer's delete during a local move. What each action hands to the board
// (peer events, undo steps) is checked in order against a recording board.
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbtextitem.h"

#include "inputfixture.h"
#include "itemfixture.h"
#include "support/paintspy.h"

#include <QtTest/QtTest>

using QWBRecord::All;
using QWBRecord::Geometry;
using QWBRecord::Ids;

class tst_QWBSceneInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawEachKind_data();
    void drawEachKind();
    void clickLeavesNothing();
    void pencilPoints();
    void longStrokeGoesOn();
    void splitRepaintsOnlyTheNewPiece();
    void newTextTypedAndEnded();
    void newTextLeftEmpty();
    void editExistingText_data();
    void editExistingText();
    void textToolPressOnTextMakesNoText();
    void moveSelection();
    void moveBackRecordsNothing();
    void resizeByMark();
    void sizeCursors_data();
    void sizeCursors();
    void nudge_data();
    void nudge();
    void nudgeNothingSelected();
    void eraseOwnOnly();
    void eraseTwoInOneStep();
    void keyActions_data();
    void keyActions();
    void keysInEditedText();
    void secondStartRefused();
    void endAllActionEndsEach_data();
    void endAllActionEndsEach();
    void peerDeleteDuringMove();
    void laserTracing();
};

// A rectangle of the user 7 (or of uid) at rect, made as a peer record.
static QWBItem *addRect(InputBoard &b, const QRectF &rect, int uid = 7, int oid = 0)
{
    static int next = 100;
    QWBItem *item = b.scene->createItem(5, uid, oid ? oid : ++next);
    item->setDrawPen(QPen(Qt::black, 2));
    item->changeProps({ { "x", rect.x() }, { "y", rect.y() }, { "w", rect.width() }, { "h", rect.height() } });
    return item;
}

static QWBItem *addStroke(InputBoard &b, const QList<QPointF> &points, int uid = 7)
{
    static int next = 500;
    QWBItem *item = b.scene->createItem(1, uid, ++next);
    QVariantList path;
    for (const QPointF &p : points)
        path << p.x() << p.y();
    item->setDrawPen(QPen(Qt::black, 2));
    item->changeProps({ { "x", 0 }, { "y", 0 }, { "path", path } });
    return item;
}

void tst_QWBSceneInput::drawEachKind_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("kind");
    QTest::newRow("pencil") << int(QWBTool::Pencil) << 1;
    QTest::newRow("line") << int(QWBTool::Line) << 2;
    QTest::newRow("dash") << int(QWBTool::DashLine) << 3;
    QTest::newRow("arrow") << int(QWBTool::Arrow) << 4;
    QTest::newRow("rectangle") << int(QWBTool::Rectangle) << 5;
    QTest::newRow("ellipse") << int(QWBTool::Ellipse) << 6;
    QTest::newRow("isosceles") << int(QWBTool::IsoTriangle) << 7;
    QTest::newRow("right") << int(QWBTool::RightTriangle) << 8;
}

void tst_QWBSceneInput::drawEachKind()
{
    QFETCH(int, tool);
    QFETCH(int, kind);
    InputBoard b;
    b.tool = tool;
    QVERIFY(b.showActive());
    b.drag({ { 20.4, 30.6 }, { 60, 50 }, { 100.5, 80 } });
    QCOMPARE(b.scene->itemCount(), 1);
    QWBItem *item = b.scene->itemFromItemId(QWBItem::makeItemId(7, 1));
    QVERIFY(item);
    QCOMPARE(item->itemType(), kind);
    QCOMPARE(item->drawPen().color(), QColor(Qt::red));
    QCOMPARE(b.kinds(), (QStringList{ "add", "drawing", "drawing", "addCmd", "edit" }));
    const InputBoard::Call &add = b.calls.at(0);
    QCOMPARE(add.infos.first().props.value("type").toInt(), kind);
    QVERIFY(add.hasCur);
    QCOMPARE(add.cur, QPointF(20, 31));
    // Drawing steps carry the geometry record and the rounded point.
    QCOMPARE(b.calls.at(1).infos.first().props.value("type"), QVariant());
    QVERIFY(b.calls.at(1).infos.first().props.contains("uid"));
    QCOMPARE(b.calls.at(1).cur, QPointF(60, 50));
    QCOMPARE(b.calls.at(2).cur, QPointF(101, 80));
    QCOMPARE(b.calls.at(2).infos.first(), item->info(Geometry));
    // The end: one add command, then the whole record without a point.
    QCOMPARE(b.calls.at(3).infos.first(), item->info(All));
    QCOMPARE(b.calls.at(4).infos.first(), item->info(All));
    QVERIFY(!b.calls.at(4).hasCur);
    QVERIFY(!b.scene->drawItem());
}

void tst_QWBSceneInput::clickLeavesNothing()
{
    InputBoard b;
    b.tool = QWBTool::Rectangle;
    QVERIFY(b.showActive());
    b.press({ 50, 50 });
    b.release({ 50, 50 });
    QCOMPARE(b.kinds(), (QStringList{ "add", "del" }));
    QCOMPARE(b.calls.at(1).infos.first().itemId, b.calls.at(0).infos.first().itemId);
    QCOMPARE(b.calls.at(1).infos.first().props,
             (QVariantMap{ { "uid", 7 }, { "oid", b.calls.at(0).infos.first().oid } }));
    QVERIFY(!b.calls.at(1).hasCur);
    QCOMPARE(b.scene->itemCount(), 0);
    // The tools that draw nothing start nothing.
    for (int tool : { int(QWBTool::None), int(QWBTool::Select), 0x1000 }) {
        b.tool = tool;
        b.calls.clear();
        b.drag({ { 10, 10 }, { 90, 90 } });
        QVERIFY2(b.calls.isEmpty(), qPrintable(b.kinds().join(',')));
        QCOMPARE(b.scene->itemCount(), 0);
    }
}

void tst_QWBSceneInput::pencilPoints()
{
    InputBoard b;
    b.tool = QWBTool::Pencil;
    QVERIFY(b.showActive());
    b.press({ 10, 10 });
    b.moveTo({ 11, 11 });    // under 2 units: not taken, not sent
    b.moveTo({ 12.6, 10 });  // 3 units in x once rounded
    b.moveTo({ 13, 10 });    // 0 from the last taken point
    b.moveTo({ 20, 25 });
    b.release({ 20, 25 });
    QCOMPARE(b.kinds(), (QStringList{ "add", "drawing", "drawing", "addCmd", "edit" }));
    QCOMPARE(b.calls.at(1).cur, QPointF(13, 10));
    QCOMPARE(b.calls.at(2).cur, QPointF(20, 25));
    const QVariantList path = b.last("edit")->infos.first().props.value("path").toList();
    QCOMPARE(path, (QVariantList{ 10.0, 10.0, 13.0, 10.0, 20.0, 25.0 }));
}

// A stroke carries 1000 points: the 1001st move ends it where it is (undo
// step and whole record sent, as at a release) and a new stroke of the same
// pen goes on from its last point, so nothing drawn is lost on any board.
void tst_QWBSceneInput::longStrokeGoesOn()
{
    ItemLog log;
    InputBoard b;
    b.tool = QWBTool::Pencil;
    QVERIFY(b.showActive());
    // 1501 points 3 units apart, row by row over the scene.
    QList<QPointF> points;
    for (int i = 0; i < 1501; ++i)
        points.append(QPointF(10 + (i % 120) * 3, 10 + (i / 120) * 3));
    b.drag(points);

    QStringList expected{ "add" };
    for (int i = 1; i < 1000; ++i)
        expected << "drawing";
    expected << "addCmd" << "edit" << "add";
    for (int i = 1000; i < 1501; ++i)
        expected << "drawing";
    expected << "addCmd" << "edit";
    QCOMPARE(b.kinds(), expected);

    auto pathOf = [](const QWBItemInfo &info) {
        QList<QPointF> list;
        const QVariantList values = info.props.value("path").toList();
        for (int i = 0; i + 1 < values.size(); i += 2)
            list.append(QPointF(values.at(i).toDouble(), values.at(i + 1).toDouble()));
        return list;
    };
    const InputBoard::Call &firstEdit = b.calls.at(1001);
    const InputBoard::Call &secondAdd = b.calls.at(1002);
    const QList<QPointF> first = pathOf(firstEdit.infos.first());
    const QList<QPointF> second = pathOf(b.last("edit")->infos.first());
    QCOMPARE(first, points.mid(0, 1000));
    QCOMPARE(second, points.mid(999));
    QCOMPARE(pathOf(secondAdd.infos.first()), points.mid(999, 1));
    QVERIFY(secondAdd.hasCur);
    QCOMPARE(secondAdd.cur, points.at(999));
    QCOMPARE(b.calls.at(1003).cur, points.at(1000));
    QVERIFY(firstEdit.infos.first().oid != secondAdd.infos.first().oid);
    QCOMPARE(secondAdd.infos.first().props.value("pw"), firstEdit.infos.first().props.value("pw"));
    QCOMPARE(secondAdd.infos.first().props.value("cr"), firstEdit.infos.first().props.value("cr"));
    // Both strokes are on the board; no point was dropped.
    QCOMPARE(b.scene->itemInfos(0).size(), 2);
    QCOMPARE(ItemLog::count("W/qwbpath: too many element: 2000"), 0);
}

// The stroke that ends at its 1000 points looks the same as before: the
// move that goes on with a new stroke repaints the new piece only, as any
// move does, never the whole ended stroke (nor, with it, every stroke that
// lies under it).
void tst_QWBSceneInput::splitRepaintsOnlyTheNewPiece()
{
    InputBoard b;
    b.tool = QWBTool::Pencil;
    QVERIFY(b.showActive());
    // Rows 30 units apart over the scene, each point 3 from the last.
    auto point = [](int i) { return QPointF(10 + (i % 120) * 3, 10 + (i / 120) * 30); };
    b.press(point(0));
    for (int i = 1; i < 1000; ++i)
        b.moveTo(point(i));
    QTRY_COMPARE(b.scene->pendingUpdateCount(), 0);
    QTest::qWait(120);
    QCOMPARE(b.scene->itemCount(), 1);
    const QRect whole = b.view.mapFromScene(b.scene->items().first()->sceneBoundingRect()).boundingRect();

    PaintSpy spy(b.view.viewport());
    b.moveTo(point(1000));
    QCOMPARE(b.scene->itemCount(), 2);
    QTRY_COMPARE(b.scene->pendingUpdateCount(), 0);
    QTest::qWait(120);
    spy.stop();
    QVERIFY(!spy.regions.isEmpty());
    // Pixels repainted (a new item's first repaint adds a speck at its
    // origin, apart from the piece).
    int painted = 0;
    for (const QRect &r : spy.region)
        painted += r.width() * r.height();
    QVERIFY2(painted * 20 < whole.width() * whole.height(),
             qPrintable(QStringLiteral("%1 pixels of %2x%3").arg(painted).arg(whole.width()).arg(whole.height())));
    b.release(point(1000));
}

// Types text into the focused item through the view.
static void typeText(InputBoard &b, const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(&b.view, c.toLatin1());
}

void tst_QWBSceneInput::newTextTypedAndEnded()
{
    InputBoard b;
    b.tool = QWBTool::Text;
    QVERIFY(b.showActive());
    b.press({ 100.4, 80 });
    b.release({ 100.4, 80 });
    QCOMPARE(b.kinds(), (QStringList{ "add" }));
    QCOMPARE(b.calls.at(0).cur, QPointF(100, 80));
    auto *text = dynamic_cast<QWBTextItem *>(b.scene->editItem());
    QVERIFY(text);
    QVERIFY(text->flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(text->hasFocus());
    QCOMPARE(text->font().pixelSize(), 26);
    QCOMPARE(text->defaultTextColor(), QColor(Qt::blue));
    QCOMPARE(text->pos().x(), 100.0);
    typeText(b, "Hi!");
    QCOMPARE(text->toPlainText(), QStringLiteral("Hi!"));
    // Each keystroke: one edit with the text only, no point.
    QCOMPARE(b.kinds(), (QStringList{ "add", "edit", "edit", "edit" }));
    QCOMPARE(b.calls.at(2).infos.first().props,
             (QVariantMap{ { "uid", 7 }, { "oid", text->oid() }, { "text", "Hi" } }));
    QVERIFY(!b.calls.at(2).hasCur);
    // Escape ends the edit (its add command, then the whole record) and
    // clears the selection.
    text->setSelected(true);
    b.key(Qt::Key_Escape);
    QVERIFY(!b.scene->editItem());
    QVERIFY(b.scene->selectedItems().isEmpty());
    QCOMPARE(b.kinds().mid(4), (QStringList{ "addCmd", "edit" }));
    QCOMPARE(b.calls.at(5).infos.first(), text->info(All));
    QCOMPARE(b.calls.at(5).infos.first().props.value("text"), QVariant("Hi!"));
    QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
    // Typing after the edit sends nothing.
    b.calls.clear();
    typeText(b, "x");
    QVERIFY(b.calls.isEmpty());
}

void tst_QWBSceneInput::newTextLeftEmpty()
{
    InputBoard b;
    b.tool = QWBTool::Text;
    QVERIFY(b.showActive());
    b.press({ 100, 80 });
    b.release({ 100, 80 });
    QVERIFY(b.scene->editItem());
    // A press elsewhere ends the empty text: peers see its add and delete,
    // no undo step, and that press starts the next text.
    b.press({ 300, 200 });
    QCOMPARE(b.kinds(), (QStringList{ "add", "del", "add" }));
    QVERIFY(!b.calls.at(1).hasCur);
    QCOMPARE(b.calls.at(1).infos.first().itemId, b.calls.at(0).infos.first().itemId);
    QCOMPARE(b.scene->itemCount(), 1);
}

void tst_QWBSceneInput::editExistingText_data()
{
    QTest::addColumn<int>("uid");
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<bool>("edits");
    QTest::newRow("own text") << 7 << false << true;
    QTest::newRow("peer's text") << 9 << false << false;
    QTest::newRow("peer's text, speaker") << 9 << true << true;
}

void tst_QWBSceneInput::editExistingText()
{
    QFETCH(int, uid);
    QFETCH(bool, speaker);
    QFETCH(bool, edits);
    InputBoard b;
    b.tool = QWBTool::Text;
    b.speaker = speaker;
    QVERIFY(b.showActive());
    QWBItem *item = b.scene->createItem(9, uid, 3);
    item->changeProps({ { "x", 50 }, { "y", 50 }, { "text", "old" } });
    b.scene->updateItemFlags();
    const QWBItemInfo before = item->info(All);
    const QPointF inside = item->graphicsItem()->sceneBoundingRect().center();
    b.doubleClick(inside);
    QCOMPARE(b.scene->editItem() == item, edits);
    QVERIFY(!b.kinds().contains("add"));
    if (!edits)
        return;
    b.calls.clear();
    typeText(b, "new");
    QCOMPARE(b.count("edit"), 3);
    // A press elsewhere ends it: an edit command from the old whole record,
    // then the whole record.
    b.press({ 390, 290 });
    const InputBoard::Call *cmd = b.last("editCmd");
    QVERIFY(cmd);
    QCOMPARE(cmd->mergeId, -1);
    QCOMPARE(cmd->flags, 0xffff);
    QCOMPARE(cmd->infos.first(), before);
    QCOMPARE(cmd->newInfos.first().props.value("text"), QVariant("new"));
    QCOMPARE(b.last("edit")->infos.first(), item->info(All));
    // That press began a new text: Escape drops it again.
    b.release({ 390, 290 });
    b.key(Qt::Key_Escape);

    // Emptied in a later edit: a delete command with its old record, then
    // the delete.
    b.calls.clear();
    b.doubleClick(item->graphicsItem()->sceneBoundingRect().center());
    QCOMPARE(b.scene->editItem(), item);
    const QWBItemInfo kept = item->info(All);
    b.key(Qt::Key_Backspace);
    b.key(Qt::Key_Escape);
    QCOMPARE(b.kinds(), (QStringList{ "edit", "delCmd", "del" }));
    QCOMPARE(b.calls.at(1).infos, QList<QWBItemInfo>{ kept });
    QVERIFY(!b.scene->itemFromItemId(QWBItem::makeItemId(uid, 3)));
}

void tst_QWBSceneInput::textToolPressOnTextMakesNoText()
{
    InputBoard b;
    b.tool = QWBTool::Text;
    QVERIFY(b.showActive());
    QWBItem *item = b.scene->createItem(9, 7, 3);
    item->changeProps({ { "x", 50 }, { "y", 50 }, { "text", "word" } });
    b.scene->updateItemFlags();
    item->graphicsItem()->setSelected(true);
    const QPointF start = item->graphicsItem()->sceneBoundingRect().center();
    // The press selects and moves; it never makes a second text.
    b.drag({ start, start + QPointF(10, 5) });
    QCOMPARE(b.scene->itemCount(), 1);
    QCOMPARE(b.kinds(), (QStringList{ "edit", "editCmd" }));
    QCOMPARE(item->itemPos(), QPointF(60, 55));
}

void tst_QWBSceneInput::moveSelection()
{
    InputBoard b;
    b.tool = QWBTool::Select;
    QVERIFY(b.showActive());
    QWBItem *a = addRect(b, { 20, 20, 40, 30 });
    QWBItem *c = addRect(b, { 120, 20, 40, 30 });
    b.scene->updateItemFlags();
    a->graphicsItem()->setSelected(true);
    c->graphicsItem()->setSelected(true);
    const QWBItemInfo oldA = a->info(Geometry), oldC = c->info(Geometry);
    b.press({ 30, 42 });
    QVERIFY(b.scene->isMoving());
    b.moveTo({ 35.4, 51.6 });
    b.moveTo({ 40, 61 });
    b.release({ 40, 61 });
    QVERIFY(!b.scene->isMoving());
    QCOMPARE(a->itemPos(), QPointF(30, 39));
    QCOMPARE(c->itemPos(), QPointF(130, 39));
    QCOMPARE(b.kinds(), (QStringList{ "edit", "edit", "editCmd" }));
    // Each step: the moved items' geometry and the rounded pointer.
    QCOMPARE(b.calls.at(0).infos.size(), 2);
    QCOMPARE(b.calls.at(0).cur, QPointF(35, 52));
    QCOMPARE(b.calls.at(1).cur, QPointF(40, 61));
    const InputBoard::Call &cmd = b.calls.at(2);
    QCOMPARE(cmd.mergeId, -1);
    QCOMPARE(cmd.flags, 4);
    QCOMPARE(cmd.infos.size(), 2);
    QVERIFY(cmd.infos.contains(oldA) && cmd.infos.contains(oldC));
    QVERIFY(cmd.newInfos.contains(a->info(Geometry)) && cmd.newInfos.contains(c->info(Geometry)));
}

void tst_QWBSceneInput::moveBackRecordsNothing()
{
    InputBoard b;
    b.tool = QWBTool::Select;
    QVERIFY(b.showActive());
    QWBItem *a = addRect(b, { 20, 20, 40, 30 });
    b.scene->updateItemFlags();
    b.drag({ { 30, 42 }, { 80, 60 }, { 30, 42 } });
    QCOMPARE(a->itemPos(), QPointF(20, 20));
    QCOMPARE(b.kinds(), (QStringList{ "edit", "edit" }));
}

void tst_QWBSceneInput::resizeByMark()
{
    InputBoard b;
    b.tool = QWBTool::Select;
    QVERIFY(b.showActive());
    QWBItem *a = addRect(b, { 20, 20, 40, 30 });
    b.scene->updateItemFlags();
    a->graphicsItem()->setSelected(true);
    const QWBItemInfo old = a->info(Geometry);
    // Mark 4, the bottom-right corner (the marks lie on the outline of the
    // pen: 19..61 by 19..51).
    b.press({ 61, 51 });
    QCOMPARE(b.scene->resizeItem(), a);
    QCOMPARE(b.cursors.last(), int(Qt::SizeFDiagCursor));
    b.moveTo({ 70.5, 61 });
    b.moveTo({ 80, 70 });
    b.release({ 80, 70 });
    QVERIFY(!b.scene->resizeItem());
    QCOMPARE(a->info(Geometry).props.value("w").toDouble(), 59.0);
    QCOMPARE(a->info(Geometry).props.value("h").toDouble(), 49.0);
    QCOMPARE(b.kinds(), (QStringList{ "edit", "edit", "editCmd" }));
    QCOMPARE(b.calls.at(0).cur, QPointF(71, 61));
    QCOMPARE(b.calls.at(1).infos.first(), a->info(Geometry));
    QCOMPARE(b.calls.at(2).infos.first(), old);
    QCOMPARE(b.calls.at(2).newInfos.first(), a->info(Geometry));
    QCOMPARE(b.calls.at(2).flags, 4);
    // The pointer still lies on the moved mark 4.
    QCOMPARE(b.scene->cursorShape(), int(Qt::SizeFDiagCursor));
}

void tst_QWBSceneInput::sizeCursors_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("shape");
    // Rectangle (100, 100, 80, 60): marks on its corners, edges' middles.
    QTest::newRow("1 top left") << QPointF(100, 100) << int(Qt::SizeFDiagCursor);
    QTest::newRow("4 bottom right") << QPointF(180, 160) << int(Qt::SizeFDiagCursor);
    QTest::newRow("2 top right") << QPointF(180, 100) << int(Qt::SizeBDiagCursor);
    QTest::newRow("3 bottom left") << QPointF(100, 160) << int(Qt::SizeBDiagCursor);
    QTest::newRow("5 left") << QPointF(100, 130) << int(Qt::SizeHorCursor);
    QTest::newRow("6 right") << QPointF(180, 130) << int(Qt::SizeHorCursor);
    QTest::newRow("7 top") << QPointF(140, 100) << int(Qt::SizeVerCursor);
    QTest::newRow("8 bottom") << QPointF(140, 160) << int(Qt::SizeVerCursor);
    QTest::newRow("no mark") << QPointF(140, 130) << int(Qt::ArrowCursor);
}

void tst_QWBSceneInput::sizeCursors()
{
    QFETCH(QPointF, at);
    QFETCH(int, shape);
    InputBoard b;
    b.tool = QWBTool::Select;
    QVERIFY(b.showActive());
    QWBItem *a = addRect(b, { 100, 100, 80, 60 });
    b.scene->updateItemFlags();
    a->graphicsItem()->setSelected(true);
    b.hover({ 300, 250 });
    b.hover(at);
    QCOMPARE(b.scene->cursorShape(), shape);
    // The board hears of a shape only when it changes.
    const int told = b.cursors.size();
    b.hover(at + QPointF(0.5, 0.5));
    QCOMPARE(b.cursors.size(), told);
}

void tst_QWBSceneInput::nudge_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QPointF>("step");
    QTest::newRow("left") << int(Qt::Key_Left) << false << QPointF(-1, 0);
    QTest::newRow("right") << int(Qt::Key_Right) << false << QPointF(1, 0);
    QTest::newRow("up") << int(Qt::Key_Up) << false << QPointF(0, -1);
    QTest::newRow("down") << int(Qt::Key_Down) << false << QPointF(0, 1);
    QTest::newRow("shift+right") << int(Qt::Key_Right) << true << QPointF(10, 0);
    QTest::newRow("shift+up") << int(Qt::Key_Up) << true << QPointF(0, -10);
}

void tst_QWBSceneInput::nudge()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(QPointF, step);
    InputBoard b;
    b.tool = QWBTool::Select;
    QVERIFY(b.showActive());
    QWBItem *a = addRect(b, { 20, 20, 40, 30 });
    QWBItem *c = addStroke(b, { { 100, 100 }, { 150, 120 } });
    b.scene->updateItemFlags();
    b.scene->selectAll();
    const QWBItemInfo oldA = a->info(Geometry);
    b.key(key, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(a->itemPos(), QPointF(20, 20) + step);
    QCOMPARE(c->itemPos(), step);
    QCOMPARE(b.kinds(), (QStringList{ "editCmd", "edit" }));
    QCOMPARE(b.calls.at(0).mergeId, 3);
    QCOMPARE(b.calls.at(0).flags, 4);
    QVERIFY(b.calls.at(0).infos.contains(oldA));
    QCOMPARE(b.calls.at(1).infos, b.calls.at(0).newInfos);
    QVERIFY(!b.calls.at(1).hasCur);
}

void tst_QWBSceneInput::nudgeNothingSelected()
{
    InputBoard b;
    b.tool = QWBTool::Select;
    QVERIFY(b.showActive());
    addRect(b, { 20, 20, 40, 30 });
    // Scroll bars off: the key is taken so the view does not scroll.
    b.view.horizontalScrollBar()->setEnabled(false);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(b.scene.get(), &right);
    QVERIFY(right.isAccepted());
    // With the bar on it goes on to the view.
    b.view.horizontalScrollBar()->setEnabled(true);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(b.scene.get(), &again);
    QVERIFY(!again.isAccepted());
    QVERIFY(b.calls.isEmpty());
}

void tst_QWBSceneInput::eraseOwnOnly()
{
    InputBoard b;
    b.tool = QWBTool::Erase;
    QVERIFY(b.showActive());
    QWBItem *own = addStroke(b, { { 50, 50 }, { 150, 50 } });
    addStroke(b, { { 50, 60 }, { 150, 60 } }, 9);
    const QWBItemInfo ownRecord = own->info(All);
    b.press({ 100, 55.4 });
    b.release({ 100, 55.4 });
    QCOMPARE(b.kinds(), (QStringList{ "delCmd", "del" }));
    QCOMPARE(b.calls.at(0).infos, QList<QWBItemInfo>{ ownRecord });
    QCOMPARE(b.calls.at(1).infos, QList<QWBItemInfo>{ ownRecord });
    QCOMPARE(b.calls.at(1).cur, QPointF(100, 55));
    QCOMPARE(b.scene->itemCount(), 1);
    // The speaker erases anyone's.
    b.speaker = true;
    b.calls.clear();
    b.drag({ { 60, 200 }, { 100, 62 } });
    QCOMPARE(b.kinds(), (QStringList{ "delCmd", "del" }));
    QCOMPARE(b.scene->itemCount(), 0);
}

void tst_QWBSceneInput::eraseTwoInOneStep()
{
    InputBoard b;
    b.tool = QWBTool::Erase;
    QVERIFY(b.showActive());
    QWBItem *first = addStroke(b, { { 50, 50 }, { 150, 50 } });
    QWBItem *second = addStroke(b, { { 50, 60 }, { 150, 60 } });
    addStroke(b, { { 50, 200 }, { 150, 200 } });
    const QList<QWBItemInfo> records{ first->info(All), second->info(All) };
    b.press({ 100, 55 });
    QCOMPARE(b.kinds(), (QStringList{ "delCmd", "del" }));
    QCOMPARE(b.calls.at(0).infos, records);
    QCOMPARE(b.calls.at(1).infos, records);
    // Moves that hit nothing send nothing.
    b.moveTo({ 100, 120 });
    b.release({ 100, 120 });
    QCOMPARE(b.calls.size(), 2);
    QCOMPARE(b.scene->itemCount(), 1);
}

void tst_QWBSceneInput::keyActions_data()
{
    QTest::addColumn<int>("standardKey");
    QTest::addColumn<QString>("action");
    QTest::newRow("undo") << int(QKeySequence::Undo) << "undo";
    QTest::newRow("redo") << int(QKeySequence::Redo) << "redo";
    QTest::newRow("paste") << int(QKeySequence::Paste) << "paste";
}

void tst_QWBSceneInput::keyActions()
{
    QFETCH(int, standardKey);
    QFETCH(QString, action);
    InputBoard b;
    b.tool = QWBTool::Select;
    QVERIFY(b.showActive());
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::StandardKey(standardKey));
    QVERIFY(!bindings.isEmpty());
    QTest::keySequence(&b.view, bindings.first());
    QCOMPARE(b.kinds(), QStringList{ action });

    // Delete and Backspace delete the selection; select all and deselect.
    QWBItem *a = addRect(b, { 20, 20, 40, 30 });
    QWBItem *c = addRect(b, { 120, 20, 40, 30 });
    b.scene->updateItemFlags();
    QTest::keySequence(&b.view, QKeySequence::keyBindings(QKeySequence::SelectAll).first());
    QVERIFY(a->graphicsItem()->isSelected() && c->graphicsItem()->isSelected());
    const QList<QKeySequence> deselect = QKeySequence::keyBindings(QKeySequence::Deselect);
    if (!deselect.isEmpty()) {
        QTest::keySequence(&b.view, deselect.first());
        QVERIFY(b.scene->selectedItems().isEmpty());
    }
    b.calls.clear();
    b.key(Qt::Key_Delete);
    b.key(Qt::Key_Backspace);
    QCOMPARE(b.kinds(), (QStringList{ "deleteSelected", "deleteSelected" }));
}

void tst_QWBSceneInput::keysInEditedText()
{
    InputBoard b;
    b.tool = QWBTool::Text;
    QVERIFY(b.showActive());
    QWBItem *rect = addRect(b, { 200, 200, 40, 30 });
    rect->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
    b.press({ 50, 50 });
    b.release({ 50, 50 });
    auto *text = dynamic_cast<QWBTextItem *>(b.scene->editItem());
    QVERIFY(text);
    typeText(b, "abc");
    b.calls.clear();
    // Backspace goes to the text, not to the selection; select all selects
    // the letters, not the board's items.
    b.key(Qt::Key_Backspace);
    QCOMPARE(text->toPlainText(), QStringLiteral("ab"));
    QTest::keySequence(&b.view, QKeySequence::keyBindings(QKeySequence::SelectAll).first());
    QVERIFY(!rect->graphicsItem()->isSelected());
    QVERIFY(text->textCursor().hasSelection());
    b.key(Qt::Key_Right);
    QVERIFY(!b.kinds().contains("deleteSelected"));
    QVERIFY(!b.kinds().contains("editCmd"));
    QCOMPARE(b.kinds(), QStringList{ "edit" });
}

void tst_QWBSceneInput::secondStartRefused()
{
    ItemLog log;
    InputBoard b;
    b.tool = QWBTool::Rectangle;
    QVERIFY(b.showActive());
    b.press({ 10, 10 });
    QWBItem *drawing = b.scene->drawItem();
    QVERIFY(drawing);
    b.scene->beginDraw({ 50, 50 });
    QCOMPARE(ItemLog::count("W/qwbscene: pending draw item"), 1);
    QCOMPARE(b.scene->drawItem(), drawing);
    b.moveTo({ 30, 30 });
    b.release({ 30, 30 });

    b.tool = QWBTool::Text;
    b.press({ 200, 100 });
    b.release({ 200, 100 });
    QWBItem *edited = b.scene->editItem();
    QVERIFY(edited);
    b.scene->beginEdit(drawing, false);
    QCOMPARE(ItemLog::count("W/qwbscene: pending edit item"), 1);
    QCOMPARE(b.scene->editItem(), edited);
    b.scene->endEdit();

    // A move running: a second start answers true and starts nothing new.
    b.tool = QWBTool::Select;
    b.scene->updateItemFlags();
    b.press({ 16, 25 });
    QVERIFY(b.scene->isMoving());
    QVERIFY(b.scene->beginMove({ 0, 0 }));
    QCOMPARE(ItemLog::count("W/qwbscene: pending move item"), 1);
    b.release({ 16, 25 });

    // A resize running: a press logs and starts nothing.
    drawing->graphicsItem()->setSelected(true);
    b.press({ 30, 30 });
    QCOMPARE(b.scene->resizeItem(), drawing);
    const int calls = b.calls.size();
    b.press({ 10, 10 });
    QCOMPARE(ItemLog::count("W/qwbscene: pending size item"), 1);
    QCOMPARE(b.calls.size(), calls);
    b.release({ 30, 30 });
    QVERIFY(!b.scene->resizeItem());
}

void tst_QWBSceneInput::endAllActionEndsEach_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("drawing") << "drawing" << QStringList{ "addCmd", "edit" };
    QTest::newRow("editing") << "editing" << QStringList{ "addCmd", "edit" };
    QTest::newRow("moving") << "moving" << QStringList{ "editCmd" };
    QTest::newRow("resizing") << "resizing" << QStringList{ "editCmd" };
}

void tst_QWBSceneInput::endAllActionEndsEach()
{
    QFETCH(QString, state);
    QFETCH(QStringList, expected);
    InputBoard b;
    QVERIFY(b.showActive());
    QWBItem *rect = addRect(b, { 100, 100, 40, 30 });
    if (state == "drawing") {
        b.tool = QWBTool::Line;
        b.press({ 10, 10 });
        b.moveTo({ 50, 40 });
    } else if (state == "editing") {
        b.tool = QWBTool::Text;
        b.press({ 10, 200 });
        b.release({ 10, 200 });
        typeText(b, "a");
    } else {
        b.tool = QWBTool::Select;
        b.scene->updateItemFlags();
        rect->graphicsItem()->setSelected(true);
        b.press(state == "moving" ? QPointF(110, 108) : QPointF(141, 131));
        b.moveTo({ 150, 150 });
    }
    b.calls.clear();
    b.scene->endAllAction();
    QCOMPARE(b.kinds(), expected);
    QVERIFY(!b.scene->drawItem() && !b.scene->editItem() && !b.scene->resizeItem());
    QVERIFY(!b.scene->isMoving());
    // The release that follows finds nothing left to end.
    b.calls.clear();
    b.release({ 150, 150 });
    QVERIFY(b.calls.isEmpty());
}

void tst_QWBSceneInput::peerDeleteDuringMove()
{
    InputBoard b;
    b.tool = QWBTool::Select;
    QVERIFY(b.showActive());
    QWBItem *a = addRect(b, { 20, 20, 40, 30 });
    QWBItem *c = addRect(b, { 120, 20, 40, 30 }, 7, 77);
    b.scene->updateItemFlags();
    a->graphicsItem()->setSelected(true);
    c->graphicsItem()->setSelected(true);
    b.press({ 30, 42 });
    b.moveTo({ 35, 45 });
    // A peer's delete reaches the item by its id while the move runs.
    QWBItem *gone = b.scene->itemFromItemId(QWBItem::makeItemId(7, 77));
    QCOMPARE(gone, c);
    delete gone->graphicsItem();
    // A new item may take the freed address; the move must not touch it.
    QWBItem *fresh = addRect(b, { 300, 200, 10, 10 });
    const QWBItemInfo freshBefore = fresh->info(All);
    b.moveTo({ 40, 50 });
    b.release({ 40, 50 });
    QCOMPARE(fresh->info(All), freshBefore);
    const InputBoard::Call *cmd = b.last("editCmd");
    QVERIFY(cmd);
    QCOMPARE(cmd->infos.size(), 1);
    QCOMPARE(cmd->newInfos.first(), a->info(Geometry));
    QCOMPARE(b.last("edit")->infos.size(), 1);
}

void tst_QWBSceneInput::laserTracing()
{
    InputBoard b;
    b.tool = QWBTool::Laser;
    QVERIFY(b.showActive());
    b.hover({ 10.6, 20.2 });
    QCOMPARE(b.kinds(), QStringList{ "tracing" });
    QCOMPARE(b.calls.at(0).cur, QPointF(11, 20));
    b.tool = QWBTool::Pencil;
    b.hover({ 30, 30 });
    QCOMPARE(b.calls.size(), 1);
    b.laser = true;
    b.hover({ 40, 30 });
    QCOMPARE(b.calls.size(), 2);
}

QTEST_MAIN(tst_QWBSceneInput)
#include "tst_qwbsceneinput.moc"
