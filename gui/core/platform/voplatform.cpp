#include "core/platform/voplatform_p.h"
#include "core/kit/voarealibrary.h"
#include "core/kit/voguikit.h"

#include <QtGui/QScreen>

VoWindowList::~VoWindowList() = default;
VoWindowGrabber::~VoWindowGrabber() = default;

namespace {

// The services in use; the GUI thread is their only user.
struct Installed
{
    VoPowerInhibitor *inhibitor = nullptr;
    VoFileReveal *reveal = nullptr;
    VoWindowList *windows = nullptr;
    VoWindowGrabber *grabber = nullptr;
    VoSysPaths paths;
};

Installed &installed()
{
    static Installed current;
    return current;
}

// The desktop's forms, made on first use and kept for the process.
template<class T>
T *desktopForm()
{
    static T *form = new T;
    return form;
}

// Without the session-bus library every service answers as without a bus.
class NoBusPowerInhibitor : public VoPowerInhibitor
{
public:
    bool inhibit(const QString &, const QString &, quint32 *) override { return false; }
    void uninhibit(quint32) override {}
    void simulateUserActivity() override {}
};

class NoBusFileReveal : public VoFileReveal
{
public:
    bool showItem(const QString &) override { return false; }
};

// The session bus's forms, from the session-bus library (loaded on the
// first call), else the forms without a bus.
const VoDBusServices &busServices()
{
    static const VoDBusServices services = [] {
        VoDBusServices found;
        if (void *entry = voAreaLibraryEntry(VODBUS_LIBRARY, VODBUS_ENTRY, VoTag::Platform))
            reinterpret_cast<VoDBusEntry>(entry)(&found);
        if (!found.inhibitor)
            found.inhibitor = desktopForm<NoBusPowerInhibitor>();
        if (!found.reveal)
            found.reveal = desktopForm<NoBusFileReveal>();
        return found;
    }();
    return services;
}

} // namespace

VoPowerInhibitor *VoPlatform::powerInhibitor()
{
    return installed().inhibitor ? installed().inhibitor : busServices().inhibitor;
}

VoFileReveal *VoPlatform::fileReveal()
{
    return installed().reveal ? installed().reveal : busServices().reveal;
}

VoWindowList *VoPlatform::windowList()
{
    return installed().windows ? installed().windows : desktopForm<VoX11WindowList>();
}

VoWindowGrabber *VoPlatform::windowGrabber()
{
    return installed().grabber ? installed().grabber : desktopForm<VoScreenGrabber>();
}

VoSysPaths VoPlatform::sysPaths()
{
    return installed().paths;
}

void VoPlatform::setPowerInhibitor(VoPowerInhibitor *inhibitor)
{
    installed().inhibitor = inhibitor;
}

void VoPlatform::setFileReveal(VoFileReveal *reveal)
{
    installed().reveal = reveal;
}

void VoPlatform::setWindowList(VoWindowList *list)
{
    installed().windows = list;
}

void VoPlatform::setWindowGrabber(VoWindowGrabber *grabber)
{
    installed().grabber = grabber;
}

void VoPlatform::setSysPaths(const VoSysPaths &paths)
{
    installed().paths = paths;
}

QPixmap VoScreenGrabber::grabWindow(QScreen *screen, WId window, int x, int y, int width, int height)
{
    return screen ? screen->grabWindow(window, x, y, width, height) : QPixmap();
}
