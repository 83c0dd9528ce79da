#ifndef RCTQMENU_P_H
#define RCTQMENU_P_H

//
//  W A R N I N G
//  -------------
// Internal to libvogui and its tests.
//

#include "voguiglobal.h"

#include <QtCore/QPoint>
#include <QtCore/QSize>

namespace RCTQMenuGeometry {

// The top-left corner of a menu of size whose anchor point lies at pos.
// anchor bits: 1 top edge (wins over 8 bottom), 4 left edge (wins over
// 2 right); without a bit on an axis the menu is centred on it; 0 puts the
// top-left corner at pos.
QPoint anchoredPos(const QPoint &pos, const QSize &size, int anchor);

} // namespace RCTQMenuGeometry

#endif // RCTQMENU_P_H
