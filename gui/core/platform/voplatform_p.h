#ifndef VOPLATFORM_P_H
#define VOPLATFORM_P_H

#include "core/platform/voplatform.h"

// The session bus's forms of the power inhibitor and the file reveal live in
// a library of their own (libvoguidbus), the only one that links Qt D-Bus:
// loading it and libdbus costs a process more than a millisecond, so the
// library is loaded with the first call that needs the bus.
struct VoDBusServices
{
    VoPowerInhibitor *inhibitor = nullptr;
    VoFileReveal *reveal = nullptr;
};
// The session-bus library's one entry: fills in its forms, which live for
// the rest of the process.
using VoDBusEntry = void (*)(VoDBusServices *services);
#define VODBUS_ENTRY "voguidbus_services"
#define VODBUS_LIBRARY "libvoguidbus.so"

// The X server's stacking list, read over a connection of its own; empty on
// every other platform.
class VoX11WindowList : public VoWindowList
{
public:
    QList<QRect> topLevelWindowRects() override;
};

class VoScreenGrabber : public VoWindowGrabber
{
public:
    QPixmap grabWindow(QScreen *screen, WId window, int x, int y, int width, int height) override;
};

#endif // VOPLATFORM_P_H
