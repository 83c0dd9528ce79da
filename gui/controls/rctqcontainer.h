#ifndef RCTQCONTAINER_H
#define RCTQCONTAINER_H

#include "voguiglobal.h"

#include <wexaview.h>

class QSize;
class WEXABridge;

// What the native containers (align box, splitter, stacked and tab widgets,
// tool bar) and their items share. GUI thread.

// The view flag that tells the runtime a child is placed by its native
// parent, not by the runtime's layout.
constexpr int VoPlacedByParent = 0x400;
// Layout-node flags of native containers and of their items.
constexpr int VoContainerShadowFlags = 0x10000;
constexpr int VoItemShadowFlags = 0x80000;

// Marks child as placed by container, then inserts it as a script subview.
void voAdoptSubview(WEXAView *container, int index, WEXAView *child);

// Takes the widgets of the view's script subviews out of the view's widget
// tree. The runtime owns those views: a container that goes first must not
// take them with it as Qt children. Call from the container's destructor.
void voReleaseSubviews(WEXAView *view);

// An item's resize: its script children are laid out for its new size,
// which the container, not the runtime, decides. inLayout guards re-entry.
void voLayoutItem(WEXABridge *bridge, WEXAView *item, const QSize &size, bool *inLayout);

#endif // RCTQCONTAINER_H
