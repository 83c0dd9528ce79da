#ifndef RCTQTABBAR_H
#define RCTQTABBAR_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaobject.h>
#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QTabBar>

class WEXABridge;

// The small close button placed on tabs whose item asks for one.
// Qt child of its tab bar; GUI thread.
class HbTabCloseButton : public QAbstractButton, public WEXAObject
{
    Q_OBJECT
public:
    explicit HbTabCloseButton(QWidget *parent = nullptr);
    ~HbTabCloseButton() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// A script's row of tabs driven by `items` (maps of "text", "tooltip",
// "data", "closable"). Every event carries the tab's index and data value;
// the current index is a controlled value applied quietly.
// Made by RCTQTabBarManager and owned by the runtime; GUI thread.
class RCTQTabBar : public QTabBar, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(QVariant items READ getItems WRITE setItems)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQTabBar(WEXABridge *bridge);
    ~RCTQTabBar() override;

    void setItems(const QVariant &items);
    QVariant getItems() const { return m_items; }
    int currentIndexJS() const { return m_currentIndexJS; }
    void setCurrentIndexJS(int index);
    int getMostRecentEventCount() const { return m_controlled.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_controlled.setMostRecentEventCount(count); }

    // The side on which close buttons sit in the current style.
    QTabBar::ButtonPosition closeSide() const;

Q_SIGNALS:
    void currentChanged(int index, const QVariant &data);
    void tabBarClicked(int index, const QVariant &data);
    void tabBarDoubleClicked(int index, const QVariant &data);
    void tabCloseRequested(int index, const QVariant &data);
    void tabContextMenu(int index, const QVariant &data, const QVariant &ev);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // While a new item list goes in, no tab is measured (see setItems).
    QSize tabSizeHint(int index) const override;

private:
    QVariant dataAt(int index) const { return index >= 0 ? tabData(index) : QVariant(); }
    void installCloseButton(int index);
    void onTabMoved(int from, int to);
    void closeTab();
    bool passesOn(QMouseEvent *event) const;

    QPointer<WEXABridge> m_bridge;
    int m_currentIndexJS = 0;
    VoControlledValue m_controlled;
    bool m_pressPassedOn = false;
    bool m_filling = false;
    QVariantList m_items;
};

#endif // RCTQTABBAR_H
