// The tool bar's buttons and their popups. GUI thread only.
#include "whiteboard/toolbar/qwbtoolbutton.h"
#include "whiteboard/toolbar/qwbtoolpopup.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/qwhiteboard.h"

#include "core/kit/voguikit.h"

#include <wexalog.h>

QWBToolButton::QWBToolButton(QWhiteBoard *board, QWBAction *action, QWidget *parent, int pos)
    : QToolButton(parent), WEXAObject("QWBToolButton"), m_board(board), m_action(action), m_barPos(pos), m_toggle(!action)
{
    // The toggle button stops here: it has no action to show and only reports the pointer.
    if (!action)
        return;
    setObjectName(QStringLiteral("QWBToolButton"));
    setDefaultAction(action);
    // Checkable buttons under the same parent then exclude each other.
    if (action->isCheckable())
        setAutoExclusive(true);
    // Pressing the screen capture closes any open popup first, so that the
    // capture does not show it, and hides the toggle button.
    if (action->isScreenShot())
        connect(this, &QAbstractButton::pressed, this, &QWBToolButton::closePopup);
}

QWBToolButton::~QWBToolButton()
{
    // The popup is a child of the host, not of this button, so it must be deleted here. The
    // pointer is null if the host has already destroyed it.
    if (m_popup) {
        if (m_board)
            m_board->closePopup(nullptr);
        delete m_popup.data();
    }
}

void QWBToolButton::togglePopup()
{
    if (!m_board)
        return;
    // Any open popup counts, even another button's: it is closed and this one's is not opened.
    if (!m_board->currentPopup())
        openPopup();
    else
        m_board->closePopup(m_action);
}

void QWBToolButton::openPopup()
{
    if (!m_board || !m_action)
        return;
    QWidget *host = m_board->hostWidget();
    // Built at the first opening and reused, so later changes to the sub-actions do not reach it.
    // It is built again if the host destroyed it.
    if (!m_popup) {
        const QList<QWBAction *> actions = m_action->subActions();
        if (m_action->useMenu())
            m_popup = new QWBToolMenu(m_board, host, actions);
        else
            m_popup = new QWBToolPopup(m_board, host, actions, m_barPos == 1 || m_barPos == 3);
    }
    // The popup is placed in the host's coordinates. For a bar at the left, a button at (1, 40) of
    // 32 by 28 puts it at (35, 39).
    const QPoint b = host ? mapTo(host, QPoint(0, 0)) : pos();
    const QSize size = m_popup->sizeHint();
    QPoint at;
    switch (m_barPos) {
    case 1:
        at = QPoint(b.x() + width() + 2, b.y() - 1);
        break;
    case 2:
        at = QPoint(b.x() - 1, b.y() + height() + 2);
        break;
    case 3:
        at = QPoint(b.x() - size.width() - 2, b.y() - 1);
        break;
    case 4:
        at = QPoint(b.x() - 1, b.y() - size.height() - 2);
        break;
    default:
        wexa_warning(VoTag::WBToolBtn, "invalid bar pos: %d", m_barPos);
        at = b;
        break;
    }
    m_popup->setGeometry(QRect(at, size));
    m_board->openPopup(m_popup, m_action);
}

void QWBToolButton::closePopup()
{
    if (m_board)
        m_board->closePopup(m_action);
}

void QWBToolButton::enterEvent(QEvent *event)
{
    // Resting on a button only asks the board for a delayed opening; leaving withdraws the request
    // with nullptr. Disabled buttons and those without sub-actions ask for nothing.
    if (m_toggle) {
        emit enterLeave(true);
    } else if (m_board && m_action && isEnabled() && !m_action->subActions().isEmpty()) {
        m_board->setPopupLater(this);
    }
    QToolButton::enterEvent(event);
}

void QWBToolButton::leaveEvent(QEvent *event)
{
    if (m_toggle) {
        emit enterLeave(false);
    } else if (m_board) {
        m_board->setPopupLater(nullptr);
    }
    QToolButton::leaveEvent(event);
}
