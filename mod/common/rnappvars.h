#ifndef RNAPPVARS_H
#define RNAPPVARS_H

#include "vomodglobal.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

class WEXABridge;

// The application variables, as the areas of the library other than the
// one keeping them (RNAppUtils, the module "RNAppUtils") reach them. Any
// thread.
class RNAppVars
{
public:
    // The value of one application variable; invalid when there is none.
    virtual QVariant getVar(const QString &name) const = 0;
    // Merges vars into the application variables.
    virtual void updateVars(const QVariantMap &vars) = 0;

    // The variables of the runtime behind bridge; null without a bridge or
    // without the module.
    static RNAppVars *find(WEXABridge *bridge);

protected:
    ~RNAppVars() = default;
};

#endif // RNAPPVARS_H
