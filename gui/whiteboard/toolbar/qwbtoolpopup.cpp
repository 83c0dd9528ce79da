// The tool buttons' menus and popup panels. GUI thread only.
#include "whiteboard/toolbar/qwbtoolpopup.h"
#include "whiteboard/toolbar/qwbtoolbutton.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/qwhiteboard.h"

#include "core/kit/voguikit.h"

#include <QtWidgets/QBoxLayout>

QWBToolMenu::QWBToolMenu(QWhiteBoard *board, QWidget *parent, const QList<QWBAction *> &actions)
    : QMenu(parent), WEXAObject("QWBToolMenu"), m_board(board)
{
    setObjectName(QStringLiteral("QWBToolMenu"));
    setCursor(Qt::ArrowCursor);
    // A plain child of the host: shown, hidden and placed by the board.
    setWindowFlags(Qt::Widget);
    for (QWBAction *action : actions)
        addAction(action);
    connect(this, &QMenu::triggered, this, &QWBToolMenu::onTriggered);
}

void QWBToolMenu::enterEvent(QEvent *event)
{
    QMenu::enterEvent(event);
}

void QWBToolMenu::leaveEvent(QEvent *event)
{
    if (m_board)
        m_board->setPopupLater(nullptr);
    QMenu::leaveEvent(event);
}

void QWBToolMenu::onTriggered(QAction *action)
{
    // The entry reaches its board slot through its own connection.
    Q_UNUSED(action);
    if (m_board)
        m_board->closePopup(nullptr);
}

QWBToolPopup::QWBToolPopup(QWhiteBoard *board, QWidget *parent, const QList<QWBAction *> &actions,
                           bool row)
    : QWidget(parent), WEXAObject("QWBToolPopup"), m_board(board)
{
    setObjectName(QStringLiteral("QWBToolPopup"));
    setCursor(Qt::ArrowCursor);
    if (row)
        m_layout = new QHBoxLayout(this);
    else
        m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(1);
    for (QWBAction *action : actions) {
        QWBToolButton *button = new QWBToolButton(board, action, this, 0);
        button->setMinimumSize(32, 28);
        button->setIconSize(QSize(20, 20));
        if (row)
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
        else
            button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_layout->addWidget(button, 1);
    }
}

void QWBToolPopup::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // The style sheet's rule for "QWBToolPopup" draws border and background.
    voPaintWidgetBackground(this);
}
