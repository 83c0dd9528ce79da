// The text item (kind 9): its record (the 3000-character cap on output, "cr"
// and "fs" but never "pw"), records applied from outside (position keys one
// by one, text beyond the cap refused, no echo while the user edits),
// placement at a press, the edit's start and end, and its selection look.
#include "whiteboard/items/qwbtextitem.h"

#include "itemfixture.h"

#include <QtTest/QtTest>

class tst_QWBTextItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textCap_data();
    void textCap();
    void styleKeys();
    void positionKeys_data();
    void positionKeys();
    void peerTextBeyondCapRefused();
    void placedAtPress();
    void editStartAndEnd_data();
    void editStartAndEnd();
    void typingSendsOnlyDuringEdit();
    void selectionLook();
};

// A link that also keeps the records the item hands over as typing.
class TypingLink : public RecordingSceneLink
{
public:
    void itemEdited(const QWBItemInfo &info) override { edits.append(info); }
    QList<QWBItemInfo> edits;
};

static QWBTextItem *asText(const ItemPtr &item)
{
    return dynamic_cast<QWBTextItem *>(item.get());
}

void tst_QWBTextItem::textCap_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("warns");
    QTest::newRow("3000") << 3000 << false;
    QTest::newRow("3001") << 3001 << true;
}

void tst_QWBTextItem::textCap()
{
    QFETCH(int, length);
    QFETCH(bool, warns);
    ItemLog log;
    ItemPtr item = makeItem(9);
    item->setIds(7, 1);
    asText(item)->setPlainText(QString(length, QLatin1Char('a')));
    const QVariantMap props = item->itemProps(QWBRecord::Content);
    QCOMPARE(props.value("text").toString().size(), qMin(length, 3000));
    QCOMPARE(ItemLog::count(QStringLiteral("W/qwbtext: too many text: %1").arg(length)), warns ? 1 : 0);
    // The item keeps its whole text.
    QCOMPARE(asText(item)->toPlainText().size(), length);
}

void tst_QWBTextItem::styleKeys()
{
    ItemPtr item = makeItem(9);
    item->setIds(7, 1);
    QCOMPARE(item->itemProps(QWBRecord::Style), (QVariantMap{ { "uid", 7 }, { "oid", 1 } }));
    QFont font;
    font.setPixelSize(38);
    item->setDrawFont(font);
    item->setDrawPen(QPen(Qt::red, 5));
    const QVariantMap style = item->itemProps(QWBRecord::Style);
    QCOMPARE(style.value("fs").toInt(), 38);
    QVERIFY(style.contains("cr"));
    QVERIFY(!style.contains("pw"));
    QCOMPARE(asText(item)->defaultTextColor(), QColor(Qt::red));
    QCOMPARE(asText(item)->font().pixelSize(), 38);
    // The whole record round-trips into a fresh item.
    asText(item)->setPlainText("two\nlines");
    asText(item)->setPos(12.5, -3);
    ItemPtr copy = makeItem(9);
    QVERIFY(copy->changeProps(item->itemProps(QWBRecord::All)));
    QCOMPARE(copy->info(QWBRecord::All), item->info(QWBRecord::All));
}

void tst_QWBTextItem::positionKeys_data()
{
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<int>("blocks");
    QTest::newRow("x only") << QVariantMap{ { "x", 40.25 } } << QPointF(40.25, 20) << 1;
    QTest::newRow("y only") << QVariantMap{ { "y", -5 } } << QPointF(10, -5) << 1;
    QTest::newRow("neither") << QVariantMap{ { "fs", 16 } } << QPointF(10, 20) << 0;
}

void tst_QWBTextItem::positionKeys()
{
    QFETCH(QVariantMap, props);
    QFETCH(QPointF, pos);
    QFETCH(int, blocks);
    ItemPtr item = makeItem(9);
    item->setIds(7, 1);
    asText(item)->setPos(10, 20);
    RecordingSceneLink link;
    item->setSceneLink(&link, nullptr);
    props.insert("uid", 7);
    props.insert("oid", 1);
    QVERIFY(item->changeProps(props));
    QCOMPARE(asText(item)->pos(), pos);
    // setItemPos asks for a whole repaint; without a position key it is not called.
    QCOMPARE(link.blocks, blocks);
    item->setSceneLink(nullptr, nullptr);
}

