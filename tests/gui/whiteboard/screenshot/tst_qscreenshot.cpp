// The capture overlay under Xvfb (no window manager) over the test's own
// windows at known places: snapping, rubber band, handle drags, keys, a
// double click on a window, the magnifier, and the Finish, Save and Exit
// answers. Saves are answered by a stand-in for the file dialog with names
// inside the test's temporary folder, which also holds the default names.
#include "whiteboard/screenshot/qscreenshot.h"
#include "whiteboard/screenshot/qsstoolbar.h"
#include "whiteboard/qwhiteboard.h"
#include "support/paintspy.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

class tst_QScreenShot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void clickOnWindowSnapsAndReturnFinishes();
    void clickOnDesktopTakesTheScreen();
    void rubberBandAndHandleDrag();
    void escapeCancels();
    void saveWritesTheFileAndTellsTheCaller();
    void failedSaveIsReported();
    void secondStartRefused();
    void toolBarDoubleClickDoesNotFinish();
    void doubleClickCapturesWindow();
    void magnifierShowsPointerPixels_data();
    void magnifierShowsPointerPixels();
    void overlayPaintsThroughItsBoard();

private:
    QWidget *paintedWindow(const QRect &geometry, const QColor &colour);
    bool startOverlay(QScreenShot *shot, const QString &prefix = QString());
    QScopedPointer<QWidget> m_window;
    QScopedPointer<QTemporaryDir> m_dir;
};

namespace {

void send(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void click(QWidget *w, const QPoint &p)
{
    send(w, QEvent::MouseMove, p, Qt::NoButton);
    send(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

void drag(QWidget *w, const QPoint &from, const QPoint &to)
{
    send(w, QEvent::MouseMove, from, Qt::NoButton);
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(w, QEvent::MouseMove, to, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Runs step once on the overlay when it covers the desktop (its first paint
// moves it there), however long a loaded machine takes to get it there.
void whenOverlayOpen(std::function<void(QScreenShot *)> step)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        auto *shot = qobject_cast<QScreenShot *>(QApplication::topLevelAt(300, 250));
        if (!shot || shot->geometry() != QGuiApplication::primaryScreen()->virtualGeometry())
            return;
        timer->stop();
        timer->deleteLater();
        step(shot);
    });
    timer->start(20);
}

// The stand-in for the save dialog: answers saveAnswer (empty: cancelled)
// and keeps the name it was offered.
QString saveAnswer;
QString saveOffered;
int saveAsked = 0;

QString answerSave(const QString &, const QString &name, const QString &)
{
    ++saveAsked;
    saveOffered = name;
    return saveAnswer;
}

} // namespace

void tst_QScreenShot::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void tst_QScreenShot::cleanupTestCase() { QScreenShot::setSaveDialogForTest(nullptr); }

void tst_QScreenShot::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QScreenShot::setSaveDialogForTest(answerSave);
    saveAnswer.clear();
    saveOffered.clear();
    saveAsked = 0;
}

void tst_QScreenShot::cleanup()
{
    m_window.reset();
    QScreenShot::setDesktopForTest(nullptr);
}

QWidget *tst_QScreenShot::paintedWindow(const QRect &geometry, const QColor &colour)
{
    m_window.reset(new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint));
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
    m_window->setGeometry(geometry);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.data()))
        return nullptr;
    QTest::qWait(100);
    return m_window.data();
}

bool tst_QScreenShot::startOverlay(QScreenShot *shot, const QString &prefix)
{
    // Default names lie in the temporary folder.
    if (!shot->start(nullptr, prefix.isEmpty() ? m_dir->path() + QLatin1Char('/') : prefix))
        return false;
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // The first paint moves the overlay from outside onto the desktop.
    return QTest::qWaitFor([&] { return shot->geometry() == desktop; }, 30000);
}

