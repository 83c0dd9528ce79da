#ifndef RCTQWBPAGELISTVIEWMANAGER_H
#define RCTQWBPAGELISTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

class RCTQWBPageListView;

// View manager of whiteboard page lists: props only (the courseware path,
// the active page, the scene sizes and colour) and the onActivate event.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQWBPageListViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQWBPageListViewManager();
    ~RCTQWBPageListViewManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    // The page list of a tag, or null after the warning "invalid view: %d".
    RCTQWBPageListView *getWBPageList(int reactTag) const;
};

#endif // RCTQWBPAGELISTVIEWMANAGER_H
