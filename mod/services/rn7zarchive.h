#ifndef RN7ZARCHIVE_H
#define RN7ZARCHIVE_H

#include <rctq7zarchive.h>
#include <wexaobject.h>

#include <QtCore/QAtomicPointer>
#include <QtCore/QElapsedTimer>

class EventDispatcher;
class RNFileManager;

// One extraction of the file manager: an archive extracted into a folder
// on the file manager's worker thread, its progress and end sent to the
// scripts as "extract_events".
//
// Thread: created on the script thread, where its archive is opened; then
// moved to the file manager's worker thread, which runs the item loop, sends
// the events and deletes the finished task. A task that never reaches the
// worker (its archive does not open, the system refuses the worker thread)
// sends its event and is deleted on the script thread. A task that the file
// manager let go of (link cleared) sends nothing more and is deleted by the
// file manager.
class RN7zArchive : public RCTQ7zArchive, public WEXAObject
{
    Q_OBJECT
public:
    RN7zArchive(RNFileManager *manager, int taskId, const QString &path);
    ~RN7zArchive() override;

    int taskId() const { return m_taskId; }
    // Clears the file manager link; thread-safe.
    void detach() { m_manager.storeRelease(nullptr); }
    // The "error" event of an archive that does not open.
    void sendOpenError();
    // The "finished" event of an extraction that failed: result false,
    // errorString reason.
    void sendFailure(const QString &reason);

private Q_SLOTS:
    void onExtractProgress(int extracted, int total);
    void onExtractFinished(bool result);

private:
    // Sends the count held back, if any.
    void sendProgress();

    QAtomicPointer<RNFileManager> m_manager;
    EventDispatcher *m_dispatcher = nullptr;
    const int m_taskId;
    const QString m_taskKey;
    bool m_closing = false;
    // The item loop's counts, coalesced on the worker thread: the first at
    // once, then one per interval (a small file takes a few microseconds,
    // an event costs the script far more), the whole count at once, and
    // the last one held back before "finished".
    QElapsedTimer m_sinceProgress;
    int m_extracted = -1; // held back; -1: none
    int m_total = 0;
};

#endif // RN7ZARCHIVE_H
