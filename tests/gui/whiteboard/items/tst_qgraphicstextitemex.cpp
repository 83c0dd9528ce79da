// The editable text item base: no text control until needed, its defaults,
// textChanged on every change, paint without a frame, focus flags with the
// interaction, Tab handling, and presses on the margin band selecting.
#include "whiteboard/items/qgraphicstextitemex.h"

#include "itemfixture.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSceneMouseEvent>
#include <QtTest/QtTest>

class DerivedTextItem : public QGraphicsTextItemEx
{
public:
    using QGraphicsTextItemEx::QGraphicsTextItemEx;
};

class tst_QGraphicsTextItemEx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsWithoutControl();
    void readingsThatCreateTheControl();
    void textChangedOnEveryChange();
    void colourRepaintsOnlyWhenChanged();
    void interactionFlags();
    void paintsTextWithoutFrame();
    void tabKey_data();
    void tabKey();
    void pressRouting_data();
    void pressRouting();
};

void tst_QGraphicsTextItemEx::defaultsWithoutControl()
{
    for (const QString &text : { QString(), QString("") }) {
        QGraphicsTextItemEx item(text);
        QCOMPARE(item.toPlainText(), QString());
        QCOMPARE(item.toHtml(), QString());
        QCOMPARE(item.font(), QFont());
        QCOMPARE(item.textWidth(), qreal(-1));
        QCOMPARE(item.textInteractionFlags(), Qt::NoTextInteraction);
        QVERIFY(!item.openExternalLinks());
        QVERIFY(item.textCursor().isNull());
        QCOMPARE(item.boundingRect(), QRectF());
        QVERIFY(item.shape().isEmpty());
        QVERIFY(!item.contains(QPointF(0, 0)));
        QCOMPARE(item.type(), 8);
        QVERIFY(item.acceptDrops());
        QVERIFY(item.acceptHoverEvents());
        QVERIFY(item.flags() & QGraphicsItem::ItemUsesExtendedStyleOption);
        QVERIFY(item.findChildren<QObject *>().isEmpty());
        const QImage image = renderItem(&item, true);
        QVERIFY(!anyPixel(image, image.rect(), Qt::black));
    }
    DerivedTextItem derived;
    QCOMPARE(derived.type(), 8);
}

void tst_QGraphicsTextItemEx::readingsThatCreateTheControl()
{
    QGraphicsTextItemEx rich;
    QVERIFY(rich.acceptRichText());
    QCOMPARE(rich.findChildren<QObject *>().size() > 0, true);
    QGraphicsTextItemEx doc;
    QVERIFY(doc.document());
    QVERIFY(!doc.boundingRect().isEmpty());
    doc.setAcceptRichText(false);
    QVERIFY(!doc.acceptRichText());
}

void tst_QGraphicsTextItemEx::textChangedOnEveryChange()
{
    QGraphicsTextItemEx item;
    QSignalSpy changed(&item, &QGraphicsTextItemEx::textChanged);
    item.setPlainText(QStringLiteral("hello"));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(item.toPlainText(), QStringLiteral("hello"));
    const QRectF small = item.boundingRect();
    QCOMPARE(small.topLeft(), QPointF());
    changed.clear();
    QTextCursor cursor(item.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" world, a longer line"));
    QVERIFY(changed.count() >= 1);
    QVERIFY(item.boundingRect().width() > small.width());
    QCOMPARE(item.shape().boundingRect(), item.boundingRect());
}

void tst_QGraphicsTextItemEx::colourRepaintsOnlyWhenChanged()
{
    QGraphicsScene scene(0, 0, 200, 100);
    auto *item = new QGraphicsTextItemEx(QStringLiteral("abc"));
    scene.addItem(item);
    item->setDefaultTextColor(Qt::black);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    QTRY_VERIFY(!changed.isEmpty());
    changed.clear();
    item->setDefaultTextColor(Qt::black);
    QTest::qWait(20);
    QVERIFY(changed.isEmpty());
    item->setDefaultTextColor(Qt::red);
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(item->defaultTextColor(), QColor(Qt::red));
}

void tst_QGraphicsTextItemEx::interactionFlags()
{
    QGraphicsTextItemEx item(QStringLiteral("x"));
    item.setTextInteractionFlags(Qt::TextEditorInteraction);
    QVERIFY(item.flags() & QGraphicsItem::ItemIsFocusable);
    QVERIFY(item.flags() & QGraphicsItem::ItemAcceptsInputMethod);
    QCOMPARE(item.textInteractionFlags(), Qt::TextEditorInteraction);
    item.setTextInteractionFlags(Qt::NoTextInteraction);
    QVERIFY(!(item.flags() & QGraphicsItem::ItemIsFocusable));
    QVERIFY(!(item.flags() & QGraphicsItem::ItemAcceptsInputMethod));
    QVERIFY(item.flags() & QGraphicsItem::ItemUsesExtendedStyleOption);
}