void tst_QScreenShot::clickOnWindowSnapsAndReturnFinishes()
{
    const QRect where(200, 150, 300, 200);
    QVERIFY(paintedWindow(where, QColor(200, 30, 40)));
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    click(&shot, QPoint(300, 250));
    QCOMPARE(shot.state(), 1);
    QCOMPARE(shot.selection(), where);
    QSignalSpy closed(&shot, &QScreenShot::closed);
    QTest::keyClick(&shot, Qt::Key_Return);
    QCOMPARE(shot.outcome(), QScreenShot::Finished);
    const QImage image = shot.image();
    QCOMPARE(image.size(), where.size());
    // The pixels are what the window painted.
    QCOMPARE(image.pixelColor(0, 0), QColor(200, 30, 40));
    QCOMPARE(image.pixelColor(299, 199), QColor(200, 30, 40));
    QCOMPARE(image.pixelColor(150, 100), QColor(200, 30, 40));
}

void tst_QScreenShot::clickOnDesktopTakesTheScreen()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    click(&shot, QPoint(1000, 900));
    QCOMPARE(shot.selection(), QGuiApplication::primaryScreen()->geometry());
    // The keypad's Enter finishes nothing.
    QTest::keyClick(&shot, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(shot.image().isNull());
    shot.close();
}

void tst_QScreenShot::rubberBandAndHandleDrag()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    // Return while choosing does nothing.
    QTest::keyClick(&shot, Qt::Key_Return);
    QVERIFY(shot.isVisible());
    drag(&shot, QPoint(10, 10), QPoint(9, 40));
    QCOMPARE(shot.state(), 0); // one column short: not valid
    drag(&shot, QPoint(100, 100), QPoint(50, 300));
    QCOMPARE(shot.state(), 1);
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(100, 300)));
    // The bottom-right handle beyond the overlay stops at its last pixel.
    drag(&shot, QPoint(100, 300), QPoint(5000, 5000));
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(1279, 1023)));
    // A move beyond the right edge keeps the size on the picture.
    drag(&shot, QPoint(600, 600), QPoint(1200, 600));
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(1279, 1023)));
    drag(&shot, QPoint(600, 600), QPoint(500, 500));
    QCOMPARE(shot.selection(), QRect(QPoint(0, 0), QPoint(1229, 923)));
    drag(&shot, QPoint(600, 600), QPoint(900, 900));
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(1279, 1023)));
    // A press outside the selection starts nothing.
    drag(&shot, QPoint(10, 10), QPoint(30, 30));
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(1279, 1023)));
    auto *bar = shot.findChild<QSSToolBar *>();
    QVERIFY(bar && bar->isVisible());
    auto *magnifier = shot.findChild<QMousePixel *>();
    QVERIFY(magnifier && !magnifier->isVisible());
    QCOMPARE(magnifier->posText(), QStringLiteral("5000,5000")); // the pointer, not the selection
    shot.finish();
    QCOMPARE(shot.image().size(), QSize(1230, 924));
    QVERIFY(shot.image().pixelColor(1229, 923).alpha() == 255);
}

void tst_QScreenShot::escapeCancels()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    drag(&shot, QPoint(100, 100), QPoint(200, 200));
    QSignalSpy closed(&shot, &QScreenShot::closed);
    QTest::keyClick(&shot, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(shot.image().isNull());
    QCOMPARE(shot.outcome(), QScreenShot::Cancelled);
}

