#ifndef VOMODSERVICESMODULES_H
#define VOMODSERVICESMODULES_H

#include "common/vomodmodules.h"

// mod/services: application utilities, files and transfers, processes,
// local sockets and servers, settings, SQLite.
VoModModuleList vomodServicesModules();

#endif // VOMODSERVICESMODULES_H
