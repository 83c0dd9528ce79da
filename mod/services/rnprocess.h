#ifndef RNPROCESS_H
#define RNPROCESS_H

#include "vomodglobal.h"

#include <wexaobject.h>

#include <QtCore/QProcess>

class RNProcessManager;

// One tracked child of RNProcessManager. It reports its start, errors and
// end to the scripts (while listeners exist), asks the manager to remove it
// when it has failed or ended, and reads and drops whatever the child writes,
// so that the child never blocks on a full pipe. Deleting it kills a running
// child without further events.
//
// Lives on the GUI thread, a child of its manager, which outlives it.
class VOMOD_EXPORT RNProcess : public QProcess, public WEXAObject
{
    Q_OBJECT
public:
    RNProcess(int procId, RNProcessManager *manager, QObject *parent);
    ~RNProcess() override;

private Q_SLOTS:
    void onStarted();
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onReadyReadStandardOutput();
    void onReadyReadStandardError();

private:
    void connectSignals(bool on);

    int procId;
    RNProcessManager *manager;
};

#endif // RNPROCESS_H
