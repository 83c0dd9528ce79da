// A test's runtime with one module library loaded and the module under test
// looked up: what a service test's init() and cleanup() do.
//
// Lives on the test's main thread. Made in init() with load(), dropped in
// cleanup() with reset(); the module dies with the kit, so module() is
// guarded.
#ifndef VOMODULEFIXTURE_H
#define VOMODULEFIXTURE_H

#include "wexatestkit.h"

#include <QtCore/QPointer>

#include <memory>

template<class Module>
class VoModuleFixture
{
public:
    using Entry = void (*)(QList<WEXAModule *> *);

    // A new runtime holding the modules that entry appends; the log capture
    // starts empty. False when the entry or the module is missing.
    bool load(Entry entry)
    {
        WexaTestKit::clearLogs();
        m_kit.reset(new WexaTestKit);
        if (!m_kit->loadModules(entry))
            return false;
        m_module = m_kit->template module<Module>();
        return !m_module.isNull();
    }

    void reset()
    {
        m_kit.reset();
        m_module.clear();
    }

    WexaTestKit *kit() const { return m_kit.get(); }
    WexaTestKit *operator->() const { return m_kit.get(); }
    Module *module() const { return m_module.data(); }

    // A method of the module under test, called as a script would.
    WexaCall call(const char *method, const QVariantList &args = QVariantList())
    {
        return m_kit->call(m_module, method, args);
    }
    WexaAnswer callAndWait(const char *method, const QVariantList &args = QVariantList(),
                           int timeoutMs = WexaTestKit::DefaultTimeout)
    {
        return m_kit->callAndWait(m_module, method, args, timeoutMs);
    }

private:
    std::unique_ptr<WexaTestKit> m_kit;
    QPointer<Module> m_module;
};

#endif // VOMODULEFIXTURE_H
