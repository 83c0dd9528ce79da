#ifndef RCTQPOPOVER_H
#define RCTQPOPOVER_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class WEXABridge;

// A script view that floats in a window of its own beside its anchor, the
// Qt parent widget the runtime gives it: a hint shown while the mouse rests
// on the anchor (mode 0), a Qt popup (mode 1) or a panel that a click opens
// (mode 2, and any other value). Placement 1-7 picks the anchor's side
// (anything else: above, centred), space the gap kept around the anchor,
// delay the hover open and close time in ms.
//
// Shown popovers form one process-wide list; opening one closes the others.
// A press outside every shown popover and its anchor closes those of modes
// other than 1 (a mode-1 popover follows Qt's popup rules). GUI thread only.
class RCTQPopover : public QWidget, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(int mode READ getMode WRITE setMode)
    Q_PROPERTY(int placement READ getPlacement WRITE setPlacement)
    Q_PROPERTY(int space READ getSpace WRITE setSpace)
    Q_PROPERTY(int delay READ getDelay WRITE setDelay)
public:
    explicit RCTQPopover(WEXABridge *bridge);
    ~RCTQPopover() override;

    int getMode() const { return m_mode; }
    void setMode(int mode);
    int getPlacement() const { return m_placement; }
    void setPlacement(int placement) { m_placement = placement; }
    int getSpace() const { return m_space; }
    void setSpace(int space) { m_space = space; }
    int getDelay() const { return m_delay; }
    void setDelay(int delay) { m_delay = delay; }

    QWidget *anchor() const { return m_anchor.data(); }
    bool hasOpenTimer() const { return m_openTimer != 0; }
    bool hasCloseTimer() const { return m_closeTimer != 0; }

    void openNow(bool stopClose);
    void openLater(bool stopClose);
    void closeNow(bool stopOpen);
    void closeLater(bool stopOpen);
    bool containsGlobalPos(const QPoint &pos) const;
    // Moves the popover beside its anchor; nothing when the anchor is gone.
    void updatePos();

    // Hides every shown popover of a mode other than 1, or every one.
    static void closeAllOpenPopupViews(bool all);
    // The shown popovers, in the order they were shown.
    static QList<RCTQPopover *> openPopovers();

    // WEXAView
    void reactSetFrame(const QRect &frame) override;
    void setQParent(QWidget *parent) override;
    void didCloseView() override;

Q_SIGNALS:
    void onShow();
    void onHide();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class RCTQPopoverFilter;
    void stopOpenTimer();
    void stopCloseTimer();
    void showAtAnchor();
    void hideIfVisible();

    int m_mode = 0;
    int m_placement = 0;
    int m_space = 0;
    int m_delay = 0;
    int m_openTimer = 0;
    int m_closeTimer = 0;
    QPointer<QWidget> m_anchor;
};

#endif // RCTQPOPOVER_H
