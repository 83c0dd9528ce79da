// The tool bar under the whiteboard script view, through the runtime on the
// offscreen platform: the props build it in the view, the view's layout
// places it, and pointer moves over the view with no button held slide it.
#include "core/voguientry.h"
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/toolbar/qwbtoolbar.h"

#include "viewfixture.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>

class tst_RCTQWhiteBoardToolBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void viewPlacesAndSlidesBar();

private:
    static QVariantMap frame(int w, int h) { return {{"left", 0}, {"top", 0}, {"width", w}, {"height", h}}; }
    static void moveOver(QWidget *view, const QPoint &pos, Qt::MouseButtons buttons)
    {
        QMouseEvent move(QEvent::MouseMove, pos, view->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
    }

    static constexpr int Tag = 2;
    QScopedPointer<WexaTestKit> m_kit;
    QScopedPointer<ViewFixture> m_views;
};

void tst_RCTQWhiteBoardToolBar::init()
{
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_views.reset(new ViewFixture(QStringLiteral("RCTQWhiteBoard")));
    m_views->host()->resize(1200, 800);
    m_views->showHost();
}

void tst_RCTQWhiteBoardToolBar::cleanup()
{
    m_kit.reset();
    m_views.reset();
}

void tst_RCTQWhiteBoardToolBar::viewPlacesAndSlidesBar()
{
    using namespace QWBTool;
    RCTQWhiteBoard *view = m_views->create<RCTQWhiteBoard>(
            *m_kit, Tag,
            {{"style", frame(800, 600)},
             {"viewSize", QVariantMap{{"width", 1600}, {"height", 900}}},
             {"toolButton", CursorButton | LinesButton | ShapesButton | UndoButton | LockButton},
             {"toolBarPos", 4}});
    QVERIFY(view);
    QWBToolBar *bar = view->findChild<QWBToolBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), static_cast<QWidget *>(view));
    // At the bottom of the view, not of the board (which is 800 x 450 in it).
    QTRY_COMPARE(bar->pos(), QPoint((800 - bar->width()) / 2, 600 - bar->height() - 2));
    QVERIFY(m_views->update(*m_kit, Tag, {{"style", frame(1000, 500)}}));
    QTRY_COMPARE(bar->pos(), QPoint((1000 - bar->width()) / 2, 500 - bar->height() - 2));

    // A drag far from the edge leaves it; a plain move there slides it out.
    moveOver(view, QPoint(500, 100), Qt::LeftButton);
    QVERIFY(!bar->isMoving());
    moveOver(view, QPoint(500, 100), Qt::NoButton);
    QTRY_COMPARE(bar->pos(), QPoint((1000 - bar->width()) / 2, 500 - 2));
    // Back near the edge it slides in again.
    moveOver(view, QPoint(20, 499), Qt::NoButton);
    QTRY_COMPARE(bar->pos(), QPoint((1000 - bar->width()) / 2, 500 - bar->height() - 2));
}

QTEST_MAIN(tst_RCTQWhiteBoardToolBar)
#include "tst_rctqwhiteboardtoolbar.moc"
