#ifndef RCTQSYSBUTTON_H
#define RCTQSYSBUTTON_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QHBoxLayout;
class QPushButton;

// The title-bar buttons of a script's window: Minimize, Maximize, Restore and
// Close in a row, acting on the window that hosts the view. It watches that
// window's state so that exactly one of Maximize and Restore shows while
// maximising is offered. Style sheets select the buttons by their object
// names ("Minimize", "Maximize", "Restore", "Close").
// Made by RCTQSysButtonManager and owned by the runtime; GUI thread.
class RCTQSysButton : public QWidget, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(bool minimize READ getMinimize WRITE setMinimize)
    Q_PROPERTY(bool maximize READ getMaximize WRITE setMaximize)
public:
    RCTQSysButton();
    ~RCTQSysButton() override;

    bool getMinimize() const { return m_minimize; }
    void setMinimize(bool on);
    bool getMaximize() const { return m_maximize; }
    void setMaximize(bool on);
    // Shows Maximize or Restore after the watched window's state.
    void updateButtons();

    // The window watched, or null.
    QWidget *watchedWindow() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void toolButtonClicked();

private:
    QWidget *hostWindow() const;
    QPushButton *addButton(const char *name, const QString &toolTip);

    // The root view's host widget may go before the view: guarded.
    QPointer<QWidget> m_window;
    QHBoxLayout *m_layout;
    QPushButton *m_minimizeButton;
    QPushButton *m_maximizeButton;
    QPushButton *m_restoreButton;
    QPushButton *m_closeButton;
    bool m_minimize = true;
    bool m_maximize = true;
};

#endif // RCTQSYSBUTTON_H
