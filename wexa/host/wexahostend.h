#ifndef WEXAHOSTEND_H
#define WEXAHOSTEND_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QString>

class WEXAHostWatchdog;

// Ends the run's event loops, once: for wexa.exit(), a signal or the
// time-out, whatever loops run then.
//
// The end is not lost, whenever it comes. Asked for while no loop runs (the
// start-up, where the GUI thread only processes events while it waits for
// the script thread), it is kept: main() asks hasEnded() and does not enter
// its loop then. QCoreApplication::exit() ends every loop running on the
// thread, nested ones too, and one opened after it (a message box or a menu
// shown by a call that was still queued) returns at once: that holds until
// the application's loop has returned, and main() does not enter it once
// the run has ended.
//
// --grab takes its pictures first, while the windows, message boxes and
// menus are still shown (a modal box or a menu closes with its loop). The
// pictures wait for two turns of whatever loop runs, so that the calls the
// script made before its end (those held behind a box's call too) and what
// they ask for (layouts, a menu's own loop) come first. Were those events
// delivered from here instead, a call opening a loop of its own would hold
// the end below that loop for good. Work a window shows once it is done (a
// document loaded or a page rendered on a worker thread,
// wexa_drawings_in_flight()) is waited for too, up to DrawingWait, the
// loops running meanwhile; then two more turns deliver its answers. The wait
// ends GrabRoom before the watchdog would end the host itself (the time-out's
// or a signal's grace), so that the pictures and the orderly end come first
// and a run that is no failure keeps its code.
//
// GUI thread.
class WEXAHostEnd : public QObject
{
public:
    // How long --grab waits for the drawings in flight.
    static constexpr int DrawingWait = 20000; // ms
    // What the wait leaves of the time before the host's forced end, for
    // the pictures and the orderly end after them.
    static constexpr int GrabRoom = 3000; // ms

    // grabDir: the folder of --grab; empty for none.
    explicit WEXAHostEnd(const QString &grabDir, QObject *parent = nullptr);
    // The watchdog whose forced end bounds the wait for drawings; it
    // outlives the run's loops.
    void setWatchdog(const WEXAHostWatchdog *watchdog) { m_watchdog = watchdog; }

    // Ends the run with code; the first request holds, later ones do nothing.
    void request(int code);
    bool isRequested() const { return m_requested; }
    // Whether the loops were told to end; code() is then their exit code.
    bool hasEnded() const { return m_ended; }
    int code() const { return m_code; }

private:
    void end();
    // Queues f behind two turns of the loop.
    void afterTwoTurns(void (WEXAHostEnd::*f)());
    void waitForDrawings();
    // Whether the forced end is less than GrabRoom away.
    bool nearForcedEnd() const;

    QString m_grabDir;
    const WEXAHostWatchdog *m_watchdog = nullptr;
    QElapsedTimer m_drawingWait; // valid once the wait for drawings began
    int m_code = 0;
    bool m_requested = false;
    bool m_ended = false;
};

#endif // WEXAHOSTEND_H