void tst_QGraphicsTextItemEx::paintsTextWithoutFrame()
{
    QGraphicsTextItemEx item(QStringLiteral("Ag"));
    item.setDefaultTextColor(Qt::black);
    QImage plain = renderItem(&item, false);
    QImage selected = renderItem(&item, true);
    QVERIFY(anyPixel(plain, plain.rect(), Qt::black));
    QCOMPARE(selected, plain);
    QStyleOptionGraphicsItem option;
    option.state = QStyle::State_Selected | QStyle::State_HasFocus;
    option.exposedRect = item.boundingRect();
    QImage focused(plain.size(), QImage::Format_ARGB32);
    focused.fill(QColor(128, 128, 128));
    {
        QPainter painter(&focused);
        item.paint(&painter, &option, nullptr);
    }
    QCOMPARE(focused, plain);
}

// A scene whose window is active, so that items take the keyboard focus.
static void activate(QGraphicsScene &scene)
{
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&scene, &activate);
}

void tst_QGraphicsTextItemEx::tabKey_data()
{
    QTest::addColumn<bool>("tabChangesFocus");
    QTest::addColumn<QString>("text");
    QTest::newRow("typed into the text") << false << QStringLiteral("\tab");
    QTest::newRow("moves the focus") << true << QStringLiteral("ab");
}

void tst_QGraphicsTextItemEx::tabKey()
{
    QFETCH(bool, tabChangesFocus);
    QGraphicsScene scene;
    activate(scene);
    auto *item = new QGraphicsTextItemEx(QStringLiteral("ab"));
    scene.addItem(item);
    item->setTabChangesFocus(tabChangesFocus);
    QCOMPARE(item->tabChangesFocus(), tabChangesFocus);
    item->setTextInteractionFlags(Qt::TextEditorInteraction);
    item->setFocus();
    QVERIFY(item->hasFocus());
    QTextCursor cursor(item->document());
    item->setTextCursor(cursor);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(&scene, &press);
    QTEST(item->toPlainText(), "text");
}

void tst_QGraphicsTextItemEx::pressRouting_data()
{
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("onBand");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("cursorMoved");
    QTest::newRow("band of a selectable item") << true << true << true << true << false;
    QTest::newRow("inside the text") << true << true << false << false << true;
    QTest::newRow("band, neither selectable nor movable") << false << true << true << false << true;
    QTest::newRow("no interaction selects") << true << false << false << true << false;
}

void tst_QGraphicsTextItemEx::pressRouting()
{
    QFETCH(bool, selectable);
    QFETCH(bool, editable);
    QFETCH(bool, onBand);
    QGraphicsScene scene;
    activate(scene);
    auto *item = new QGraphicsTextItemEx(QStringLiteral("a long enough line of text"));
    scene.addItem(item);
    item->setPos(50, 50);
    item->setFlag(QGraphicsItem::ItemIsSelectable, selectable);
    item->setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    if (editable) {
        QTextCursor start(item->document());
        item->setTextCursor(start);
    }
    const QRectF bounds = item->boundingRect();
    // The band is the document margin (4) wide; the text starts inside it.
    const QPointF local = onBand ? QPointF(bounds.width() - 1.5, bounds.height() / 2)
                                 : QPointF(bounds.width() / 2, bounds.height() / 2);
    const QPointF scenePos = item->mapToScene(local);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(scenePos);
    press.setScreenPos(scenePos.toPoint());
    press.setButtonDownScenePos(Qt::LeftButton, scenePos);
    press.setButtonDownScreenPos(Qt::LeftButton, scenePos.toPoint());
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    QCoreApplication::sendEvent(&scene, &press);
    QTEST(item->isSelected(), "selected");
    if (editable)
        QTEST(item->textCursor().position() > 0, "cursorMoved");
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setScenePos(scenePos);
    release.setButton(Qt::LeftButton);
    release.setButtons(Qt::NoButton);
    QCoreApplication::sendEvent(&scene, &release);
}

QTEST_MAIN(tst_QGraphicsTextItemEx)
#include "tst_qgraphicstextitemex.moc"
