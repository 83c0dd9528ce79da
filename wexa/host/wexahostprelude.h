#ifndef WEXAHOSTPRELUDE_H
#define WEXAHOSTPRELUDE_H

#include <QtQml/QJSValue>

class QJSEngine;
class WEXAHostEngine;

// The host's own script (wexahost.js) evaluated in a new engine: its factory,
// which the script host calls with its native functions. The script is
// compiled at build time (wexa-hostjsc), so that a run does not pay for
// compiling it, and evaluated as evaluate() would evaluate its text; the
// host makes it ready on the script thread (prepare()) while the GUI thread
// loads the module libraries, and the script host takes the result.
// Script thread only.
namespace WEXAHostPrelude {

// Runs the build's compiled form of the host's script in engine, as
// evaluate() runs the program it compiles from the script's text, and sets
// result to its completion value (or the exception it threw). False, with
// nothing run, when engine cannot take that form (another engine version,
// or an engine being debugged, which compiles for its debugger).
bool runCompiled(QJSEngine *engine, QJSValue *result);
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
