/*
 * Keeps a count of live objects per class name in one map behind a global mutex: construction adds
 * one, destruction takes one off, and dumpObjects() logs the counts that are not zero. Shared
 * objects delete themselves when release() drops the last reference.
 */
#include "mlobject.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QMutex>

Q_LOGGING_CATEGORY(lcMlDoc, "mldoc", QtInfoMsg)

const QLoggingCategory &mldocLog()
{
    return lcMlDoc();
}

namespace {
QMutex g_countMutex;
QMap<QByteArray, int> &liveCounts()
{
    static QMap<QByteArray, int> counts;
    return counts;
}
} // namespace

// The name pointer is stored, not copied, and the destructor reads it again, so the string must
// outlive the object, as a literal does.
MlObject::MlObject(const char *className)
    : m_className(className ? className : "MlObject")
{
    QMutexLocker lock(&g_countMutex);
    ++liveCounts()[QByteArray(m_className)];
}

MlObject::~MlObject()
{
    QMutexLocker lock(&g_countMutex);
    --liveCounts()[QByteArray(m_className)];
}

void MlObject::enableDebug(bool on)
{
    const_cast<QLoggingCategory &>(lcMlDoc()).setEnabled(QtDebugMsg, on);
}

bool MlObject::isDebugEnabled()
{
    return lcMlDoc().isDebugEnabled();
}

void MlObject::dumpObjects()
{
    QMap<QByteArray, int> counts;
    {
        QMutexLocker lock(&g_countMutex);
        // Copied so that logging runs without the mutex: a message handler that creates an
        // MlObject would otherwise deadlock.
        counts = liveCounts();
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() != 0)
            qCDebug(lcMlDoc, "live objects: %s: %d", it.key().constData(), it.value());
    }
}

int MlObject::liveCount(const char *className)
{
    QMutexLocker lock(&g_countMutex);
    return liveCounts().value(QByteArray(className));
}

MlSharedObject::MlSharedObject(const char *className)
    : MlObject(className)
    , m_refs(1)
{
}

MlSharedObject::~MlSharedObject() = default;

int MlSharedObject::addRef()
{
    return m_refs.fetchAndAddOrdered(1) + 1;
}

int MlSharedObject::release()
{
    const int left = m_refs.fetchAndAddOrdered(-1) - 1;
    Q_ASSERT(left >= 0);
    if (left == 0)
        delete this;
    return left;
}
