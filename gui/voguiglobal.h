#ifndef VOGUIGLOBAL_H
#define VOGUIGLOBAL_H

#include <QtCore/qglobal.h>

// libvogui is built with hidden visibility: VOGUI_EXPORT marks the few
// entries the runtime and other programs call (wexa_load_module,
// vogui_get_dummy_widget, vogui_calc_popup_pos, ZUDResetCursor, the classes
// RCTQSysUtils and WEXACefConfig, getTopLevelWindowRects, ...; the list is
// tests/build/vogui.exports). Nothing else carries it; the tests reach the
// rest through the vogui_static archive.

#if defined(VOGUI_LIBRARY)
#  define VOGUI_EXPORT Q_DECL_EXPORT
#else
#  define VOGUI_EXPORT Q_DECL_IMPORT
#endif

#endif // VOGUIGLOBAL_H
