// The on-screen window list from the X server (run under Xvfb, without a
// window manager): the test's own windows, front to back, in logical
// pixels; hidden windows and override-redirect popups are not listed.
#include "core/services/rctqsysutils.h"

#include <QtGui/QGuiApplication>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

class tst_RCTQWindowList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ownWindowsFrontToBack();
};

namespace {

QWidget *window(const QRect &geometry, Qt::WindowFlags flags = Qt::Window)
{
    auto *w = new QWidget(nullptr, flags);
    w->setGeometry(geometry);
    return w;
}

// The indexes of the rectangles in the list, -1 for those missing.
QList<int> positions(const QList<QRect> &list, const QList<QRect> &wanted)
{
    QList<int> at;
    for (const QRect &r : wanted)
        at.append(list.indexOf(r));
    return at;
}

} // namespace

void tst_RCTQWindowList::ownWindowsFrontToBack()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect a(100, 120, 200, 150);
    const QRect b(400, 300, 250, 100);
    const QRect hiddenRect(50, 50, 60, 60);
    const QRect tipRect(700, 700, 80, 20);
    QScopedPointer<QWidget> first(window(a));
    QScopedPointer<QWidget> second(window(b));
    QScopedPointer<QWidget> hidden(window(hiddenRect));
    QScopedPointer<QWidget> tip(window(tipRect, Qt::ToolTip));
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.data()));
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.data()));
    tip->show();
    QVERIFY(QTest::qWaitForWindowExposed(tip.data()));
    QCOMPARE(first->geometry(), a);

    // The later window is in front.
    QTRY_VERIFY(positions(getTopLevelWindowRects(), {b, a}) == (QList<int>{0, 1}));
    const QList<QRect> rects = getTopLevelWindowRects();
    QVERIFY(!rects.contains(hiddenRect));
    QVERIFY(!rects.contains(tipRect));

    first->raise();
    QTRY_VERIFY(positions(getTopLevelWindowRects(), {a, b}) == (QList<int>{0, 1}));

    second->hide();
    QTRY_VERIFY(positions(getTopLevelWindowRects(), {a, b}) == (QList<int>{0, -1}));
}

QTEST_MAIN(tst_RCTQWindowList)
#include "tst_rctqwindowlist.moc"
