/*
 * Builds the row of window buttons and keeps it in step with the window that hosts the view. The
 * window is looked up through the root view whenever the row gets a new parent; an event filter on
 * it then switches between Maximize and Restore. Clicks from all four buttons arrive in one slot,
 * which tells them apart by sender.
 */
#include "controls/rctqsysbutton.h"
#include "core/kit/voguikit.h"

#include <wexarootview.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

RCTQSysButton::RCTQSysButton()
    : QWidget(nullptr)
    , WEXAView("RCTQSysButton", this, 0x100)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_minimizeButton = addButton("Minimize", tr("Minimize"));
    m_maximizeButton = addButton("Maximize", tr("Maximize"));
    m_restoreButton = addButton("Restore", tr("Restore"));
    m_closeButton = addButton("Close", tr("Close"));
    // No window is known yet, so updateButtons could not choose; the row starts as for a window
    // that is not maximized.
    m_restoreButton->hide();
}

RCTQSysButton::~RCTQSysButton()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QPushButton *RCTQSysButton::addButton(const char *name, const QString &toolTip)
{
    auto *button = new QPushButton(this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    // A click must not take the keyboard focus from the window's content.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, &RCTQSysButton::toolButtonClicked);
    m_layout->addWidget(button);
    return button;
}

void RCTQSysButton::setMinimize(bool on)
{
    m_minimize = on;
    m_minimizeButton->setVisible(on);
}

void RCTQSysButton::setMaximize(bool on)
{
    m_maximize = on;
    if (!on) {
        m_maximizeButton->hide();
        m_restoreButton->hide();
        return;
    }
    // Before a window is known this changes nothing; the choice is then made when changeEvent
    // finds the window.
    updateButtons();
}

void RCTQSysButton::updateButtons()
{
    if (!m_window || !m_maximize)
        return;
    // Tests one flag of several: a window both minimized and maximized still counts as maximized
    // and gets Restore.
    const bool maximized = m_window->windowState() & Qt::WindowMaximized;
    m_maximizeButton->setVisible(!maximized);
    m_restoreButton->setVisible(maximized);
}

QWidget *RCTQSysButton::hostWindow() const
{
    WEXARootView *root = rootView();
    return root ? root->hostWidget() : nullptr;
}

bool RCTQSysButton::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends this event after the state has changed, so updateButtons reads the new one. The
    // event is only observed and still reaches the window.
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        updateButtons();
    return QWidget::eventFilter(watched, event);
}

void RCTQSysButton::paintEvent(QPaintEvent *) { voPaintWidgetBackground(this); }

void RCTQSysButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        // The filter leaves the old window first, or that window would go on driving the buttons
        // after a move to another one.
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = hostWindow();
        if (m_window) {
            updateButtons();
            m_window->installEventFilter(this);
        }
    }
    QWidget::changeEvent(event);
}

void RCTQSysButton::toolButtonClicked()
{
    QWidget *window = hostWindow();
    if (!window)
        return;
    QObject *button = sender();
    if (button == m_minimizeButton) {
        window->showMinimized();
    } else if (button == m_maximizeButton) {
        window->showMaximized();
    } else if (button == m_restoreButton) {
        window->showNormal();
    } else if (button == m_closeButton) {
        // The window may refuse the close event and stay open.
        QCloseEvent close;
        // sendEvent delivers at once and does not take ownership, so the event may live on the
        // stack.
        QCoreApplication::sendEvent(window, &close);
    }
}
