#ifndef RNPROCESS_H
#define RNPROCESS_H

#include "vomodglobal.h"

#include <wexaobject.h>

#include <QtCore/QProcess>

// One tracked child of RNProcessManager. It reports its start, errors and
// end by signals, which the manager turns into script events (while
// listeners exist), and asks by signal to be removed when it has failed or
// ended. It reads and drops whatever the child writes, so that the child
// never blocks on a full pipe. Deleting it kills a running child without
// further signals. Its program leads a process group of its own, whose id
// is the program's process id: what the program starts stays in the group,
// where the end of the run finds it (RNProcessGroups).
//
// Lives on the GUI thread, a child of its manager.
class RNProcess : public QProcess, public WEXAObject
{
    Q_OBJECT
public:
    RNProcess(int procId, QObject *parent);
    ~RNProcess() override;

    int id() const { return procId; }
    // No more events nor removal requests: the run is ending, and the
    // manager deletes the process itself.
    void silence() { connectSignals(false); }

Q_SIGNALS:
    // A module event for the scripts: "procStarted", "procError" or
    // "procFinished" with its body.
    void processEvent(const QString &name, const QVariantMap &body);
    // The child failed or ended; the process may go.
    void done(int procId, RNProcess *process);

protected:
    // In the child, between fork and exec.
    void setupChildProcess() override;

private Q_SLOTS:
    void onStarted();
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onReadyReadStandardOutput();
    void onReadyReadStandardError();

private:
    void connectSignals(bool on);

    int procId;
};

#endif // RNPROCESS_H
