#ifndef RCTQTOOLBAR_H
#define RCTQTOOLBAR_H

#include "voguiglobal.h"

#include <wexaobject.h>
#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidgetAction>

class WEXABridge;
class RCTQSharedWidget;

// A script tool bar: each script subview is one item, wrapped in a widget
// action, so that it shows in the bar or, when the bar is too short, in the
// bar's overflow menu. Made by RCTQToolBarManager and owned by the runtime;
// GUI thread.
class RCTQToolBar : public QToolBar, public WEXAView
{
    Q_OBJECT
public:
    explicit RCTQToolBar(WEXABridge *bridge);
    ~RCTQToolBar() override;

    void insertReactSubview(int index, WEXAView *subview) override;
    void removeReactSubview(WEXAView *subview) override;
    void didUpdateReactSubviews() override;

private:
    QPointer<WEXABridge> m_bridge;
};

// The action of one script view in a tool bar. Every place that shows the
// action (the bar, the overflow menu) gets a shared widget; the newest one
// holds the view, and when it goes the view returns to the one before.
// A child of the tool bar; deletes itself after its view's widget is gone.
class RCTQWidgetAction : public QWidgetAction, public WEXAObject
{
    Q_OBJECT
public:
    RCTQWidgetAction(WEXAView *shared, QObject *parent);
    ~RCTQWidgetAction() override;

    RCTQSharedWidget *activeWidget() const { return m_activeWidget; }
    int widgetCount() const { return m_widgets.size(); }

protected:
    QWidget *createWidget(QWidget *parent) override;
    void deleteWidget(QWidget *widget) override;

private:
    void sharedDestroyed();
    void widgetDestroyed(QObject *object);
    void updateActiveWidget();

    WEXAView *m_shared;
    QPointer<QWidget> m_sharedWidget; // the view's widget: m_shared is valid while it lives
    QPointer<RCTQSharedWidget> m_activeWidget;
    QList<RCTQSharedWidget *> m_widgets; // oldest first
    QMetaObject::Connection m_sharedConnection;
};

// A place that shows a tool-bar item: it holds the script view's widget
// while it is the active place, and takes its size hints from the view.
// It never owns the view: the view's widget leaves it before it goes.
class RCTQSharedWidget : public QWidget, public WEXAObject
{
    Q_OBJECT
public:
    RCTQSharedWidget(WEXAView *shared, QWidget *parent);
    ~RCTQSharedWidget() override;

    void setActiveWidget(bool active);
    bool isActive() const { return m_active; }
    // Takes the view's widget out when it is inside this widget.
    void releaseView();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *viewWidget() const { return m_sharedWidget; }

    WEXAView *m_shared;
    QPointer<QWidget> m_sharedWidget;
    bool m_active = false;
};

// The tool bars' style: a 16-pixel extension area and light double-chevron
// arrows on the overflow button. One per bridge, a child of the bridge.
class RCTQToolBarStyle : public QProxyStyle, public WEXAObject
{
    Q_OBJECT
public:
    RCTQToolBarStyle();
    ~RCTQToolBarStyle() override;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption *option = nullptr,
                           const QWidget *widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    // A pixmap of XPM data, kept in Qt's pixmap cache under the data's
    // address.
    static QPixmap cachedXpmPixmap(const char *const *xpm);
};

#endif // RCTQTOOLBAR_H
