// The form area and its form views on the offscreen platform: placement by
// the view scale, script adds, updates, raises, removals and whole sets,
// and the user's drags, resizes and raises by synthetic mouse events.
#include "whiteboard/forms/qwbformarea.h"
#include "whiteboard/forms/qwbformview.h"

#include "votestlog.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

// QTest::mouseMove moves the system cursor, which the offscreen platform
// ignores: drags are sent as events, with the held button.
static void drag(QWidget *w, const QPoint &pos)
{
    // A move event names no changed button, so the held left button goes in the set of buttons.
    // The position is relative to where the widget is now, after earlier drags have moved it.
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    // sendEvent delivers at once and leaves the event with the caller, so it can live on the stack
    // and tests can check geometry and signals right after the call.
    QApplication::sendEvent(w, &e);
}

class tst_QWBFormArea : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void placementByScale_data();
    void placementByScale();
    void addTwiceOnlyLogs();
    void updateKeepsDraggedFractions();
    void hiddenFormIsStarted();
    void setFormsOrderAndRemoval();
    void setFormsDuplicateOnlyLogs();
    void measure();
    void scaleChangeResendsOnlyWhenChanged();
    void hitZones_data();
    void hitZones();
    void dragStopsAtTheEdge();
    void resizeKeepsLimits();
    void pressRaisesOnlyBelow();
    void noMovesWithoutPermission();
    void removalClosesTheApplication();

private:
    // The cast is unchecked and callers use the result without a null test, so ask only for a form
    // the area holds.
    QWBFormView *view(int uid, int oid) const
    {
        return static_cast<QWBFormView *>(m_area->formView(QWBFormInfo::formKey(uid, oid)));
    }
    // The fixed keys are inserted last and insert() replaces an existing key, so extra can add
    // "hide" or "minw" but cannot override the type, ids or rectangle.
    static QVariantMap form(int uid, int oid, int x, int y, int w, int h, QVariantMap extra = {})
    {
        extra.insert("type", "quiz");
        extra.insert("uid", uid);
        extra.insert("oid", oid);
        extra.insert("x", x);
        extra.insert("y", y);
        extra.insert("w", w);
        extra.insert("h", h);
        return extra;
    }

    WexaTestKit *m_kit = nullptr;
    QWidget *m_host = nullptr;
    QWBFormArea *m_area = nullptr;
};

// QTest calls this before each test function and each data row, so no form, scale or move
// permission carries over. The host must be shown because a form's isVisible() also depends on its
// parents.
void tst_QWBFormArea::init()
{
    m_kit = new WexaTestKit;
    m_host = new QWidget;
    m_host->resize(1600, 1000);
    m_area = new QWBFormArea(m_host);
    m_area->setBridge(m_kit->bridge());
    m_area->setGeometry(0, 0, 1500, 900);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
}

void tst_QWBFormArea::cleanup()
{
    // Deleting the host also deletes the area and its form views, its children. The kit goes
    // afterwards, because the area was given the kit's bridge.
    delete m_host;
    m_host = nullptr;
    m_area = nullptr;
    delete m_kit;
    m_kit = nullptr;
}

void tst_QWBFormArea::placementByScale_data()
{
    QTest::addColumn<QSize>("areaSize");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<float>("scale");
    QTest::newRow("no view size") << QSize(1500, 900) << QSize(-1, -1) << QRect(10, 20, 300, 200) << 1.0f;
    QTest::newRow("1.5") << QSize(1500, 900) << QSize(1000, 600) << QRect(15, 30, 450, 300) << 1.5f;
    // A width ratio of 0 / 1000 gives no usable scale, so the height decides: 900 / 450 = 2, and
    // the form at 10, 20 lands at 20, 40.
    QTest::newRow("width 0: the height ratio")
        << QSize(0, 900) << QSize(1000, 450) << QRect(20, 40, 600, 400) << 2.0f;
}

