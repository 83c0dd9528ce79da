// The capture overlay over a desktop of two screens, the second left of the
// primary one, so that the virtual desktop starts at a negative x: screens
// and windows snap where they stand in the picture. The screens and the
// picture stand in for the X server's (one screen under Xvfb), the window
// list for its stacking list.
#include "core/platform/voplatform.h"
#include "whiteboard/screenshot/qscreenshot.h"

#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

namespace {

const QRect Left(-800, 100, 800, 600);  // desktop coordinates
const QRect Primary(0, 0, 1280, 1024);
const QRect Virtual = Left.united(Primary); // (-800, 0) 2080 x 1024
const QRect Window(100, 150, 300, 200);     // on the primary screen
const QColor LeftColour(250, 200, 0), PrimaryColour(0, 90, 200), WindowColour(200, 30, 40);

class FakeWindowList : public VoWindowList
{
public:
    QList<QRect> topLevelWindowRects() override { return {Window}; }
};

void click(QWidget *w, const QPoint &p)
{
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
}

} // namespace

class tst_QScreenShotScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void snapsWhereThingsStand_data();
    void snapsWhereThingsStand();

private:
    QScreenShotDesktop m_desktop;
    FakeWindowList m_windows;
};

void tst_QScreenShotScreens::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The picture in overlay coordinates: (0, 0) is the virtual desktop's
    // top-left corner.
    QPixmap picture(Virtual.size());
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.fillRect(Left.translated(-Virtual.topLeft()), LeftColour);
    painter.fillRect(Primary.translated(-Virtual.topLeft()), PrimaryColour);
    painter.fillRect(Window.translated(-Virtual.topLeft()), WindowColour);
    painter.end();
    m_desktop = {Virtual, {Primary, Left}, picture};
    QScreenShot::setDesktopForTest(&m_desktop);
    VoPlatform::setWindowList(&m_windows);
}

void tst_QScreenShotScreens::cleanupTestCase()
{
    QScreenShot::setDesktopForTest(nullptr);
    VoPlatform::setWindowList(nullptr);
}

void tst_QScreenShotScreens::snapsWhereThingsStand_data()
{
    QTest::addColumn<QPoint>("desktopPoint");
    QTest::addColumn<QRect>("desktopRect");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("left screen") << QPoint(-400, 300) << Left << LeftColour;
    QTest::newRow("primary screen") << QPoint(900, 800) << Primary << PrimaryColour;
    QTest::newRow("window") << Window.center() << Window << WindowColour;
    // Where the window would stand without the desktop's offset: the screen.
    QTest::newRow("beside the window") << QPoint(Window.x() - 700, Window.y() + 10) << Left << LeftColour;
}

void tst_QScreenShotScreens::snapsWhereThingsStand()
{
    QFETCH(QPoint, desktopPoint);
    QFETCH(QRect, desktopRect);
    QFETCH(QColor, colour);
    QScreenShot shot;
    QVERIFY(shot.start(nullptr, QString()));
    // The first paint moves the overlay from outside onto the desktop.
    QVERIFY(QTest::qWaitFor([&] { return shot.geometry() == Virtual; }, 30000));
    const QPoint offset = -Virtual.topLeft();
    click(&shot, desktopPoint + offset);
    QCOMPARE(shot.state(), 1);
    QCOMPARE(shot.selection(), desktopRect.translated(offset));
    QTest::keyClick(&shot, Qt::Key_Return);
    QCOMPARE(shot.outcome(), QScreenShot::Finished);
    const QImage image = shot.image();
    QCOMPARE(image.size(), desktopRect.size());
    QCOMPARE(image.pixelColor(0, 0), colour);
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), colour);
}

QTEST_MAIN(tst_QScreenShotScreens)
#include "tst_qscreenshotscreens.moc"
