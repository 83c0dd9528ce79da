/*
 * Lists the service modules in a static table, from which wexa_load_module creates one instance of
 * each per call.
 */
#include "services/vomodservicesmodules.h"

#include "services/rnapputils.h"
#include "services/rnfilemanager.h"
#include "services/rnlocalservermanager.h"
#include "services/rnlocalsocketmanager.h"
#include "services/rnprocessmanager.h"
#include "services/rnsettings.h"
#include "services/sqlite.h"

VoModModuleList vomodServicesModules()
{
    // Table order is creation order: the entry walks it from index 0 up.
    static const VoModModule modules[] = {
        VOMOD_MODULE(RNAppUtils),
        VOMOD_MODULE(RNFileManager),
        VOMOD_MODULE(RNProcessManager),
        VOMOD_MODULE(RNLocalSocketManager),
        VOMOD_MODULE(RNLocalServerManager),
        VOMOD_MODULE(RNSettings),
        VOMOD_MODULE(SQLite),
    };
    return voModModuleList(modules);
}