void tst_QWBFormArea::placementByScale()
{
    QFETCH(QSize, areaSize);
    QFETCH(QSize, viewSize);
    QFETCH(QRect, expected);
    QFETCH(float, scale);
    m_area->resize(areaSize);
    m_area->setViewSize(viewSize);
    m_area->addForm(form(1, 2, 10, 20, 300, 200));
    QCOMPARE(m_area->viewScale(), scale);
    QCOMPARE(view(1, 2)->geometry(), expected);
    QCOMPARE(view(1, 2)->appProperties().value("scale").toFloat(), scale);
    QVERIFY(view(1, 2)->isRunning());
    QCOMPARE(view(1, 2)->appName(), QStringLiteral("quiz"));
}

void tst_QWBFormArea::addTwiceOnlyLogs()
{
    m_area->addForm(form(1, 2, 10, 20, 300, 200));
    m_area->addForm(form(1, 2, 99, 20, 300, 200));
    QCOMPARE(WexaTestKit::logCount(2, "qwbformarea", "form already exists: 1, 2"), 1);
    QCOMPARE(view(1, 2)->geometry().left(), 10);
    QCOMPARE(m_area->formCount(), 1);
    // Updates of a missing form do nothing, silently.
    WexaTestKit::clearLogs();
    m_area->updateForm(form(5, 5, 1, 1, 1, 1));
    m_area->raiseForm(form(5, 5, 1, 1, 1, 1));
    m_area->removeForm(form(5, 5, 1, 1, 1, 1));
    QCOMPARE(m_area->formCount(), 1);
    QVERIFY(WexaTestKit::logs().isEmpty());
}

// At scale 1.5 the form starts at pixel 15, and moving the pointer by 85 puts it at 100. That is
// 66.67 in form units, reported truncated as 66. Storing the echoed 66 would place the form at
// pixel 99, so the echo must not replace the fraction.
void tst_QWBFormArea::updateKeepsDraggedFractions()
{
    m_area->setViewSize(QSize(1000, 600));
    m_area->setEnableMove(true);
    m_area->addForm(form(1, 2, 10, 20, 300, 200));
    QWBFormView *v = view(1, 2);
    QSignalSpy updates(m_area, &QWBFormArea::onFormUpdate);
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 100));
    drag(v, QPoint(100 + 85, 100));
    QTest::mouseRelease(v, Qt::LeftButton, {}, v->mapFromParent(QPoint(100, 130)));
    QCOMPARE(v->geometry().left(), 100);
    QCOMPARE(updates.count(), 1);
    QCOMPARE(updates[0][0].toMap().value("x").toInt(), 66);
    // The script echoes the whole number it was told: the form stays.
    m_area->updateForm(form(1, 2, 66, 20, 300, 200));
    QCOMPARE(v->geometry().left(), 100);
    QCOMPARE(updates.count(), 1);
}

// Hiding affects only visibility: the application runs from the add on. The update carries just
// the ids and "hide", and the number 0 shows the form.
void tst_QWBFormArea::hiddenFormIsStarted()
{
    m_area->addForm(form(1, 2, 10, 20, 300, 200, { { "hide", true } }));
    QVERIFY(view(1, 2)->isRunning());
    QVERIFY(!view(1, 2)->isVisible());
    m_area->updateForm(QVariantMap{ { "uid", 1 }, { "oid", 2 }, { "hide", 0 } });
    QVERIFY(view(1, 2)->isVisible());
}

// The list runs from bottom to top. Qt keeps sibling widgets in stacking order, topmost last, so
// the last child is the form in front.
void tst_QWBFormArea::setFormsOrderAndRemoval()
{
    const QVariantMap a = form(1, 1, 0, 0, 200, 200), b = form(1, 2, 50, 50, 200, 200);
    m_area->setForms({ a, b });
    QCOMPARE(m_area->children().last(), view(1, 2));
    m_area->setForms({ b, a });
    QCOMPARE(m_area->children().last(), view(1, 1));
    m_area->setForms({ a, b });
    QCOMPARE(m_area->children().last(), view(1, 2));
    QPointer<QWBFormView> gone = view(1, 1);
    m_area->setForms({ b });
    // No event loop runs between the call and this check, so a form missing from the new list has
    // to be deleted directly, not with deleteLater().
    QVERIFY(!gone);
    m_area->setForms({});
    QCOMPARE(m_area->formCount(), 0);
}

