/*
 * Installs a plain function as Qt's message handler, so what it records sits in file-wide state;
 * each message is either kept in a mutex-guarded list or passed to the handler that was there
 * before.
 */
#include "votestlog.h"

#include <QtCore/QMutex>

namespace {

QMutex g_mutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
int g_lowest = QtWarningMsg;

// Severity order of Qt's message types (QtInfoMsg is numbered after
// QtFatalMsg).
int severity(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 1;
    case QtWarningMsg: return 2;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 4;
    }
    return 4;
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A fatal message is passed on whatever the threshold, never recorded.
    if (type != QtFatalMsg && severity(type) >= g_lowest) {
        QMutexLocker lock(&g_mutex);
        g_messages << message;
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

VoTestLog::VoTestLog(QtMsgType lowest)
{
    clear();
    // Holds a rank, not the enum value: QtInfoMsg is 4 but ranks 1, so warnings (2) are captured
    // with it.
    g_lowest = severity(lowest);
    m_previous = qInstallMessageHandler(handle);
    g_previous = m_previous;
}

VoTestLog::~VoTestLog()
{
    qInstallMessageHandler(m_previous);
    g_previous = nullptr;
}

QStringList VoTestLog::qtMessages()
{
    QMutexLocker lock(&g_mutex);
    return g_messages;
}

int VoTestLog::qtCount(const QString &prefix)
{
    QMutexLocker lock(&g_mutex);
    int n = 0;
    for (const QString &m : qAsConst(g_messages))
        n += m.startsWith(prefix) ? 1 : 0;
    return n;
}

void VoTestLog::clear()
{
    {
        // Released before the runtime's log is cleared: handle() takes this non-recursive mutex
        // too.
        QMutexLocker lock(&g_mutex);
        g_messages.clear();
    }
    WexaTestKit::clearLogs();
}
