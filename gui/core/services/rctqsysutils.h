#ifndef RCTQSYSUTILS_H
#define RCTQSYSUTILS_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QVariant>
#include <QtGui/QPixmap>

class QScreen;

// Facts about the machine for the scripts' system-information request,
// start at login, keeping the display awake, window grabbing and the cursor
// image scale. Every operation is static and runs on the GUI thread; the
// platform's part goes through the services of VoPlatform. Exported for the
// application's other programs, with getTopLevelWindowRects().
class VOGUI_EXPORT RCTQSysUtils : public WEXAObject
{
public:
    RCTQSysUtils();
    ~RCTQSysUtils() override;

    // Each answers a QVariantMap; sizes are texts such as "16.00GB".
    static QVariant osInfo();
    static QVariant networkInfo();     // {"ip", "mac"}
    static QVariant openglInfo();      // {"enable", "software", "shader"}
    static QVariant processorInfo();   // {"desc"}, or empty
    static QVariant memoryInfo();      // {"total", "free"}, either may be missing
    static QVariant displayInfo();     // {"screen": ["1440x900", ...]}
    static QVariant diskInfo();        // {"drives": ["/ 120.52GB/465.66GB", ...]}

    static QPixmap grabWindow(QScreen *screen, quint64 window, int x, int y, int width, int height);
    static double cursorImageScale();

    // Start at login: an autostart entry of the desktop whose program is
    // exactly appPath. Answers the real outcome.
    static bool isAutoRunWithSystem(const QString &appName, const QString &appPath);
    static bool setAutoRunWithSystem(const QString &appName, const QString &appPath, bool autoRun);

    // Holds at most one screen-saver inhibition; false when none could be
    // taken (the next call tries again).
    static bool setKeepScreenOn(bool keepOn);
};

// The on-screen top-level windows, front to back, in logical pixels; the
// application's own windows are included. Empty where the platform has no
// such list (offscreen, Wayland).
VOGUI_EXPORT QList<QRect> getTopLevelWindowRects();

#endif // RCTQSYSUTILS_H
