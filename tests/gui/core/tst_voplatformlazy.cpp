// libvogui loads the session-bus library, and with it Qt D-Bus and libdbus,
// with the first call that needs the bus: a process that loads the module
// library and never asks the desktop for a service maps none of them. Runs
// under a bus of its own without a screen saver; links the shared library,
// as the host does.
#include "core/services/rctqsysutils.h"
#include "core/voguientry.h"

#include "volazyload.h"

#include <wexatestkit.h>

#include <QtTest/QtTest>

class tst_VoPlatformLazy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadedWithTheFirstUse();
};

void tst_VoPlatformLazy::loadedWithTheFirstUse()
{
    WexaTestKit kit;
    QVERIFY(voLoadedWithout(kit, &wexa_load_module, "RCTQUIManager", {"libvoguidbus", "libQt5DBus"}));

    // Keeping the screen on asks the bus's screen saver, which this bus does
    // not have: refused, after the library was loaded for the question.
    QVERIFY(!RCTQSysUtils::setKeepScreenOn(true));
    QVERIFY(voAllMapped({"libvoguidbus", "libQt5DBus"}));
    QVERIFY(RCTQSysUtils::setKeepScreenOn(false));
}

QTEST_MAIN(tst_VoPlatformLazy)
#include "tst_voplatformlazy.moc"