void tst_QWBFormArea::setFormsDuplicateOnlyLogs()
{
    m_area->setForms({ form(1, 1, 10, 0, 200, 200), form(1, 1, 90, 0, 200, 200) });
    QCOMPARE(WexaTestKit::logCount(2, "qwbformarea", "form already exists: 1, 1"), 1);
    QCOMPARE(view(1, 1)->geometry().left(), 10);
}

// The result is in the host's coordinates: x is 10 * 1.5 plus 40 for the moved area, which makes
// 55, and y is 20 * 1.5 = 30.
void tst_QWBFormArea::measure()
{
    m_area->move(40, 0);
    m_area->setViewSize(QSize(1000, 600));
    m_area->addForm(form(1, 2, 10, 20, 300, 200));
    QCOMPARE(m_area->measureForm(QVariantMap{ { "uid", 1 }, { "oid", 2 } }), QRect(55, 30, 450, 300));
    const QRect missing = m_area->measureForm(QVariantMap{ { "uid", 9 } });
    QCOMPARE(missing, QRect());
    QCOMPARE(QList<int>({ missing.left(), missing.top(), missing.width(), missing.height() }),
             QList<int>({ 0, 0, 0, 0 }));
}

void tst_QWBFormArea::scaleChangeResendsOnlyWhenChanged()
{
    m_area->setViewSize(QSize(1500, 900));
    m_area->addForm(form(1, 2, 10, 20, 300, 200));
    QWBFormView *v = view(1, 2);
    // The marker overwrites the properties the area sent. It survives an equal view size, which
    // shows that nothing was resent; at 750 by 450 the scale becomes 1500 / 750 = 2 and the
    // properties are sent again.
    v->setAppProperties(QVariantMap{ { "marker", 1 } });
    m_area->setViewSize(QSize(1500, 900));
    QCOMPARE(v->appProperties().value("marker").toInt(), 1);
    m_area->setViewSize(QSize(750, 450));
    QCOMPARE(v->appProperties().value("scale").toFloat(), 2.0f);
    QCOMPARE(v->geometry(), QRect(20, 40, 600, 400));
}

// The form is 300 wide, so its last pixel is 299: 297 is already in the right band, while 3 is
// just past the left one. Where two bands meet, the corner wins over the edges.
void tst_QWBFormArea::hitZones_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("zone");
    QTest::addColumn<int>("cursor");
    QTest::newRow("top-left corner") << QPoint(1, 1) << false << int(QWBFormView::TopLeft) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right corner") << QPoint(298, 1) << false << int(QWBFormView::TopRight) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom edge") << QPoint(150, 198) << false << int(QWBFormView::Bottom) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-left") << QPoint(0, 199) << false << int(QWBFormView::BottomLeft) << int(Qt::SizeBDiagCursor);
    QTest::newRow("right edge") << QPoint(297, 100) << false << int(QWBFormView::Right) << int(Qt::SizeHorCursor);
    QTest::newRow("just inside") << QPoint(3, 100) << false << int(QWBFormView::Inside) << int(Qt::ArrowCursor);
    QTest::newRow("fixed size: no band") << QPoint(1, 1) << true << int(QWBFormView::Inside) << int(Qt::ArrowCursor);
}

void tst_QWBFormArea::hitZones()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, fixed);
    QFETCH(int, zone);
    QFETCH(int, cursor);
    QVariantMap extra;
    if (fixed)
        extra = { { "minw", 300 }, { "maxw", 300 }, { "minh", 200 }, { "maxh", 200 } };
    m_area->addForm(form(1, 2, 10, 20, 300, 200, extra));
    // hitTest also sets the cursor, so the shape is read only after this call.
    QCOMPARE(view(1, 2)->hitTest(pos, true), zone);
    QCOMPARE(int(view(1, 2)->cursor().shape()), cursor);
}

