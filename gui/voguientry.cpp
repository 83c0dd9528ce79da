// The entry of the GUI module library: the only file that sees every area.
// Each area hands over its own list of modules; the entry makes them in the
// runtime's order.

#include "core/voguientry.h"
#include "core/kit/voguikit.h"
#include "core/voguimodules.h"
#include "core/windows/rctqcaptureoverlay.h"
#include "content/voguicontentmodules.h"
#include "controls/voguicontrolsmodules.h"
#include "lists/voguilistsmodules.h"
#include "whiteboard/bridge/voguiwhiteboardmodules.h"
#include "whiteboard/screenshot/qscreenshot.h"

#include <wexalog.h>
#include <wexamodule.h>
#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <cstring>

namespace {

// Creation order; scripts and the runtime see the modules in this order.
const char *const moduleOrder[] = {
    "RCTQAbstractButtonManager",
    "RCTQPushButtonManager",
    "RCTQToolButtonManager",
    "RCTQCheckBoxManager",
    "RCTQRadioButtonManager",
    "RCTQTabBarManager",
    "RCTQTabWidgetManager",
    "RCTQTabItemManager",
    "RCTQMenuManager",
    "RCTQToolBarManager",
    "RCTQPopoverManager",
    "RCTQAlignBoxManager",
    "RCTQStackedWidgetManager",
    "RCTQStackedItemManager",
    "RCTQSplitterManager",
    "RCTQSplitItemManager",
    "RCTQComboBoxManager",
    "RCTQSliderManager",
    "RCTQProgressBarManager",
    "RCTQRoundProgressBarManager",
    "RCTQLabelManager",
    "RCTQLineEditManager",
    "RCTQTextEditManager",
    "RCTQVideoViewManager",
    "RCTQWebViewManager",
    "RCTQChartViewManager",
    "RCTQWhiteBoardManager",
    "RCTQWinManager",
    "RCTQUIManager",
    "RCTQSoundManager",
    "RCTQMessageBox",
    "RCTQSysButtonManager",
    "RCTQUserListViewManager",
    "RCTQCWareListViewManager",
    "RCTQWBPageListViewManager",
    "RCTQImageEditManager",
    "RCTQImageViewManager",
    "RCTQSvgImageManager",
    "RCTQSpinBoxManager",
    "RCTQCalendarWidgetManager",
    "RCTQDateTimeEditManager",
    "RCTQLottieViewManager",
    "RCTQAnimationManager",
    "RNVectorIconsManager",
};

constexpr int ModuleCount = 44;
// Adding or removing a name without changing ModuleCount stops the build. A misspelled name passes
// here and shows up only when wexa_load_module looks it up.
static_assert(sizeof(moduleOrder) / sizeof(moduleOrder[0]) == ModuleCount, "libvogui has 44 modules");

// Compares the text of the names, area by area, and returns the first match or null. The result
// points into the area's own table, so the caller must not delete it.
const VoGuiModule *findModule(const char *name)
{
    // Collected on the first call and kept for the later lookups.
    static const VoGuiModuleList areas[] = {
        voguiCoreModules(), voguiControlsModules(), voguiContentModules(),
        voguiWhiteboardModules(), voguiListsModules(),
    };
    for (const VoGuiModuleList &area : areas) {
        for (int i = 0; i < area.count; ++i) {
            if (std::strcmp(area.modules[i].name, name) == 0)
                return &area.modules[i];
        }
    }
    return nullptr;
}

// The window module's capture tool is the whiteboard's overlay.
QImage takeCapture(QWidget *parent, const QString &defaultPath, int delayMs,
                   RCTQCaptureOverlay::Outcome *outcome, QString *savedPath)
{
    // The outcome is converted by its number below, so the two enums must agree value by value; a
    // mismatch stops the build.
    static_assert(int(RCTQCaptureOverlay::Cancelled) == int(QScreenShot::Cancelled)
                      && int(RCTQCaptureOverlay::Finished) == int(QScreenShot::Finished)
                      && int(RCTQCaptureOverlay::Saved) == int(QScreenShot::Saved)
                      && int(RCTQCaptureOverlay::SaveFailed) == int(QScreenShot::SaveFailed),
                  "the window module reads the overlay's outcomes");
    // Gives the conversion below a defined value even if the call leaves it unwritten.
    QScreenShot::Outcome how = QScreenShot::Cancelled;
    const QImage image = QScreenShot::takeScreenShot(parent, defaultPath, delayMs, &how, savedPath);
    // The caller may pass null when it does not need the outcome.
    if (outcome)
        *outcome = RCTQCaptureOverlay::Outcome(how);
    return image;
}

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up as plain text. Modules are
// appended to the caller's list in the order of moduleOrder, whichever area supplies them.
extern "C" void wexa_load_module(QList<WEXAModule *> *modules)
{
    // Passes when there is no application object yet; otherwise the caller must be on that
    // object's thread. The check vanishes in builds where Qt's asserts are off.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "wexa_load_module", "modules are created on the GUI thread");
    if (!modules)
        return;
    // Set before the first module is made, so the capture function is already in place when the
    // window module is created.
    RCTQCaptureOverlay::setTakeFunction(takeCapture);
    for (const char *name : moduleOrder) {
        const VoGuiModule *entry = findModule(name);
        // With asserts on, a name that no area supplies stops the program and is shown in the
        // message. With asserts off, the name is skipped and the remaining modules still load,
        // which leaves the list one shorter.
        Q_ASSERT_X(entry, "wexa_load_module", name);
        if (!entry)
            continue;
        if (wexa_enable_debug)
            wexa_debug(VoTag::Module, "begin load: %s", name);
        // The begin and end messages enclose this call, so a begin without its end names the
        // module whose creation did not return.
        modules->append(entry->create());
        if (wexa_enable_debug)
            wexa_debug(VoTag::Module, "end load: %s", name);
    }
}
