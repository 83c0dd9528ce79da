#ifndef RCTQPOPOVERMANAGER_H
#define RCTQPOPOVERMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of popovers (RCTQPopover); lets scripts open and close a
// popover by its view tag.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQPopoverManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQPopoverManager();
    ~RCTQPopoverManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;
    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    Q_INVOKABLE WEXA_METHOD_UI void show(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void hide(const QVariant &reactTag);

private:
    class RCTQPopover *popover(const QVariant &reactTag) const;
};

#endif // RCTQPOPOVERMANAGER_H
