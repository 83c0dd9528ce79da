/*
 * Lists the native control managers for the GUI runtime as a table that pairs each module's name
 * with what creates it. voguiControlsModules() builds the table once and hands it on as a
 * VoGuiModuleList, and no manager is constructed here. Only the abstract button's row is written
 * out by hand, with its own factory function.
 */
#include "controls/voguicontrolsmodules.h"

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

namespace {

// This constructor takes the module name as an argument. The string is spelled out both here and
// in the table, so a rename has to change both.
WEXAModule *createAbstractButtonManager()
{
    return new RCTQAbstractButtonManager("RCTQAbstractButtonManager");
}

} // namespace

VoGuiModuleList voguiControlsModules()
{
    // Being static, the array is filled on the first call and outlives it, so a list that points
    // into it stays valid.
    static const VoGuiModule modules[] = {
        { "RCTQAbstractButtonManager", &createAbstractButtonManager },
        VOGUI_MODULE(RCTQPushButtonManager),
        VOGUI_MODULE(RCTQToolButtonManager),
        VOGUI_MODULE(RCTQCheckBoxManager),
        VOGUI_MODULE(RCTQRadioButtonManager),
        VOGUI_MODULE(RCTQTabBarManager),
        VOGUI_MODULE(RCTQTabWidgetManager),
        VOGUI_MODULE(RCTQTabItemManager),
        VOGUI_MODULE(RCTQToolBarManager),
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
        VOGUI_MODULE(RCTQSysButtonManager),
        VOGUI_MODULE(RCTQSpinBoxManager),
        VOGUI_MODULE(RCTQCalendarWidgetManager),
        VOGUI_MODULE(RCTQDateTimeEditManager),
    };
    // No count is passed and the table has no terminating row, so the length has to come from the
    // array type; a plain pointer would lose it.
    return voModuleList(modules);
}
