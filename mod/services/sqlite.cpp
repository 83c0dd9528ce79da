#include "sqlite.h"

SQLite::SQLite()
    : WEXAModule("SQLite")
{
}

SQLite::~SQLite() = default;