void tst_QWBTextItem::peerTextBeyondCapRefused()
{
    ItemLog log;
    ItemPtr item = makeItem(9);
    item->setIds(9, 4);
    asText(item)->setPlainText("kept");
    QVERIFY(!item->changeProps({ { "uid", 9 }, { "oid", 4 }, { "x", 5 }, { "text", QString(3001, 'b') } }));
    QCOMPARE(asText(item)->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(asText(item)->pos(), QPointF());
    QVERIFY(item->changeProps({ { "uid", 9 }, { "oid", 4 }, { "text", QString(3000, 'b') } }));
    QCOMPARE(asText(item)->toPlainText().size(), 3000);
    // Another kind's or another item's record changes nothing.
    QVERIFY(!item->changeProps({ { "uid", 9 }, { "oid", 5 }, { "text", "x" } }));
    QVERIFY(!item->changeProps({ { "type", 5 }, { "text", "x" } }));
    QCOMPARE(asText(item)->toPlainText().size(), 3000);
}

void tst_QWBTextItem::placedAtPress()
{
    ItemPtr item = makeItem(9);
    QFont font;
    font.setPixelSize(26);
    item->setDrawFont(font);
    const qreal h = asText(item)->boundingRect().height();
    QVERIFY(h > 0);
    QVERIFY(item->beginDraw(QPointF(10.4, 50.6)));
    QCOMPARE(asText(item)->pos(), QPointF(10, QWBRecord::roundCoord(50.6 - h * 0.5)));
    QVERIFY(item->drawing(QPointF(99, 99)));
    QVERIFY(item->endDraw(QPointF(99, 99)));
    QCOMPARE(asText(item)->pos(), QPointF(10, QWBRecord::roundCoord(50.6 - h * 0.5)));
    // The shape is the text box in scene coordinates.
    QCOMPARE(item->createShapePath().boundingRect(),
             asText(item)->boundingRect().translated(asText(item)->pos()));
}

void tst_QWBTextItem::editStartAndEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("one space") << QStringLiteral(" ") << true;
    QTest::newRow("word") << QStringLiteral("word") << true;
}

void tst_QWBTextItem::editStartAndEnd()
{
    QFETCH(QString, text);
    QFETCH(bool, kept);
    ItemPtr item = makeItem(9);
    QWBTextItem *t = asText(item);
    t->setPlainText("start");
    QVERIFY(item->beginEdit());
    QCOMPARE(int(t->textInteractionFlags()), 19);
    QCOMPARE(t->textCursor().selectedText(), QStringLiteral("start"));
    QVERIFY(t->flags() & QGraphicsItem::ItemIsFocusable);
    t->setPlainText(text);
    QCOMPARE(item->endEdit(), kept);
    QCOMPARE(t->textInteractionFlags(), Qt::NoTextInteraction);
    QVERIFY(!t->textCursor().hasSelection());
    QVERIFY(item->isShapeChanged());
}

void tst_QWBTextItem::typingSendsOnlyDuringEdit()
{
    ItemPtr item = makeItem(9);
    QWBTextItem *t = asText(item);
    item->setIds(7, 2);
    TypingLink link;
    item->setSceneLink(&link, nullptr);
    // A record applied while no edit runs sends nothing.
    QVERIFY(item->changeProps({ { "uid", 7 }, { "oid", 2 }, { "text", "peer" } }));
    QVERIFY(link.edits.isEmpty());
    item->beginEdit();
    t->setPlainText("typed");
    QCOMPARE(link.edits.size(), 1);
    QCOMPARE(link.edits.first().props, (QVariantMap{ { "uid", 7 }, { "oid", 2 }, { "text", "typed" } }));
    const int blocks = link.blocks;
    QVERIFY(blocks > 0);
    // A peer's text during the local edit is applied and not sent back (no
    // echo between two boards); an equal text leaves the document alone.
    QVERIFY(item->changeProps({ { "uid", 7 }, { "oid", 2 }, { "text", "theirs" } }));
    QCOMPARE(t->toPlainText(), QStringLiteral("theirs"));
    QTextCursor cursor = t->textCursor();
    cursor.setPosition(2);
    t->setTextCursor(cursor);
    QVERIFY(item->changeProps({ { "uid", 7 }, { "oid", 2 }, { "text", "theirs" } }));
    QCOMPARE(t->textCursor().position(), 2);
    QCOMPARE(link.edits.size(), 1);
    item->endEdit();
    t->setPlainText("after");
    QCOMPARE(link.edits.size(), 1);
    item->setSceneLink(nullptr, nullptr);
}

void tst_QWBTextItem::selectionLook()
{
    ItemPtr item = makeItem(9);
    QWBTextItem *t = asText(item);
    QFont font;
    font.setPixelSize(16);
    item->setDrawFont(font);
    item->setDrawPen(QPen(Qt::white));
    t->setPlainText("ab");
    auto render = [&](QStyle::State state) {
        const QRectF box = t->boundingRect();
        QImage image(box.size().toSize() + QSize(2, 2), QImage::Format_ARGB32);
        image.fill(QColor(128, 128, 128));
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        option.state = state;
        option.exposedRect = box;
        option.palette.setColor(QPalette::WindowText, Qt::black);
        t->paint(&painter, &option, nullptr);
        return image;
    };
    // The frame (dashed in the window-text black) lies 4 units inside the
    // box; the white text puts no black there.
    const QRect frameRow(0, 4, int(t->boundingRect().width()), 1);
    QVERIFY(!anyPixel(render(QStyle::State_None), frameRow, Qt::black));
    QVERIFY(anyPixel(render(QStyle::State_Selected), frameRow, Qt::black));
    QVERIFY(anyPixel(render(QStyle::State_HasFocus), frameRow, Qt::black));
}

QTEST_MAIN(tst_QWBTextItem)
#include "tst_qwbtextitem.moc"
