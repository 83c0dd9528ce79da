// The screen capture's pointer sweep over a frozen desktop of the primary
// screen's virtual size (scripts/bench-whiteboard.sh runs it on a private X
// server of 1920 x 1080): a selection's corner handle dragged in 200 moves,
// each move followed by the repaint it asks for. Two sides in turns, ROUNDS
// rounds (default 5), medians of wall and CPU time per move:
//  - board: the overlay as it is, painting through its private board (the
//    desktop a cached background layer, only the changed area repainted);
//  - whole: the reference, a window of the same size that repaints all of
//    itself on each change through the same two layer calls, as the overlay
//    did before it had a board.
// Both sides are fed the same events and must show the same pixels.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/screenshot/qscreenshot.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

QSize kDesktop;
const int kSteps = 200;

double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Repaints all of itself through the overlay's two layer calls.
class WholeRepaint : public QWidget
{
public:
    explicit WholeRepaint(QScreenShot *shot) : m_shot(shot)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(kDesktop);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_shot->drawBackground(&painter, QRectF(event->rect()));
        m_shot->drawForeground(&painter, QRectF(event->rect()));
    }

private:
    QScreenShot *m_shot;
};

void send(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

QPoint sweepPoint(int round, int i)
{
    // Back and forth across most of the desktop.
    const double t = double(i) / kSteps;
    const double u = round % 2 ? 1.0 - t : t;
    const QSize room = kDesktop - QSize(600, 460);
    return QPoint(500 + int(room.width() * u), 400 + int(room.height() * u));
}

struct Side
{
    QScreenShot *shot;
    QWidget *target;   // where the events go
    QWidget *repaint;  // what is told to repaint after each move (null: the overlay asks itself)
    std::vector<double> wall, cpu;
};

void sweep(Side &side, int round)
{
    QWidget *w = side.target;
    const QPoint from = side.shot->selection().bottomRight();
    send(w, QEvent::MouseMove, from, Qt::NoButton);
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    const double cpu0 = cpuMs();
    clock.start();
    for (int i = 1; i <= kSteps; ++i) {
        send(w, QEvent::MouseMove, sweepPoint(round, i), Qt::LeftButton);
        if (side.repaint)
            side.repaint->update();
        QCoreApplication::processEvents();
    }
    side.wall.push_back(clock.nsecsElapsed() / 1e6 / kSteps);
    side.cpu.push_back((cpuMs() - cpu0) / kSteps);
    send(w, QEvent::MouseButtonRelease, sweepPoint(round, kSteps), Qt::NoButton);
    QCoreApplication::processEvents();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kDesktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    const int rounds = qMax(1, qEnvironmentVariableIntValue("ROUNDS") > 0 ? qEnvironmentVariableIntValue("ROUNDS") : 5);

    QImage picture(kDesktop, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        QLinearGradient g(0, 0, kDesktop.width(), kDesktop.height());
        g.setColorAt(0, QColor(20, 60, 120));
        g.setColorAt(1, QColor(220, 180, 40));
        p.fillRect(picture.rect(), g);
        for (int i = 0; i < 40; ++i)
            p.fillRect(QRect(40 * i, 25 * i, 300, 200), QColor::fromHsv(i * 9, 160, 200));
    }
    QScreenShotDesktop desktop;
    desktop.virtualGeometry = QRect(QPoint(0, 0), kDesktop);
    desktop.screens.append(desktop.virtualGeometry);
    desktop.picture = QPixmap::fromImage(picture);
    QScreenShot::setDesktopForTest(&desktop);

    QScreenShot boardShot;
    QScreenShot wholeShot;
    if (!boardShot.start(nullptr, QString()) || !wholeShot.start(nullptr, QString())) {
        std::fprintf(stderr, "capture did not start\n");
        return 1;
    }
    // The reference's overlay only keeps the state; its window paints.
    wholeShot.hide();
    WholeRepaint whole(&wholeShot);
    whole.show();
    QElapsedTimer settle;
    settle.start();
    while (boardShot.geometry() != desktop.virtualGeometry && settle.elapsed() < 5000)
        QCoreApplication::processEvents();
    auto *board = boardShot.findChild<QWhiteBoard *>();
    if (!board || boardShot.geometry() != desktop.virtualGeometry) {
        std::fprintf(stderr, "overlay not in place\n");
        return 1;
    }
    // The same selection on both: a rubber band, then the sweeps drag its
    // bottom-right handle.
    for (QWidget *w : { static_cast<QWidget *>(board->viewport()), static_cast<QWidget *>(&wholeShot) }) {
        send(w, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton);
        send(w, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton);
        send(w, QEvent::MouseMove, QPoint(450, 350), Qt::LeftButton);
        send(w, QEvent::MouseButtonRelease, QPoint(500, 400), Qt::NoButton);
    }
    QCoreApplication::processEvents();

    Side sides[] = { { &boardShot, board->viewport(), nullptr, {}, {} },
                     { &wholeShot, &wholeShot, &whole, {}, {} } };
    for (int r = 0; r < rounds; ++r) {
        // Turns: the first side of a round alternates.
        sweep(sides[r % 2], r);
        sweep(sides[1 - r % 2], r);
    }

    const bool sameSelection = boardShot.selection() == wholeShot.selection();
    const QImage a = board->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage b = whole.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const bool samePixels = a == b;

    std::printf("screen capture pointer sweep, %dx%d desktop, %d moves per sweep, %d rounds (medians per move)\n",
                kDesktop.width(), kDesktop.height(), kSteps, rounds);
    std::printf("  %-36s wall %8.3f ms  cpu %8.3f ms\n", "board (cached desktop, changed area)",
                median(sides[0].wall), median(sides[0].cpu));
    std::printf("  %-36s wall %8.3f ms  cpu %8.3f ms\n", "whole (reference: full repaint)",
                median(sides[1].wall), median(sides[1].cpu));
    std::printf("  same selection: %s, same pixels: %s\n", sameSelection ? "yes" : "NO", samePixels ? "yes" : "NO");
    return sameSelection && samePixels ? 0 : 1;
}
