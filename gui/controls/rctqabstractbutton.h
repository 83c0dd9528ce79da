#ifndef RCTQABSTRACTBUTTON_H
#define RCTQABSTRACTBUTTON_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"
#include "core/kit/voimagehandler.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtCore/QVariant>

class QAbstractButton;
class QPainter;
class QStyleOption;
class WEXABridge;
class WEXAImageSource;

// The view part shared by the script's buttons (push, check, radio and tool
// buttons): the check state, a controlled value applied with the button's
// signals live, so that a script's change comes back as onToggled like a
// click; the icon, loaded from a script image source; the icon size. Each
// button class derives from its Qt class first and from this second, so this
// is the button's WEXAView part. GUI thread.
class RCTQAbstractButton : public VoControlView
{
public:
    RCTQAbstractButton(const char *viewName, QAbstractButton *button, int flags);
    ~RCTQAbstractButton() override;

    bool isCheckedJS() const;
    void setCheckedJS(bool checked);
    QVariant getIconJS() const { return m_icon; }
    void setIconJS(const QVariant &icon);
    QVariant getIconSizeJS() const { return m_iconSize; }
    void setIconSizeJS(const QVariant &size);
    int getMostRecentEventCount() const { return m_checked.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_checked.setMostRecentEventCount(count); }

    // Requests the icon's load; the button shows it when the load ends.
    virtual void setIconSource(const WEXAImageSource &source) = 0;

protected:
    // The button's share of the icon handling: requests go through one
    // handler, and a finished load becomes the icon (a failed one changes
    // nothing).
    template<class Button>
    void loadIcon(WEXABridge *bridge, const WEXAImageSource &source, Button *button,
                  void (Button::*completion)(int, const QString &, const QString &))
    {
        m_iconHandler.load(bridge, source, button, completion);
    }
    void iconLoaded();

private:
    QPointer<QAbstractButton> m_button;
    VoControlledValue m_checked;
    QVariant m_icon;
    QVariant m_iconSize;
    VoImageHandler m_iconHandler;
};

// Draws the view's group-box frame and clips the painter to the view's border
// path, so that the button's drawing stays inside the border. Without a border
// path nothing is drawn and the clip is left alone. Called by the buttons'
// paint handlers, between their style option and their own drawing.
VOGUI_EXPORT void ZUDDrawClipBorder(QPainter *painter, QStyleOption *option, WEXAView *view);

// ZUDDrawClipBorder's work for a given border path (the view's, or a test's).
void voDrawClipBorder(QPainter *painter, QStyleOption *option, QWidget *widget, const QPainterPath &border);

#endif // RCTQABSTRACTBUTTON_H
