#ifndef MLOBJECT_H
#define MLOBJECT_H

#include "mldocglobal.h"
#include <QtCore/QAtomicInt>

// Base of the library's objects. It counts live instances per class name so
// that dumpObjects() can list what is still alive (leak hunting).
class MLDOC_EXPORT MlObject
{
public:
    explicit MlObject(const char *className);
    virtual ~MlObject();

    const char *className() const { return m_className; }

    // Turns the library's debug lines on or off (any thread).
    static void enableDebug(bool on);
    static bool isDebugEnabled();
    // Logs the live instance count of every class name, as debug lines.
    static void dumpObjects();
    static int liveCount(const char *className);

private:
    Q_DISABLE_COPY(MlObject)
    const char *m_className;
};

// An intrusively reference-counted object: the creator holds the first
// reference and the last release() deletes it. addRef() and release() may be
// called from any thread; the count is atomic.
class MLDOC_EXPORT MlSharedObject : public MlObject
{
public:
    explicit MlSharedObject(const char *className);

    int addRef();
    int release();
    int refCount() const { return m_refs.loadAcquire(); }

protected:
    ~MlSharedObject() override;

private:
    QAtomicInt m_refs;
};

#endif // MLOBJECT_H
