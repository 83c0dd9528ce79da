/*
 * Adapts QProcess signals to the module's events: private slots turn each one into processEvent
 * with a body keyed by procId, and the two ending slots then emit done. One switch,
 * connectSignals, makes or cuts these links for construction, silencing and destruction.
 */
#include "services/rnprocess.h"
#include "services/rnprocessgroups.h"

#include <wexadescendants.h>

namespace {

QVariantMap procBody(int procId)
{
    return QVariantMap{{QStringLiteral("procId"), procId}};
}

} // namespace

RNProcess::RNProcess(int procId, QObject *parent)
    : QProcess(parent)
    , WEXAObject("RNProcess")
    , procId(procId)
{
    // Connected before start() can be called, so a start that fails at once is still reported.
    connectSignals(true);
}

RNProcess::~RNProcess()
{
    // A child deleted while it runs is killed here and raises no event.
    connectSignals(false);
    if (state() != QProcess::NotRunning) {
        kill();
        // Waits without limit: the program must be reaped before QObject emits destroyed, on which
        // the manager releases the pid.
        waitForFinished(-1);
    }
}

// In the child before exec: the signal state a new program expects (the
// application blocks and ignores signals a program must not inherit).
void RNProcess::setupChildProcess()
{
    WEXADescendants::prepareExec();
    RNProcessGroups::enterOwnGroup();
}

void RNProcess::connectSignals(bool on)
{
    if (!on) {
        // Cuts only this object's links to itself; the manager's stay connected but receive
        // nothing more.
        disconnect(this, nullptr, this, nullptr);
        return;
    }
    connect(this, &QProcess::errorOccurred, this, &RNProcess::onErrorOccurred);
    connect(this, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &RNProcess::onFinished);
    connect(this, &QProcess::readyReadStandardError, this, &RNProcess::onReadyReadStandardError);
    connect(this, &QProcess::readyReadStandardOutput, this, &RNProcess::onReadyReadStandardOutput);
    connect(this, &QProcess::started, this, &RNProcess::onStarted);
}

void RNProcess::onStarted()
{
    Q_EMIT processEvent(QStringLiteral("procStarted"), procBody(procId));
}

void RNProcess::onErrorOccurred(QProcess::ProcessError error)
{
    QVariantMap body = procBody(procId);
    body.insert(QStringLiteral("error"), int(error));
    Q_EMIT processEvent(QStringLiteral("procError"), body);
    // A failed start (error 0) brings no finished signal, so removal must be requested here too.
    Q_EMIT done(procId, this);
}

void RNProcess::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    QVariantMap body = procBody(procId);
    body.insert(QStringLiteral("exitCode"), exitCode);
    body.insert(QStringLiteral("exitStatus"), int(exitStatus));
    Q_EMIT processEvent(QStringLiteral("procFinished"), body);
    Q_EMIT done(procId, this);
}

void RNProcess::onReadyReadStandardOutput()
{
    // Unread output would otherwise pile up in QProcess's buffer.
    readAllStandardOutput();
}

void RNProcess::onReadyReadStandardError()
{
    readAllStandardError();
}
