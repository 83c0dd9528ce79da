#ifndef RCTQPOPOVER_P_H
#define RCTQPOPOVER_P_H

//
//  W A R N I N G
//  -------------
// Internal to libvogui and its tests.
//

#include "voguiglobal.h"

#include <QtCore/QObject>
#include <QtCore/QRect>

// Where a popover goes beside its anchor, as a function of the anchor's
// global rectangle, so that every placement can be checked.
namespace RCTQPopoverGeometry {

// The rectangle kept clear around the anchor: the anchor grown by space on
// every side.
QRect keepClear(const QRect &anchor, int space);
// The proposed rectangle of a popover of size beside the keep-clear
// rectangle, for placement 1-7 (anything else: above, centred).
QRect proposed(const QRect &keepClear, const QSize &size, int placement);

} // namespace RCTQPopoverGeometry

// The one application-wide event filter of all popovers. It is installed
// once, with the first popover, and looks at events only while a popover is
// shown, so its cost does not grow with the number of popovers. It closes
// the shown popovers on a press outside all of them and their anchors, and
// on the application's deactivation. GUI thread only.
class RCTQPopoverFilter : public QObject
{
    Q_OBJECT
public:
    static void ensureInstalled();
    // Events it has looked at (tests check that it stays idle).
    static int examinedCount();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

#endif // RCTQPOPOVER_P_H
