#include "core/voguientry.h"
#include "core/kit/voguikit.h"
#include "core/voguientry_p.h"

#include <wexalog.h>
#include <wexamodule.h>
#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

// gui/controls: native controls and containers
#include "controls/rctqabstractbuttonmanager.h"
#include "controls/rctqalignboxmanager.h"
#include "controls/rctqcalendarwidgetmanager.h"
#include "controls/rctqcheckboxmanager.h"
#include "controls/rctqcomboboxmanager.h"
#include "controls/rctqdatetimeeditmanager.h"
#include "controls/rctqlabelmanager.h"
#include "controls/rctqlineeditmanager.h"
#include "controls/rctqprogressbarmanager.h"
#include "controls/rctqpushbuttonmanager.h"
#include "controls/rctqradiobuttonmanager.h"
#include "controls/rctqroundprogressbarmanager.h"
#include "controls/rctqslidermanager.h"
#include "controls/rctqspinboxmanager.h"
#include "controls/rctqsplititemmanager.h"
#include "controls/rctqsplittermanager.h"
#include "controls/rctqstackeditemmanager.h"
#include "controls/rctqstackedwidgetmanager.h"
#include "controls/rctqsysbuttonmanager.h"
#include "controls/rctqtabbarmanager.h"
#include "controls/rctqtabitemmanager.h"
#include "controls/rctqtabwidgetmanager.h"
#include "controls/rctqtexteditmanager.h"
#include "controls/rctqtoolbarmanager.h"
#include "controls/rctqtoolbuttonmanager.h"
// gui/whiteboard
#include "whiteboard/bridge/rctqwhiteboardmanager.h"
// gui/lists: list views
#include "lists/rctqcwarelistviewmanager.h"
#include "lists/rctquserlistviewmanager.h"
#include "lists/rctqwbpagelistviewmanager.h"
// gui/content: content views
#include "content/chart/rctqchartviewmanager.h"
#include "content/image/rctqimageeditmanager.h"
#include "content/image/rctqimageviewmanager.h"
#include "content/lottie/rctqlottieviewmanager.h"
#include "content/media/rctqsoundmanager.h"
#include "content/image/rctqsvgimagemanager.h"
#include "content/media/rctqvideoviewmanager.h"
#include "content/web/rctqwebviewmanager.h"
#include "content/image/rnvectoriconsmanager.h"
// gui/core: windows, popups and services
#include "core/animation/rctqanimationmanager.h"
#include "core/popups/rctqmenumanager.h"
#include "core/popups/rctqmessagebox.h"
#include "core/popups/rctqpopovermanager.h"
#include "core/services/rctquimanager.h"
#include "core/windows/rctqwinmanager.h"

namespace {

struct ModuleEntry
{
    const char *name;
    WEXAModule *(*create)();
};

template<class T>
WEXAModule *createModule()
{
    return new T;
}

WEXAModule *createAbstractButtonManager()
{
    return new RCTQAbstractButtonManager("RCTQAbstractButtonManager");
}

#define VOGUI_MODULE(T) { #T, &createModule<T> }

// Creation order; scripts and the runtime see the modules in this order.
const ModuleEntry moduleTable[] = {
    { "RCTQAbstractButtonManager", &createAbstractButtonManager },
    VOGUI_MODULE(RCTQPushButtonManager),
    VOGUI_MODULE(RCTQToolButtonManager),
    VOGUI_MODULE(RCTQCheckBoxManager),
    VOGUI_MODULE(RCTQRadioButtonManager),
    VOGUI_MODULE(RCTQTabBarManager),
    VOGUI_MODULE(RCTQTabWidgetManager),
    VOGUI_MODULE(RCTQTabItemManager),
    VOGUI_MODULE(RCTQMenuManager),
    VOGUI_MODULE(RCTQToolBarManager),
    VOGUI_MODULE(RCTQPopoverManager),
    VOGUI_MODULE(RCTQAlignBoxManager),
    VOGUI_MODULE(RCTQStackedWidgetManager),
    VOGUI_MODULE(RCTQStackedItemManager),
    VOGUI_MODULE(RCTQSplitterManager),
    VOGUI_MODULE(RCTQSplitItemManager),
    VOGUI_MODULE(RCTQComboBoxManager),
    VOGUI_MODULE(RCTQSliderManager),
    VOGUI_MODULE(RCTQProgressBarManager),
    VOGUI_MODULE(RCTQRoundProgressBarManager),
    VOGUI_MODULE(RCTQLabelManager),
    VOGUI_MODULE(RCTQLineEditManager),
    VOGUI_MODULE(RCTQTextEditManager),
    VOGUI_MODULE(RCTQVideoViewManager),
    VOGUI_MODULE(RCTQWebViewManager),
    VOGUI_MODULE(RCTQChartViewManager),
    VOGUI_MODULE(RCTQWhiteBoardManager),
    VOGUI_MODULE(RCTQWinManager),
    VOGUI_MODULE(RCTQUIManager),
    VOGUI_MODULE(RCTQSoundManager),
    VOGUI_MODULE(RCTQMessageBox),
    VOGUI_MODULE(RCTQSysButtonManager),
    VOGUI_MODULE(RCTQUserListViewManager),
    VOGUI_MODULE(RCTQCWareListViewManager),
    VOGUI_MODULE(RCTQWBPageListViewManager),
    VOGUI_MODULE(RCTQImageEditManager),
    VOGUI_MODULE(RCTQImageViewManager),
    VOGUI_MODULE(RCTQSvgImageManager),
    VOGUI_MODULE(RCTQSpinBoxManager),
    VOGUI_MODULE(RCTQCalendarWidgetManager),
    VOGUI_MODULE(RCTQDateTimeEditManager),
    VOGUI_MODULE(RCTQLottieViewManager),
    VOGUI_MODULE(RCTQAnimationManager),
    VOGUI_MODULE(RNVectorIconsManager),
};

#undef VOGUI_MODULE

static_assert(sizeof(moduleTable) / sizeof(moduleTable[0]) == 44, "libvogui has 44 modules");

} // namespace

