#ifndef WEXAHOSTPRELUDE_H
#define WEXAHOSTPRELUDE_H

#include <QtQml/QJSValue>

class WEXAHostEngine;

// The host's own script (wexahost.js) evaluated in a new engine: its factory,
// which the script host calls with its native functions. Compiling that
// script is the larger part of the host's start and needs nothing of the
// modules, so the host starts it on the script thread (prepare()) while the
// GUI thread loads the module libraries, and the script host takes the
// result. Script thread only.
namespace WEXAHostPrelude {

// Makes an engine and evaluates the host's script in it, for take().
void prepare();
// Drops what prepare() made when no script host will take it.
void discard();
// The prepared engine and factory, or, when none was prepared, a new engine
// with the host's script evaluated now. The caller owns the engine. False
// (with an error logged) when the script cannot be read.
bool take(WEXAHostEngine **engine, QJSValue *factory);

} // namespace WEXAHostPrelude

#endif // WEXAHOSTPRELUDE_H
