#include "rnprocess.h"
#include "rnprocessmanager.h"

namespace {

QVariantMap procBody(int procId)
{
    return QVariantMap{{QStringLiteral("procId"), procId}};
}

} // namespace

RNProcess::RNProcess(int procId, RNProcessManager *manager, QObject *parent)
    : QProcess(parent)
    , WEXAObject("RNProcess")
    , procId(procId)
    , manager(manager)
{
    connectSignals(true);
}

RNProcess::~RNProcess()
{
    // A child deleted while it runs is killed here and raises no event.
    connectSignals(false);
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(-1);
    }
}

void RNProcess::connectSignals(bool on)
{
    if (!on) {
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
    if (manager->listenerCount() > 0)
        manager->sendEventWithName(QStringLiteral("procStarted"), procBody(procId));
}

void RNProcess::onErrorOccurred(QProcess::ProcessError error)
{
    if (manager->listenerCount() > 0) {
        QVariantMap body = procBody(procId);
        body.insert(QStringLiteral("error"), int(error));
        manager->sendEventWithName(QStringLiteral("procError"), body);
    }
    manager->removeProcess(procId, this);
}

void RNProcess::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (manager->listenerCount() > 0) {
        QVariantMap body = procBody(procId);
        body.insert(QStringLiteral("exitCode"), exitCode);
        body.insert(QStringLiteral("exitStatus"), int(exitStatus));
        manager->sendEventWithName(QStringLiteral("procFinished"), body);
    }
    manager->removeProcess(procId, this);
}

void RNProcess::onReadyReadStandardOutput()
{
    readAllStandardOutput();
}

void RNProcess::onReadyReadStandardError()
{
    readAllStandardError();
}
