#ifndef RCTQTOOLBARMANAGER_H
#define RCTQTOOLBARMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

#include <QtCore/QPointer>

class RCTQToolBarStyle;

// View manager of tool bars (RCTQToolBar). The tool bars of one bridge share
// one style, a child of the bridge, found again (or made) when it is gone.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQToolBarManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQToolBarManager();
    ~RCTQToolBarManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

private:
    QPointer<RCTQToolBarStyle> m_toolBarStyle;
};

#endif // RCTQTOOLBARMANAGER_H
