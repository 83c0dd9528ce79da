// The tool bar: script views as items in order, the view handed between the
// places that show its action, items going with their views, the shared
// style and its arrows, and a bar that goes before its views.
#include "controls/rctqlabel.h"
#include "controls/rctqtoolbar.h"
#include "controls/rctqtoolbarmanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>

class tst_RCTQToolBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test, so tags such as 1 and 2 can be used again in a new kit.
    void init();
    void cleanup();
    void itemsInOrder();
    void viewFollowsTheNewestPlace();
    void itemGoesWithItsView();
    void styleArrows();
    void styleSharedAndRemade();
    void barGoesFirst();

private:
    RCTQToolBar *bar(int tag) { return m_views->create<RCTQToolBar>(*m_kit, tag, {}); }
    // The label is created with no place in a bar; setChildren() or insertReactSubview() puts it
    // there. The result is looked up by tag, so a failed creation shows as null.
    RCTQLabel *label(int tag, const QString &text)
    {
        QString error;
        m_kit->bridge()->uiManager()->createView(tag, QStringLiteral("RCTQLabel"), 0, {{"text", text}}, &error);
        return dynamic_cast<RCTQLabel *>(m_kit->bridge()->uiManager()->findView(tag));
    }
    bool setChildren(int tag, const QList<int> &children)
    {
        return m_kit->bridge()->uiManager()->setChildren(tag, children);
    }
    // The texts of the labels the bar's actions show, in order.
    static QStringList itemTexts(RCTQToolBar *bar);

    QScopedPointer<WexaTestKit> m_kit;
    QScopedPointer<ViewFixture> m_views;
};

void tst_RCTQToolBar::init()
{
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_views.reset(new ViewFixture(QStringLiteral("RCTQToolBar")));
    m_views->showHost();
}

void tst_RCTQToolBar::cleanup()
{
    // The fixture goes before the kit, the reverse of init(). The members' declaration order gives
    // the same sequence if cleanup() has not run.
    m_views.reset();
    m_kit.reset();
}

QStringList tst_RCTQToolBar::itemTexts(RCTQToolBar *bar)
{
    QStringList texts;
    for (QAction *action : bar->actions()) {
        // Goes from the action to the holder the bar made for it, then to the label inside. A
        // holder whose view has been handed to another place has no label, and gives "-".
        auto *shared = qobject_cast<RCTQSharedWidget *>(bar->widgetForAction(action));
        auto *l = shared ? shared->findChild<QLabel *>() : nullptr;
        texts << (l ? l->text() : QStringLiteral("-"));
    }
    return texts;
}

void tst_RCTQToolBar::itemsInOrder()
{
    RCTQToolBar *b = bar(1);
    QVERIFY(b);
    label(2, QStringLiteral("a"));
    label(3, QStringLiteral("b"));
    label(4, QStringLiteral("first"));
    label(5, QStringLiteral("last"));
    QVERIFY(setChildren(1, {2, 3}));
    QCOMPARE(itemTexts(b), (QStringList{"a", "b"}));
    // Indexes count the items already there: 0 puts "first" ahead of "a", and 3 is then the end of
    // a three-item list.
    b->insertReactSubview(0, m_kit->bridge()->uiManager()->findView(4));
    b->insertReactSubview(3, m_kit->bridge()->uiManager()->findView(5));
    QCOMPARE(itemTexts(b), (QStringList{"first", "a", "b", "last"}));
    QVERIFY(m_kit->bridge()->uiManager()->findView(2)->flags & 0x400);
}

// A second place showing the action (a menu) takes the view; when it goes,
// the view returns to the bar with the bar's geometry.
void tst_RCTQToolBar::viewFollowsTheNewestPlace()
{
    RCTQToolBar *b = bar(1);
    RCTQLabel *l = label(2, QStringLiteral("tool"));
    // Set before the label joins the bar, so that the holder can be checked for taking over its
    // limits: 30 by 20.
    l->setMinimumSize(30, 20);
    QVERIFY(setChildren(1, {2}));
    auto *action = qobject_cast<RCTQWidgetAction *>(b->actions().first());
    QVERIFY(action);
    RCTQSharedWidget *inBar = action->activeWidget();
    QCOMPARE(l->parentWidget(), inBar);
    QCOMPARE(inBar->minimumSize(), QSize(30, 20));
    QCOMPARE(inBar->sizeHint(), l->sizeHint());

    auto *menu = new QMenu;
    // Adding a widget action makes the menu ask for its own widget at once, so the second holder
    // exists without the menu being opened.
    menu->addAction(action);
    QCOMPARE(action->widgetCount(), 2);
    QVERIFY(action->activeWidget() != inBar);
    QCOMPARE(l->parentWidget(), action->activeWidget());
    QPointer<RCTQLabel> guard(l);
    delete menu;
    QVERIFY(guard); // the menu never takes the view with it
    QCOMPARE(action->activeWidget(), inBar);
    QCOMPARE(l->parentWidget(), inBar);
    // The label has to fill the bar's holder again, starting at its top left corner, whatever
    // geometry it had in the menu.
    QCOMPARE(l->geometry(), QRect(QPoint(0, 0), inBar->size()));
}

