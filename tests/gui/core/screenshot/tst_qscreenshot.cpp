// The capture overlay under Xvfb (no window manager) over the test's own
// windows at known places: snapping, rubber band, handle drags, keys, and the
// Finish, Save and Exit answers.
#include "core/screenshot/qscreenshot.h"
#include "core/screenshot/qsstoolbar.h"

#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

// Drives the overlay with synthetic mouse and key events and checks its state, selection, image
// and outcome. Most tests open it with startOverlay, which returns once the overlay covers the
// desktop, and then act on it directly. takeScreenShot and the save dialog block their caller
// instead, so whenOverlayOpen and answerSaveDialog must be called beforehand: they leave a polling
// timer that acts from inside the nested event loop. The window under the overlay is held in
// m_window and destroyed after each test.
class tst_QScreenShot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void clickOnWindowSnapsAndReturnFinishes();
    void clickOnDesktopTakesTheScreen();
    void rubberBandAndHandleDrag();
    void escapeCancels();
    void saveWritesTheFileAndTellsTheCaller();
    void failedSaveIsReported();
    void secondStartRefused();
    void toolBarDoubleClickDoesNotFinish();

private:
    QWidget *paintedWindow(const QRect &geometry, const QColor &colour);
    bool startOverlay(QScreenShot *shot, const QString &prefix = QString());
    QScopedPointer<QWidget> m_window;
};

namespace {

// Delivers the event straight to w, bypassing the X server's pointer, so p may lie far outside the
// widget. buttons is the state after the event, as Qt defines it: LeftButton for a press, NoButton
// for the release that ends it.
void send(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The move without a button comes first, as with a real pointer, so the overlay has seen the
// position before the press arrives.
void click(QWidget *w, const QPoint &p)
{
    send(w, QEvent::MouseMove, p, Qt::NoButton);
    send(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// Passes through the midpoint with the button held, so the overlay handles two moves per drag:
// from (100, 100) to (50, 300) it sees (75, 200) on the way.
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
    // The timer has no parent and outlives this function; it deletes itself once it has found the
    // overlay.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        // Until the overlay arrives, this point shows another window or none, the cast yields null
        // and the timer tries again.
        auto *shot = qobject_cast<QScreenShot *>(QApplication::topLevelAt(300, 250));
        if (!shot || shot->geometry() != QGuiApplication::primaryScreen()->virtualGeometry())
            return;
        // Stopped before step runs, because step may open a dialog with its own event loop, where
        // a running timer would fire again and repeat the step.
        timer->stop();
        // A plain delete would destroy the timer inside its own timeout, together with the lambda
        // that still holds step.
        timer->deleteLater();
        step(shot);
    });
    timer->start(20);
}

// Answers the next save dialog with name (empty: cancels it).
void answerSaveDialog(const QString &name)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name] {
        // Null while no dialog is open, so this can be armed well before the save that opens one.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(name);
        // QFileDialog::accept is protected, so it is called by name through the meta object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start(20);
}

} // namespace

void tst_QScreenShot::initTestCase()
{
    // The tests need windows on a real X screen. Under another platform plugin this stops the run
    // here instead of letting each test fail in its own way.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// Without this a window left from one test could be snapped to in the next, for example where a
// click on the bare desktop is expected to take the screen.
void tst_QScreenShot::cleanup() { m_window.reset(); }

// Shows a plain window of one colour and returns it, or null if it is not exposed in time.
// m_window keeps ownership, and a second call destroys the earlier window.
QWidget *tst_QScreenShot::paintedWindow(const QRect &geometry, const QColor &colour)
{
    // Without a frame the window's geometry is its whole area on screen, which the snapped
    // selection is compared with.
    m_window.reset(new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint));
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
    m_window->setGeometry(geometry);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.data()))
        return nullptr;
    // Exposed does not yet mean painted; the pause lets the colour reach the screen before the
    // overlay captures it.
    QTest::qWait(100);
    return m_window.data();
}

// Returns false when start refuses or when the overlay has not reached the desktop within 5 s.
// Callers must check this, since clicks sent earlier would use coordinates of an overlay still off
// screen.
bool tst_QScreenShot::startOverlay(QScreenShot *shot, const QString &prefix)
{
    if (!shot->start(nullptr, prefix))
        return false;
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // The first paint moves the overlay from outside onto the desktop.
    return QTest::qWaitFor([&] { return shot->geometry() == desktop; }, 5000);
}

void tst_QScreenShot::clickOnWindowSnapsAndReturnFinishes()
{
    const QRect where(200, 150, 300, 200);
    QVERIFY(paintedWindow(where, QColor(200, 30, 40)));
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    click(&shot, QPoint(300, 250));
    // State 1 means that a valid selection stands; rubberBandAndHandleDrag shows 0 while there is
    // none.
    QCOMPARE(shot.state(), 1);
    QCOMPARE(shot.selection(), where);
    QSignalSpy closed(&shot, &QScreenShot::closed);
    QTest::keyClick(&shot, Qt::Key_Return);
    QCOMPARE(shot.outcome(), QScreenShot::Finished);
    const QImage image = shot.image();
    QCOMPARE(image.size(), where.size());
    // The pixels are what the window painted.
    QCOMPARE(image.pixelColor(0, 0), QColor(200, 30, 40));
    // The last pixel of a 300 x 200 image. With the first pixel above, it catches a capture that
    // is shifted or cut by a single pixel.
    QCOMPARE(image.pixelColor(299, 199), QColor(200, 30, 40));
    QCOMPARE(image.pixelColor(150, 100), QColor(200, 30, 40));
}

