#ifndef RCTQGUIUTILS_H
#define RCTQGUIUTILS_H

#include "voguiglobal.h"

#include <wexaobject.h>

class QWidget;

// Placement helpers: keep a widget inside its parent, centre it on its
// parent or its screen, give it a drop shadow. Stateless; call them on the
// GUI thread.
class RCTQGuiUtils : public WEXAObject
{
public:
    RCTQGuiUtils();
    ~RCTQGuiUtils() override;

    // Both do nothing for a widget without a parent widget.
    static void moveInsideParent(QWidget *widget);
    static void moveToParentCenter(QWidget *widget);
    static void moveToScreenCenter(QWidget *widget);
    static void setShadow(QWidget *widget, int xOffset, int yOffset, int blurRadius);
};

#endif // RCTQGUIUTILS_H
