#ifndef RCTQTABWIDGETMANAGER_H
#define RCTQTABWIDGETMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of tab widgets (RCTQTabWidget).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQTabWidgetManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)
public:
    RCTQTabWidgetManager();
    ~RCTQTabWidgetManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    int currentIndex() const;
    void setCurrentIndex(int index);
};

#endif // RCTQTABWIDGETMANAGER_H