extern "C" void wexa_load_module(QList<WEXAModule *> *modules)
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "wexa_load_module", "modules are created on the GUI thread");
    if (!modules)
        return;
    for (const ModuleEntry &entry : moduleTable) {
        if (wexa_enable_debug)
            wexa_debug(VoTag::Module, "begin load: %s", entry.name);
        modules->append(entry.create());
        if (wexa_enable_debug)
            wexa_debug(VoTag::Module, "end load: %s", entry.name);
    }
}

QWidget *vogui_get_dummy_widget()
{
    static QPointer<QWidget> dummy;
    if (dummy.isNull())
        dummy = new QWidget(nullptr, Qt::WindowFlags());
    return dummy.data();
}

namespace {

// A rectangle from outside (script geometry, a caller's QRect) inside the
// range of widget geometry, so that the sums below cannot overflow. Its
// width is read from its edges as a wide number.
QRect clampedRect(const QRect &r)
{
    return QRect(wexa_clamp_coord(r.left()), wexa_clamp_coord(r.top()),
                 wexa_clamp_coord(double(r.right()) - r.left() + 1), wexa_clamp_coord(double(r.bottom()) - r.top() + 1));
}

} // namespace

QPoint vogui_place_popup(const QRect &areaIn, const QRect &popupIn, const QRect &skipIn)
{
    const QRect area = clampedRect(areaIn);
    const QRect popup = clampedRect(popupIn);
    const QRect skip = clampedRect(skipIn);
    const int w = popup.width();
    const int h = popup.height();
    const int al = area.left();
    const int at = area.top();
    const int ar = area.left() + area.width();  // first column outside the area
    const int ab = area.top() + area.height();  // first row outside the area
    auto meets = [&](int x, int y) { return QRect(x, y, w, h).intersects(skip); };

    // Horizontal: off the skip rectangle, then into the area.
    int x = popup.x();
    if (meets(x, popup.y()))
        x = skip.x() + skip.width();
    if (x < al) {
        x = al;
        if (meets(x, popup.y()))
            x = skip.x() + skip.width();
    } else if (x + w > ar) {
        x = ar - w;
        if (meets(x, popup.y()))
            x = skip.x() - w;
    }

    // Vertical: into the area, then off the skip rectangle.
    int y = popup.y();
    if (y < at) {
        y = at;
        if (meets(x, y))
            y = skip.y() + skip.height();
    } else if (y + h > ab) {
        y = ab - h;
        if (meets(x, y))
            y = skip.y() - h;
    }

    // Final clamp. The far edge first, so that a popup larger than the area
    // always keeps its left and top edges inside it.
    if (x + w > ar)
        x = ar - w;
    if (x < al)
        x = al;
    if (y + h > ab)
        y = ab - h;
    if (y < at)
        y = at;
    return QPoint(x, y);
}

QPoint vogui_calc_popup_pos(QWidget *widget, const QRect &popup, const QRect &skip)
{
    QScreen *screen = ZUDGetWidgetScreen(widget);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return popup.topLeft();
    return vogui_place_popup(screen->availableGeometry(), popup, skip);
}
