#include <wexa.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

// Runs under a real X server (xvfb-run): the screen helpers and the window
// base see the X screen, not the offscreen one.
class tst_WexaXvfb : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void realScreen();
};

void tst_WexaXvfb::realScreen()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget w;
    w.resize(200, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QScreen *screen = ZUDGetWidgetScreen(&w);
    QVERIFY(screen);
    QCOMPARE(screen->geometry().size(), QSize(1280, 1024));
    WEXAWinBase base(&w, "XvfbWindow");
    base.moveToCenter();
    QTRY_VERIFY(qAbs(w.frameGeometry().center().x() - 640) <= 2);
}

QTEST_MAIN(tst_WexaXvfb)
#include "tst_wexaxvfb.moc"
