#include "wexahostend.h"
#include "wexahostgrab.h"

#include <QtCore/QCoreApplication>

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
    QMetaObject::invokeMethod(this, [this] {
        QMetaObject::invokeMethod(this, [this] { end(); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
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