void tst_QScreenShot::saveWritesTheFileAndTellsTheCaller()
{
    QVERIFY(paintedWindow(QRect(200, 150, 300, 200), QColor(20, 160, 60)));
    const QString prefix = m_dir->path() + QLatin1Char('/');
    const QString name = m_dir->filePath(QStringLiteral("shot.png"));
    saveAnswer = name;
    whenOverlayOpen([](QScreenShot *shot) {
        click(shot, QPoint(300, 250));
        QTest::keyClick(shot, Qt::Key_S, Qt::ControlModifier);
    });
    QScreenShot::Outcome outcome = QScreenShot::Finished;
    QString saved;
    const QImage image = QScreenShot::takeScreenShot(nullptr, prefix, 0, &outcome, &saved);
    QVERIFY(image.isNull());
    QCOMPARE(outcome, QScreenShot::Saved);
    QCOMPARE(saved, name);
    // The name offered: the prefix, a time stamp of 14 digits, ".png".
    QVERIFY2(QRegularExpression(QStringLiteral("^%1\\d{14}\\.png$").arg(QRegularExpression::escape(prefix)))
                 .match(saveOffered).hasMatch(),
             qPrintable(saveOffered));
    QImage written(name);
    QCOMPARE(written.size(), QSize(300, 200));
    QCOMPARE(written.pixelColor(10, 10), QColor(20, 160, 60));

    // A dialog cancelled: nothing saved, the same answer as Exit.
    saveAnswer.clear();
    whenOverlayOpen([](QScreenShot *shot) { shot->save(); });
    QScreenShot::takeScreenShot(nullptr, prefix, 0, &outcome, &saved);
    QCOMPARE(outcome, QScreenShot::Cancelled);
    QVERIFY(saved.isEmpty());
    QCOMPARE(saveAsked, 2);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{ QStringLiteral("shot.png") });
}

// A name in a folder that does not exist: the save fails and says so, and
// nothing is written anywhere.
void tst_QScreenShot::failedSaveIsReported()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    saveAnswer = m_dir->filePath(QStringLiteral("missing/sub/shot.png"));
    shot.save();
    QCOMPARE(saveAsked, 1);
    QCOMPARE(shot.outcome(), QScreenShot::SaveFailed);
    QVERIFY(shot.image().isNull());
    QVERIFY(shot.savedPath().isEmpty());
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

void tst_QScreenShot::secondStartRefused()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    QVERIFY(!shot.start(nullptr, QString()));
    shot.close();
}

void tst_QScreenShot::toolBarDoubleClickDoesNotFinish()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    drag(&shot, QPoint(100, 100), QPoint(400, 300));
    auto *bar = shot.findChild<QSSToolBar *>();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->geometry().topRight(), QPoint(399, 305));
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QVERIFY(shot.image().isNull());
    QAction *finish = bar->findChild<QAction *>(QStringLiteral("finish"));
    QVERIFY(finish);
    finish->trigger();
    QCOMPARE(shot.image().size(), QSize(301, 201));
}

// The pointer's events as the user gives them: to the board that covers the
// overlay, which passes them on.
static QWidget *overlaySurface(QScreenShot *shot)
{
    auto *board = shot->findChild<QWhiteBoard *>();
    return board ? board->viewport() : nullptr;
}

// The first click of a double click on a window selects it, the double
// click captures it.
void tst_QScreenShot::doubleClickCapturesWindow()
{
    const QRect where(240, 160, 320, 180);
    QVERIFY(paintedWindow(where, QColor(40, 90, 200)));
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    QWidget *surface = overlaySurface(&shot);
    QVERIFY(surface);
    const QPoint p(400, 250);
    click(surface, p);
    QCOMPARE(shot.state(), 1);
    QCOMPARE(shot.selection(), where);
    QSignalSpy closed(&shot, &QScreenShot::closed);
    send(surface, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    send(surface, QEvent::MouseButtonRelease, p, Qt::NoButton);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(shot.outcome(), QScreenShot::Finished);
    const QImage image = shot.image();
    QCOMPARE(image.size(), where.size());
    QCOMPARE(image.pixelColor(0, 0), QColor(40, 90, 200));
    QCOMPARE(image.pixelColor(319, 179), QColor(40, 90, 200));
}

void tst_QScreenShot::magnifierShowsPointerPixels_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QPoint>("white");   // a pixel of the 110 x 90 picture left white
    QTest::newRow("inside") << QPoint(105, 105) << "RGB(200,50,60)" << QPoint(-1, -1);
    // Near the corner the copy is clipped and keeps the pointer's pixel in
    // the middle: the columns and rows beyond the desktop stay white.
    QTest::newRow("top-left corner") << QPoint(3, 2) << "RGB(0,255,0)" << QPoint(39, 34);
}