// The pointer goes from 50 to -50, which would take the form from 10 to -90. It is held at 0 and
// that one change is reported. The second drag also asks for a place left of 0, so nothing moves
// and nothing is emitted.
void tst_QWBFormArea::dragStopsAtTheEdge()
{
    m_area->setEnableMove(true);
    m_area->addForm(form(1, 2, 10, 20, 300, 200));
    QWBFormView *v = view(1, 2);
    QSignalSpy updates(m_area, &QWBFormArea::onFormUpdate);
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(50, 50));
    drag(v, QPoint(50 - 100, 50));
    QCOMPARE(v->geometry().left(), 0);
    QCOMPARE(v->info.x, 0.0f);
    QCOMPARE(updates.count(), 1);
    QCOMPARE(updates.last()[0].toMap().value("x").toInt(), 0);
    // Further left changes nothing and reports nothing.
    drag(v, QPoint(-20, 50));
    QCOMPARE(updates.count(), 1);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(-20, 50));
}

// The press at 298 grabs the right band, and the drag asks for a width far below the minimum. The
// right edge stops at left + 120; QRect::right() is left + width - 1, so the width reads 121.
void tst_QWBFormArea::resizeKeepsLimits()
{
    m_area->setEnableMove(true);
    m_area->addForm(form(1, 2, 100, 100, 300, 200, { { "minw", 120 } }));
    QWBFormView *v = view(1, 2);
    const int left = v->geometry().left();
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(298, 100));
    drag(v, QPoint(10, 100));
    QCOMPARE(v->geometry().right(), left + 120);
    QCOMPARE(v->geometry().width(), 121);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(10, 100));
    QCOMPARE(int(v->cursor().shape()), int(Qt::ArrowCursor));
}

// The forms do not overlap, so the raise depends on stacking order alone. The form added last is
// on top and a press on it is silent; a press on the first one raises it and reports just its two
// ids.
void tst_QWBFormArea::pressRaisesOnlyBelow()
{
    m_area->setEnableMove(true);
    m_area->addForm(form(1, 1, 0, 0, 200, 200));
    m_area->addForm(form(1, 2, 300, 0, 200, 200));
    QSignalSpy raises(m_area, &QWBFormArea::onFormRaise);
    QTest::mousePress(view(1, 2), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(view(1, 2), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(raises.count(), 0);
    QTest::mousePress(view(1, 1), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(view(1, 1), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(raises.count(), 1);
    QCOMPARE(raises[0][0].toMap(), (QVariantMap{ { "uid", 1 }, { "oid", 1 } }));
    QCOMPARE(m_area->children().last(), view(1, 1));
}

// The press at 1, 1 would grab the top-left corner if setEnableMove(true) had been called. Without
// it the press and drag must not raise, move or resize the form, nor change the cursor.
void tst_QWBFormArea::noMovesWithoutPermission()
{
    m_area->addForm(form(1, 1, 0, 0, 200, 200));
    m_area->addForm(form(1, 2, 300, 0, 200, 200));
    QSignalSpy raises(m_area, &QWBFormArea::onFormRaise);
    QSignalSpy updates(m_area, &QWBFormArea::onFormUpdate);
    QWBFormView *v = view(1, 1);
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(1, 1));
    drag(v, QPoint(80, 80));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(80, 80));
    QCOMPARE(raises.count(), 0);
    QCOMPARE(updates.count(), 0);
    QCOMPARE(v->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(int(v->cursor().shape()), int(Qt::ArrowCursor));
}

// The two ids are enough to find the form. The view is destroyed before removeForm returns, as the
// cleared QPointer shows.
void tst_QWBFormArea::removalClosesTheApplication()
{
    m_area->addForm(form(1, 2, 10, 20, 300, 200));
    QPointer<QWBFormView> v = view(1, 2);
    QVERIFY(v->isRunning());
    m_area->removeForm(QVariantMap{ { "uid", 1 }, { "oid", 2 } });
    QVERIFY(!v);
    QCOMPARE(m_area->formCount(), 0);
}

QTEST_MAIN(tst_QWBFormArea)
#include "tst_qwbformarea.moc"
