// The board's tool bar: its buttons, background and slides. Lives on the GUI
// thread with its board.
#include "whiteboard/toolbar/qwbtoolbar.h"
#include "whiteboard/toolbar/qwbtoolbutton.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/qwhiteboard.h"

#include "core/kit/voguikit.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QBoxLayout>

static const int kSlideMs = 250;

QWBToolBar::QWBToolBar(QWhiteBoard *board, QWidget *parent, int toolButton, int pos)
    : QWidget(parent), WEXAObject("QWBToolBar"), m_board(board)
{
    // The board's tool actions say which buttons exist; the mask made them.
    Q_UNUSED(toolButton);
    setObjectName(QStringLiteral("QWBToolBar"));
    setCursor(Qt::ArrowCursor);
    if (pos == 2 || pos == 4)
        m_layout = new QHBoxLayout(this);
    else
        m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(1);
    if (board) {
        for (QWBAction *action : board->toolActions()) {
            QWBToolButton *button = new QWBToolButton(board, action, this, pos);
            button->setMinimumSize(32, 28);
            button->setIconSize(QSize(20, 20));
            m_layout->addWidget(button);
        }
    }
    // The board places the bar by its size before showing it.
    resize(sizeHint());
}

QWBToolBar::~QWBToolBar()
{
    // The buttons close and destroy their popups while the bar's layout and
    // the board still stand.
    qDeleteAll(findChildren<QWBToolButton *>(QString(), Qt::FindDirectChildrenOnly));
}

void QWBToolBar::startMove(const QPoint &pos)
{
    if (pos == m_moveTarget)
        return;
    if (isMoving()) {
        // The running slide ends where it was going; moveFinished goes on.
        m_moveTarget = pos;
        return;
    }
    if (this->pos() == pos)
        return;
    m_moveTarget = pos;
    if (!m_moveAnimation) {
        m_moveAnimation = new QPropertyAnimation(this, QByteArrayLiteral("pos"), this);
        // The next slide starts from the event loop, never inside the
        // animation's own signal.
        connect(m_moveAnimation, &QAbstractAnimation::finished, this, &QWBToolBar::moveFinished,
                Qt::QueuedConnection);
    }
    runAnimation();
}

void QWBToolBar::runAnimation()
{
    m_moveAnimation->setDuration(kSlideMs);
    m_moveAnimation->setStartValue(pos());
    m_moveAnimation->setEndValue(m_moveTarget);
    m_moveAnimation->start(QAbstractAnimation::KeepWhenStopped);
}

void QWBToolBar::moveFinished()
{
    if (m_moveTarget == QPoint(-1, -1) || !m_moveAnimation)
        return;
    if (pos() == m_moveTarget) {
        m_moveTarget = QPoint(-1, -1);
        return;
    }
    runAnimation();
}

void QWBToolBar::stopMove()
{
    if (m_moveAnimation)
        m_moveAnimation->stop();
    m_moveTarget = QPoint(-1, -1);
}

bool QWBToolBar::isMoving() const
{
    return m_moveAnimation && m_moveAnimation->state() == QAbstractAnimation::Running;
}

void QWBToolBar::enterEvent(QEvent *event)
{
    emit enterLeave(true);
    QWidget::enterEvent(event);
}

void QWBToolBar::leaveEvent(QEvent *event)
{
    emit enterLeave(false);
    QWidget::leaveEvent(event);
}

void QWBToolBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // The style sheet's rule for "QWBToolBar" draws border and background.
    voPaintWidgetBackground(this);
}

void QWBToolBar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
}

void QWBToolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A bar that grows or shrinks keeps its place at its edge.
    if (m_board)
        m_board->updateToolBarPos();
}
