#ifndef WEXAOBJECT_H
#define WEXAOBJECT_H

#include "wexaglobal.h"
#include <QtCore/QAtomicInt>
#include <QtCore/QByteArray>

// A named second base of many classes. It counts live instances per class
// name, which tests use to find leaks.
class WEXA_EXPORT WEXAObject
{
public:
    explicit WEXAObject(const char *className);
    virtual ~WEXAObject();

    const char *className() const { return m_className; }
    static int liveCount(const char *className);

private:
    Q_DISABLE_COPY(WEXAObject)
    const char *m_className;
};

// An intrusively reference-counted object. The creator holds the first
// reference; the last release() deletes the object (deleteObject()).
// addRef() and release() may be called from any thread.
class WEXA_EXPORT WEXASharedObject : public WEXAObject
{
public:
    explicit WEXASharedObject(const char *className = "WEXASharedObject");
    ~WEXASharedObject() override;

    int addRef();
    int release();
    int refCount() const { return m_refs.loadAcquire(); }

protected:
    // Called once when the count drops to zero. A QObject is deleted at once
    // on its own thread and through deleteLater() on any other.
    virtual void deleteObject();

private:
    QAtomicInt m_refs;
};

#endif // WEXAOBJECT_H
