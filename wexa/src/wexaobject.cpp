/*
 * Counts the live objects by class name in a table under a mutex, and gives shared objects an
 * atomic reference count that starts at one and deletes the object when it reaches zero.
 */
#include "wexaobject.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QThread>

namespace {
QMutex g_countMutex;
// Made on first use, so objects constructed during static initialisation find the table ready.
QHash<QByteArray, int> &liveCounts()
{
    static QHash<QByteArray, int> counts;
    return counts;
}
} // namespace

WEXAObject::WEXAObject(const char *className)
    : m_className(className ? className : "")
{
    QMutexLocker lock(&g_countMutex);
    ++liveCounts()[QByteArray(m_className)];
}

WEXAObject::~WEXAObject()
{
    QMutexLocker lock(&g_countMutex);
    --liveCounts()[QByteArray(m_className)];
}

int WEXAObject::liveCount(const char *className)
{
    QMutexLocker lock(&g_countMutex);
    return liveCounts().value(QByteArray(className));
}

WEXASharedObject::WEXASharedObject(const char *className)
    : WEXAObject(className)
    , m_refs(1)
{
}

WEXASharedObject::~WEXASharedObject() = default;

int WEXASharedObject::addRef()
{
    return m_refs.fetchAndAddOrdered(1) + 1;
}

int WEXASharedObject::release()
{
    const int left = m_refs.fetchAndAddOrdered(-1) - 1;
    Q_ASSERT(left >= 0);
    if (left == 0)
        deleteObject();
    return left;
}

void WEXASharedObject::deleteObject()
{
    if (QObject *object = dynamic_cast<QObject *>(this)) {
        if (object->thread() != QThread::currentThread()) {
            // A QObject is deleted on the thread it belongs to, since its events and timers are
            // handled there.
            object->deleteLater();
            return;
        }
    }
    delete this;
}
