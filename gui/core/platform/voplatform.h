#ifndef VOPLATFORM_H
#define VOPLATFORM_H

#include "voguiglobal.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <QtGui/qwindowdefs.h>

class QScreen;

// The desktop services that the system utilities and the UI services module
// need from the platform, each behind a small interface so that a test can
// put a stand-in in its place. VoPlatform hands out the process-wide
// instances: the desktop's own forms unless a test installed others.
// GUI thread only.

// Keeps the display awake while an inhibition is held.
class VoPowerInhibitor
{
public:
    virtual ~VoPowerInhibitor() = default;
    // Takes an inhibition; false when none could be taken (no session bus,
    // no screen saver service). *cookie names it for uninhibit().
    virtual bool inhibit(const QString &application, const QString &reason, quint32 *cookie) = 0;
    virtual void uninhibit(quint32 cookie) = 0;
    // Tells the screen saver that the user is active (best effort).
    virtual void simulateUserActivity() = 0;
};

// Selects a file in a window of the file manager.
class VoFileReveal
{
public:
    virtual ~VoFileReveal() = default;
    // filePath is absolute and exists; false when no file manager took it.
    virtual bool showItem(const QString &filePath) = 0;
};

// The on-screen top-level windows, front to back, in logical pixels.
class VoWindowList
{
public:
    virtual ~VoWindowList();
    virtual QList<QRect> topLevelWindowRects() = 0;
};

// Grabs the pixels of a native window or of an area of the screen.
class VoWindowGrabber
{
public:
    virtual ~VoWindowGrabber();
    virtual QPixmap grabWindow(QScreen *screen, WId window, int x, int y, int width, int height) = 0;
};

// Where the machine's processor and memory facts are read.
struct VoSysPaths
{
    QString cpuInfo = QStringLiteral("/proc/cpuinfo");
    QString memInfo = QStringLiteral("/proc/meminfo");
};

class VoPlatform
{
public:
    static VoPowerInhibitor *powerInhibitor();
    static VoFileReveal *fileReveal();
    static VoWindowList *windowList();
    static VoWindowGrabber *windowGrabber();
    static VoSysPaths sysPaths();

    // Test hooks: install a stand-in (not owned; null restores the
    // desktop's form) or other fact files.
    static void setPowerInhibitor(VoPowerInhibitor *inhibitor);
    static void setFileReveal(VoFileReveal *reveal);
    static void setWindowList(VoWindowList *list);
    static void setWindowGrabber(VoWindowGrabber *grabber);
    static void setSysPaths(const VoSysPaths &paths);
};

#endif // VOPLATFORM_H
