#ifndef WEXAHOSTREFERENCE_H
#define WEXAHOSTREFERENCE_H

#include <QtCore/QList>
#include <QtCore/QString>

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
// getConstants() and prop tables), on the GUI thread before any script
// runs, so it cannot drift from what the libraries offer.
namespace WEXAHostReference {
QString markdown(const QList<WEXAHostLibraryModules> &libraries);
}

#endif // WEXAHOSTREFERENCE_H
