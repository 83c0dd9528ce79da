#ifndef RNAPPUTILS_H
#define RNAPPUTILS_H

#include "vomodglobal.h"
#include "common/rnappvars.h"

#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class RNAppUtilsPrivate;

// Application utilities for the scripts: facts about the application as
// constants, the application variables, text encryption, native memory
// blocks, cache clearing and quitting.
//
// Created by wexa_load_module on the GUI thread and owned by the runtime.
// Its _JS methods run on the script thread, its _UI methods on the GUI
// thread. getVar() and updateVars() may be called from any thread: the
// variables are kept under a mutex.
class RNAppUtils : public WEXAModule, public RNAppVars
{
    Q_OBJECT
public:
    RNAppUtils();
    ~RNAppUtils() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;

    // The value of one application variable; invalid when there is none.
    QVariant getVar(const QString &name) const override;
    // Merges vars into the application variables: new keys are added, known
    // ones overwritten. Once the scripts asked for them, the merged entries
    // go out as the app event "RNAppUtilsUpdateVars"; the runtime's URL
    // handling receives every merge.
    void updateVars(const QVariantMap &vars) override;

    Q_INVOKABLE WEXA_METHOD_JS void requestVars();
    Q_INVOKABLE WEXA_METHOD_JS void encrypt(const QVariant &data, const QVariant &key, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_JS void decrypt(const QVariant &data, const QVariant &key, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void clearCache();
    Q_INVOKABLE WEXA_METHOD_UI void quitApp();
    Q_INVOKABLE WEXA_SYNC_UI QVariant allocMemory(const QVariant &size);
    Q_INVOKABLE WEXA_SYNC_UI void freeMemory(const QVariant &p);

private Q_SLOTS:
    // Merges the runtime's profile.
    void updateVars();

private:
    Q_DECLARE_PRIVATE(RNAppUtils)
    QScopedPointer<RNAppUtilsPrivate> d_ptr;
};

#endif // RNAPPUTILS_H
