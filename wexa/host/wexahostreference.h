#ifndef WEXAHOSTREFERENCE_H
#define WEXAHOSTREFERENCE_H

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class WEXABridge;
class WEXAModule;

// The modules one library gave the runtime.
struct WEXAHostLibraryModules
{
    QString library; // its file's base name (libvogui)
    QList<WEXAModule *> modules;
};

// The reference of what scripts see of the loaded modules, in Markdown:
// each module's methods (arguments, how they answer, their thread), its
// events and constants, and each view's props and events. Read from the
// modules' own registries (their tagged methods, supportedEvents(),
// getConstants() and prop tables) and from one view of each kind made
// through the UI manager, on the GUI thread before any script runs, so it
// cannot drift from what the libraries offer. What no registry tells (the
// keys of an options map, an answer's shape, an event's body sent by code)
// comes from the notes below, which name the item they describe.
namespace WEXAHostReference {

// One note on an item of a module. item is "module" (the module as a whole),
// "method:NAME", "emit:NAME" (an event of the module's NativeEventEmitter),
// "device:CHANNEL" (device events the module sends on CHANNEL), "prop:NAME"
// or "event:NAME" (a prop or an event prop of the module's view).
struct Note
{
    const char *module;
    const char *item;
    const char *text;
};

// The notes, ended by an entry whose module is null.
const Note *notes();

// The reference of the loaded libraries. Views are made and dropped through
// the UI manager of the modules' bridge; GUI thread.
//
// When the shipped libraries (libvogui and libvomod) are loaded, which the
// notes are about, it is held to them: every note that names nothing, every
// note on a module that is not loaded, and every item whose description the
// registries cannot give and no note gives (an event of a module, an event
// prop sent by code or carrying an untyped value, a prop taking an untyped
// value) is a problem. Problems go to *problems, or without it to standard
// error as lines "wexa-host: reference: ..."; the reference is whole when
// there are none. Other libraries (a test's) are described as they are.
QString markdown(const QList<WEXAHostLibraryModules> &libraries, QStringList *problems = nullptr);
} // namespace WEXAHostReference

#endif // WEXAHOSTREFERENCE_H
