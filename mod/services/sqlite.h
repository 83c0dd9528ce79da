#ifndef SQLITE_H
#define SQLITE_H

#include "vomodglobal.h"

#include <wexamodule.h>

// SQLite databases for the scripts.
// Created by wexa_load_module on the GUI thread; owned by the runtime.
class VOMOD_EXPORT SQLite : public WEXAModule
{
    Q_OBJECT
public:
    SQLite();
    ~SQLite() override;
};

#endif // SQLITE_H
