#include "wexahostend.h"
#include "wexahostgrab.h"
#include "wexahostwatchdog.h"

#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdio>

WEXAHostEnd::WEXAHostEnd(const QString &grabDir, QObject *parent)
    : QObject(parent)
    , m_grabDir(grabDir)
{
}

void WEXAHostEnd::request(int code)
{
    if (m_requested)
        return;
    m_requested = true;
    m_code = code;
    if (m_grabDir.isEmpty()) {
        end();
        return;
    }
    // Queued twice: after the events posted before the request (the script's
    // last calls), then after those their delivery posted. A call that opens
    // a loop (a message box, a menu) delivers the rest inside it, and the end
    // comes from there, that popup shown. Posted to this object: the steps
    // go with it.
    afterTwoTurns(&WEXAHostEnd::waitForDrawings);
}

void WEXAHostEnd::afterTwoTurns(void (WEXAHostEnd::*f)())
{
    QMetaObject::invokeMethod(this, [this, f] {
        QMetaObject::invokeMethod(this, [this, f] { (this->*f)(); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

// A page still rendering would be missing from the pictures: the loops run
// on, polled, until no drawing is in flight (or the bound has passed, or the
// forced end comes near, said on standard error), and its answer, posted by
// then, is delivered in two more turns. Polled, the wait also sees a signal
// that brings the forced end nearer.
void WEXAHostEnd::waitForDrawings()
{
    if (m_ended)
        return;
    const int inFlight = wexa_drawings_in_flight();
    if (inFlight > 0) {
        if (!m_drawingWait.isValid())
            m_drawingWait.start();
        if (!m_drawingWait.hasExpired(DrawingWait) && !nearForcedEnd()) {
            QTimer::singleShot(10, this, &WEXAHostEnd::waitForDrawings);
            return;
        }
        fprintf(stderr, "wexa-host: %d drawing(s) still in flight after %.1f s; grabbing the windows as they are\n",
                inFlight, m_drawingWait.elapsed() / 1000.0);
        fflush(stderr);
    }
    if (m_drawingWait.isValid() && inFlight == 0)
        afterTwoTurns(&WEXAHostEnd::end);
    else
        end();
}

bool WEXAHostEnd::nearForcedEnd() const
{
    if (!m_watchdog)
        return false;
    const QDeadlineTimer forced = m_watchdog->forcedEnd();
    return !forced.isForever() && forced.remainingTime() < GrabRoom;
}

void WEXAHostEnd::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (!m_grabDir.isEmpty())
        WEXAHostGrab::grabWindows(m_grabDir);
    QCoreApplication::exit(m_code);
}