void tst_RCTQToolBar::itemGoesWithItsView()
{
    RCTQToolBar *b = bar(1);
    label(2, QStringLiteral("a"));
    label(3, QStringLiteral("b"));
    QVERIFY(setChildren(1, {2, 3}));
    QCOMPARE(b->actions().size(), 2);
    m_kit->bridge()->uiManager()->dropView(2);
    // The item may go after dropView() has returned, so the count is awaited on the event loop
    // before the texts are read.
    QTRY_COMPARE(b->actions().size(), 1);
    QCOMPARE(itemTexts(b), QStringList{"b"});
}

void tst_RCTQToolBar::styleArrows()
{
    RCTQToolBarStyle style;
    QCOMPARE(style.pixelMetric(QStyle::PM_ToolBarExtensionExtent), 16);
    const QImage right = style.standardPixmap(QStyle::SP_ToolBarHorizontalExtensionButton).toImage();
    const QImage down = style.standardPixmap(QStyle::SP_ToolBarVerticalExtensionButton).toImage();
    // The two arrows have swapped sizes, 8 by 5 and 5 by 8. The pixel checks below take one point
    // on the arrow and one transparent point beside it.
    QCOMPARE(right.size(), QSize(8, 5));
    QCOMPARE(down.size(), QSize(5, 8));
    QCOMPARE(right.pixelColor(0, 0), QColor("#f6f6f6"));
    QCOMPARE(right.pixelColor(2, 0).alpha(), 0);
    QCOMPARE(down.pixelColor(0, 0), QColor("#f6f6f6"));
    QCOMPARE(down.pixelColor(1, 0).alpha(), 0);
    QStyleOption rtl;
    rtl.direction = Qt::RightToLeft;
    const QImage left = style.standardPixmap(QStyle::SP_ToolBarHorizontalExtensionButton, &rtl).toImage();
    // Image comparison also looks at the pixel format, so both sides are converted to the same
    // one. The right-to-left arrow must be the other one flipped horizontally.
    QCOMPARE(left.convertToFormat(QImage::Format_ARGB32), right.convertToFormat(QImage::Format_ARGB32).mirrored(true, false));
    QVERIFY(!style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).isNull());
}

// One style per bridge, kept by the bridge; a style deleted under the
// manager is found missing and made again.
void tst_RCTQToolBar::styleSharedAndRemade()
{
    RCTQToolBar *first = bar(1);
    RCTQToolBar *second = bar(2);
    auto *style = qobject_cast<RCTQToolBarStyle *>(first->style());
    QVERIFY(style);
    QCOMPARE(second->style(), first->style());
    // The bar that was created first goes, and the style must outlive it for the second bar. That
    // holds because the style's parent is the bridge, not a bar.
    m_kit->bridge()->uiManager()->dropView(1);
    QCOMPARE(second->style(), style);
    QCOMPARE(style->parent(), static_cast<QObject *>(m_kit->bridge()));
    // This is the object name Qt gives the extension button inside a QToolBar.
    auto *button = second->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(button && !button->icon().isNull());

    delete style;
    RCTQToolBar *third = bar(3);
    // Only the type is checked: a new style could be placed at the deleted one's address, so
    // comparing pointers would prove nothing.
    QVERIFY(qobject_cast<RCTQToolBarStyle *>(third->style()));
}

// A bar that goes before its views leaves them to the runtime.
void tst_RCTQToolBar::barGoesFirst()
{
    RCTQToolBar *b = bar(1);
    QPointer<RCTQLabel> l = label(2, QStringLiteral("kept"));
    QVERIFY(setChildren(1, {2}));
    // Makes sure the label really sits inside the bar. Qt deletes a widget's children with it, so
    // the label survives the next step only if it is taken out first.
    QVERIFY(b->isAncestorOf(l));
    delete b;
    QVERIFY(l);
    QCOMPARE(l->parentWidget(), nullptr);
    // The bar was deleted directly, not through dropView(), so its tag is taken out of the
    // registry by hand before cleanup() tears down the kit.
    m_kit->bridge()->uiManager()->unregisterView(1);
}

QTEST_MAIN(tst_RCTQToolBar)
#include "tst_rctqtoolbar.moc"
