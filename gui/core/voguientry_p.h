#ifndef VOGUIENTRY_P_H
#define VOGUIENTRY_P_H

//
//  W A R N I N G
//  -------------
// Internal to libvogui and its tests.
//

#include "voguiglobal.h"
#include <QtCore/QPoint>
#include <QtCore/QRect>

// The placement rule behind vogui_calc_popup_pos for a given available area.
QPoint vogui_place_popup(const QRect &area, const QRect &popup, const QRect &skip);

#endif // VOGUIENTRY_P_H
