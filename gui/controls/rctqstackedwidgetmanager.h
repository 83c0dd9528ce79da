#ifndef RCTQSTACKEDWIDGETMANAGER_H
#define RCTQSTACKEDWIDGETMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of stacked widgets (RCTQStackedWidget).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQStackedWidgetManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)
public:
    RCTQStackedWidgetManager();
    ~RCTQStackedWidgetManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    int currentIndex() const;
    void setCurrentIndex(int index);
};

#endif // RCTQSTACKEDWIDGETMANAGER_H