void tst_QScreenShot::clickOnDesktopTakesTheScreen()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    // No test window is open, so the click finds just the screen to snap to.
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
    // From column 10 to column 9 the inclusive width is 9 - 10 + 1 = 0, so no selection comes
    // about.
    drag(&shot, QPoint(10, 10), QPoint(9, 40));
    QCOMPARE(shot.state(), 0); // one column short: not valid
    drag(&shot, QPoint(100, 100), QPoint(50, 300));
    QCOMPARE(shot.state(), 1);
    // The drag went to the left, so the corners are swapped: columns 50 to 100, rows 100 to 300,
    // both ends included.
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(100, 300)));
    // The bottom-right handle beyond the overlay stops at its last pixel.
    drag(&shot, QPoint(100, 300), QPoint(5000, 5000));
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(1279, 1023)));
    // A move beyond the right edge keeps the size on the picture.
    drag(&shot, QPoint(600, 600), QPoint(1200, 600));
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(1279, 1023)));
    drag(&shot, QPoint(600, 600), QPoint(500, 500));
    // Moving by (-100, -100) would put the left edge at -50. It stops at 0 and the size of 1230 x
    // 924 stays, which gives the corner (1229, 923).
    QCOMPARE(shot.selection(), QRect(QPoint(0, 0), QPoint(1229, 923)));
    drag(&shot, QPoint(600, 600), QPoint(900, 900));
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(1279, 1023)));
    // A press outside the selection starts nothing.
    drag(&shot, QPoint(10, 10), QPoint(30, 30));
    QCOMPARE(shot.selection(), QRect(QPoint(50, 100), QPoint(1279, 1023)));
    auto *bar = shot.findChild<QSSToolBar *>();
    QVERIFY(bar && bar->isVisible());
    // The magnifier is hidden once a selection stands. Its text still comes from the handle drag;
    // the later drags, which move the selection or start outside it, leave it alone.
    auto *magnifier = shot.findChild<QMousePixel *>();
    QVERIFY(magnifier && !magnifier->isVisible());
    QCOMPARE(magnifier->posText(), QStringLiteral("5000,5000")); // the pointer, not the selection
    shot.finish();
    // 1279 - 50 + 1 = 1230 columns and 1023 - 100 + 1 = 924 rows.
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
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("shot.png"));
    whenOverlayOpen([](QScreenShot *shot) {
        click(shot, QPoint(300, 250));
        QTest::keyClick(shot, Qt::Key_S, Qt::ControlModifier);
    });
    answerSaveDialog(name);
    // Starts as a value other than the expected one, so a call that leaves outcome untouched fails
    // the test.
    QScreenShot::Outcome outcome = QScreenShot::Finished;
    QString saved;
    const QImage image = QScreenShot::takeScreenShot(nullptr, dir.path() + QLatin1Char('/'), 0, &outcome, &saved);
    // After a save the picture is in the file and the caller gets a null image, so outcome has to
    // be read to tell this from a cancel.
    QVERIFY(image.isNull());
    QCOMPARE(outcome, QScreenShot::Saved);
    QCOMPARE(saved, name);
    QImage written(name);
    QCOMPARE(written.size(), QSize(300, 200));
    QCOMPARE(written.pixelColor(10, 10), QColor(20, 160, 60));

    // A dialog cancelled: nothing saved, the same answer as Exit.
    whenOverlayOpen([](QScreenShot *shot) { shot->save(); });
    answerSaveDialog(QString());
    // saved still holds the first run's name, so the check for empty below proves that the call
    // clears it.
    QScreenShot::takeScreenShot(nullptr, QString(), 0, &outcome, &saved);
    QCOMPARE(outcome, QScreenShot::Cancelled);
    QVERIFY(saved.isEmpty());
}

void tst_QScreenShot::failedSaveIsReported()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    // The folder does not exist, so the file cannot be written. The answer is armed before save(),
    // which waits for its dialog.
    answerSaveDialog(QStringLiteral("/nonexistent-folder/sub/shot.png"));
    shot.save();
    QCOMPARE(shot.outcome(), QScreenShot::SaveFailed);
    QVERIFY(shot.image().isNull());
}

void tst_QScreenShot::secondStartRefused()
{
    QScreenShot shot;
    QVERIFY(startOverlay(&shot));
    // The overlay is already open, so start must return false and leave the running capture to its
    // owner.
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
    // The bar ends one column before the selection's right edge, 400, and begins 5 rows below its
    // bottom edge, 300.
    QCOMPARE(bar->geometry().topRight(), QPoint(399, 305));
    // Qt passes a mouse event that a child ignores on to its parent, here the overlay. A
    // double-click on the bar must still not end the capture.
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QVERIFY(shot.image().isNull());
    QAction *finish = bar->findChild<QAction *>(QStringLiteral("finish"));
    QVERIFY(finish);
    finish->trigger();
    // Both ends count: 400 - 100 + 1 = 301 and 300 - 100 + 1 = 201.
    QCOMPARE(shot.image().size(), QSize(301, 201));
}

QTEST_MAIN(tst_QScreenShot)
#include "tst_qscreenshot.moc"
