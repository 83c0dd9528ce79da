#include "services/rn7zarchive.h"
#include "services/rnfilemanager.h"
#include "common/rnmodulecommon.h"

#include <wexabridge.h>

RN7zArchive::RN7zArchive(RNFileManager *manager, int taskId, const QString &path)
    : RCTQ7zArchive(path)
    , WEXAObject("RN7zArchive")
    , m_manager(manager)
    , m_taskId(taskId)
    , m_taskKey(rnCoalesceKey(taskId))
{
    if (manager && manager->bridge())
        m_dispatcher = manager->bridge()->eventDispatcher();
    connect(this, &RCTQ7zArchive::extractProgress, this, &RN7zArchive::onExtractProgress);
    connect(this, &RCTQ7zArchive::extractFinished, this, &RN7zArchive::onExtractFinished);
}

RN7zArchive::~RN7zArchive()
{
    m_closing = true;
    if (RNFileManager *manager = m_manager.loadAcquire())
        manager->eraseArchive(m_taskId, this);
}

void RN7zArchive::sendOpenError()
{
    QVariantMap body = rnEventBody("error", RNOwnerKey::TaskId, m_taskId);
    body.insert(QStringLiteral("error"), -1);
    body.insert(QStringLiteral("errorString"), lastError());
    rnSendDeviceEvent(m_dispatcher, RNChannel::Extract, body);
}

void RN7zArchive::sendFailure(const QString &reason)
{
    QVariantMap body = rnEventBody("finished", RNOwnerKey::TaskId, m_taskId);
    body.insert(QStringLiteral("result"), false);
    body.insert(QStringLiteral("errorString"), reason);
    rnSendDeviceEvent(m_dispatcher, RNChannel::Extract, body);
}

namespace {

// The least time between two progress events of a task: ten a second keep
// a progress bar moving.
constexpr qint64 ProgressIntervalMs = 100;

} // namespace

void RN7zArchive::onExtractProgress(int extracted, int total)
{
    if (!m_manager.loadAcquire() || m_closing)
        return;
    m_extracted = extracted;
    m_total = total;
    if (m_sinceProgress.isValid() && extracted < total && !m_sinceProgress.hasExpired(ProgressIntervalMs))
        return;
    sendProgress();
}

void RN7zArchive::sendProgress()
{
    if (m_extracted < 0)
        return;
    m_sinceProgress.start();
    QVariantMap body = rnEventBody("progress", RNOwnerKey::TaskId, m_taskId);
    body.insert(QStringLiteral("extracted"), m_extracted);
    body.insert(QStringLiteral("total"), m_total);
    m_extracted = -1;
    rnSendCoalesceDeviceEvent(m_dispatcher, RNChannel::Extract, body, m_taskKey);
}

void RN7zArchive::onExtractFinished(bool result)
{
    RNFileManager *manager = m_manager.loadAcquire();
    if (!manager || m_closing)
        return;
    // The task leaves the map before its end is told and its deletion is
    // scheduled: the file manager never holds a task that has ended (nor
    // counts it as pending at its end), and a script that hears the end may
    // use the task's id again at once.
    manager->eraseArchive(m_taskId, this);
    sendProgress();
    if (result) {
        QVariantMap body = rnEventBody("finished", RNOwnerKey::TaskId, m_taskId);
        body.insert(QStringLiteral("result"), true);
        rnSendDeviceEvent(m_dispatcher, RNChannel::Extract, body);
    } else {
        sendFailure(lastError());
    }
    deleteLater();
}