// The magnifier enlarges the 22 x 18 pixels about the pointer five times,
// the pointer's pixel in the middle, and names its colour and position.
void tst_QScreenShot::magnifierShowsPointerPixels()
{
    QFETCH(QPoint, pointer);
    QFETCH(QString, colour);
    QFETCH(QPoint, white);
    QScreenShotDesktop desktop;
    desktop.virtualGeometry = QGuiApplication::primaryScreen()->virtualGeometry();
    desktop.screens.append(desktop.virtualGeometry);
    QImage picture(desktop.virtualGeometry.size(), QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    QPainter(&picture).fillRect(QRect(100, 100, 10, 10), QColor(200, 50, 60));
    picture.setPixelColor(3, 2, QColor(0, 255, 0));
    desktop.picture = QPixmap::fromImage(picture);
    QScreenShot::setDesktopForTest(&desktop);

    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    auto *magnifier = shot.findChild<QMousePixel *>();
    QVERIFY(magnifier && !magnifier->isVisible());
    send(overlaySurface(&shot), QEvent::MouseMove, pointer, Qt::NoButton);
    QVERIFY(magnifier->isVisible());
    QCOMPARE(magnifier->posText(), QStringLiteral("%1,%2").arg(pointer.x()).arg(pointer.y()));
    QCOMPARE(magnifier->colorText(), colour);
    const QImage shown = magnifier->picture().toImage();
    QCOMPARE(shown.size(), QSize(110, 90));
    // The pointer's pixel is the 5 x 5 block at column 11, row 9.
    const QColor at = picture.pixelColor(pointer);
    for (const QPoint &q : { QPoint(55, 45), QPoint(59, 49) })
        QCOMPARE(shown.pixelColor(q), at);
    QCOMPARE(shown.pixelColor(60, 45), picture.pixelColor(pointer + QPoint(1, 0)));
    if (white.x() >= 0) {
        QCOMPARE(shown.pixelColor(white), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(white + QPoint(1, 1)), picture.pixelColor(0, 0));
    }
    // Placed beside the pointer, not under it.
    QVERIFY(!magnifier->geometry().contains(pointer));
    shot.close();
}

// The overlay is its board's draw delegate: the board shows the frozen
// desktop and the dimming, and a change of selection repaints only the
// frames' areas, not the whole desktop.
void tst_QScreenShot::overlayPaintsThroughItsBoard()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    auto *board = shot.findChild<QWhiteBoard *>();
    QVERIFY(board);
    QCOMPARE(board->geometry(), shot.rect());
    QCOMPARE(board->cacheMode(), QGraphicsView::CacheBackground);
    QWidget *surface = board->viewport();
    drag(surface, QPoint(100, 100), QPoint(300, 200));
    QCOMPARE(shot.state(), 1);
    QTest::qWait(50);

    PaintSpy spy(surface);
    // The bottom-right handle dragged by 40 x 30 pixels.
    drag(surface, QPoint(300, 200), QPoint(340, 230));
    QCOMPARE(shot.selection(), QRect(QPoint(100, 100), QPoint(340, 230)));
    QTRY_VERIFY(!spy.region.isEmpty());
    // The frames' areas, and where the magnifier and the tool bar came
    // and went beside them; never the rest of the desktop.
    const QSize size = shot.size();
    for (const QPoint &far : { QPoint(5, 5), QPoint(700, 100), QPoint(100, 600),
                               QPoint(size.width() - 5, size.height() - 5) })
        QVERIFY2(!spy.region.contains(far), qPrintable(QStringLiteral("%1,%2").arg(far.x()).arg(far.y())));
    QVERIFY(spy.region.contains(QPoint(320, 215)));
    spy.stop();

    // What it shows: the dimmed desktop outside the selection, and the
    // desktop itself inside.
    const QImage shown = surface->grab().toImage();
    const QImage desktop = shot.takeImage();
    QCOMPARE(shown.pixelColor(200, 150), desktop.pixelColor(100, 50));
    shot.close();
}

QTEST_MAIN(tst_QScreenShot)
#include "tst_qscreenshot.moc"
