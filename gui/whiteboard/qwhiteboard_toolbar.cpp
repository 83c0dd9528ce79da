// The board's side of its tool bar: where the bar stands (at an edge, or at
// the left behind the toggle button), its slides in and out of sight, the
// toggle button, and the one open popup of a tool button with its delayed
// opening and closing. GUI thread only: the bar, its buttons and popups and
// the toggle button are widgets of the board's host widget.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/toolbar/qwbtoolbar.h"
#include "whiteboard/toolbar/qwbtoolbutton.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>

// Popups open and close this long after the pointer rests or leaves.
static const int kPopupDelayMs = 200;
// The toggle button's size; it hangs at the middle of the bar's right edge.
static const int kToggleWidth = 12;
static const int kToggleHeight = 68;
// Image menu entries, found by position (2 is the separator).
static const int kPasteEntry = 1;
static const int kRotateLeftEntry = 3;
static const int kRotateRightEntry = 4;
static const int kImageItemKind = 10;

bool QWhiteBoardPrivate::sideMode() const
{
    return toolButton & QWBTool::LockButton;
}

QPoint QWhiteBoardPrivate::hostCursorPos() const
{
    return hostWidget ? hostWidget->mapFromGlobal(QCursor::pos()) : QPoint();
}

// The bar's top y while it stands at the bottom edge; -1 without one. The
// navigation bar keeps above it. A bar in toggle mode stands at the left
// whatever toolBarPos says, so it is never a bottom bar.
int QWhiteBoardPrivate::bottomToolBarY() const
{
    if (!toolBar || toolBarPos != 4 || !sideMode())
        return -1;
    return toolBar->y();
}

void QWhiteBoardPrivate::buildToolBar(int pos)
{
    QWBToolBar *bar = new QWBToolBar(board, hostWidget, toolButton, pos);
    toolBar = bar;
    QObject::connect(bar, &QWBToolBar::enterLeave, board, &QWhiteBoard::toolbarEnterLeave);
    bar->show();
}

void QWhiteBoardPrivate::dropToolBar()
{
    // Cleared before the delete: the buttons close their popups through the
    // board while the bar goes.
    QWBToolBar *bar = toolBar;
    toolBar = nullptr;
    delete bar;
    popupButton = nullptr;
}

void QWhiteBoardPrivate::takeDownToolBar()
{
    dropToolBar();
    // With no bar the toggle button hides.
    if (!sideMode())
        board->updateToggleButtonShow(hostCursorPos());
}

void QWhiteBoardPrivate::putUpToolBar()
{
    if (sideMode() && toggleButton)
        toggleButton->hide();
    if (toolButton != 0 && toolBarPos != 0)
        buildToolBar(toolBarPos);
    board->updateToolBarPos();
    board->updateNaviBarPos();
}

void QWhiteBoardPrivate::hidePopup()
{
    if (currentPopup)
        currentPopup->hide();
    currentPopup = nullptr;
    if (popupTimer) {
        board->killTimer(popupTimer);
        popupTimer = 0;
    }
    popupButton = nullptr;
}

void QWhiteBoardPrivate::popupTimerFired()
{
    if (popupTimer)
        board->killTimer(popupTimer);
    popupTimer = 0;
    if (QWBToolButton *button = popupButton) {
        popupButton = nullptr;
        button->openPopup();
        return;
    }
    popupButton = nullptr;
    if (currentPopup && !currentPopup->geometry().contains(hostCursorPos()))
        board->closePopup(nullptr);
}

int QWhiteBoard::toolBarPos() const { return d->toolBarPos; }

void QWhiteBoard::setToolBarPos(int pos)
{
    if (pos < 1 || pos > 4) {
        wexa_warning(VoTag::WhiteBd, "invalid toolbar pos: %d", pos);
        return;
    }
    if (pos == d->toolBarPos)
        return;
    d->endAllAction();
    if (d->toolButton != 0) {
        d->takeDownToolBar();
        d->buildToolBar(pos);
    }
    d->toolBarPos = pos;
    updateToolBarPos();
    updateNaviBarPos();
}

void QWhiteBoard::updateToolBarPos()
{
    QWBToolBar *bar = d->toolBar;
    if (!bar || !d->hostWidget) {
        d->hidePopup();
        return;
    }
    const int W = d->hostWidget->width();
    const int H = d->hostWidget->height();
    const int w = bar->width();
    const int h = bar->height();
    QPoint at;
    if (!d->sideMode()) {
        at = QPoint(bar->x() < 0 ? bar->x() : 1, (H - h) / 2);
    } else {
        switch (d->toolBarPos) {
        case 1:
            at = QPoint(1, (H - h) / 2);
            break;
        case 2:
            at = QPoint((W - w) / 2, 1);
            break;
        case 3:
            at = QPoint(W - w - 2, (H - h) / 2);
            break;
        default:
            at = QPoint((W - w) / 2, H - h - 2);
            break;
        }
    }
    bar->stopMove();
    const QPoint offset = at - bar->pos();
    bar->move(at);
    if (d->currentPopup)
        d->currentPopup->move(d->currentPopup->pos() + offset);
    if (d->toggleButton)
        updateToggleButtonPos();
}

void QWhiteBoard::showHideToolBar(const QPoint &pos)
{
    QWBToolBar *bar = d->toolBar;
    if (!bar || d->currentPopup || !d->hostWidget)
        return;
    if (!d->sideMode()) {
        updateToggleButtonShow(pos);
        return;
    }
    if (d->lockToolBar)
        return;
    const int W = d->hostWidget->width();
    const int H = d->hostWidget->height();
    const int w = bar->width();
    const int h = bar->height();
    QPoint shown;
    QPoint hidden;
    bool near = false;
    switch (d->toolBarPos) {
    case 1:
        shown = QPoint(1, (H - h) / 2);
        hidden = QPoint(1 - w, shown.y());
        near = pos.x() < w + 2;
        break;
    case 2:
        shown = QPoint((W - w) / 2, 1);
        hidden = QPoint(shown.x(), 1 - h);
        near = pos.y() < h + 2;
        break;
    case 3:
        shown = QPoint(W - w - 2, (H - h) / 2);
        hidden = QPoint(W - 2, shown.y());
        near = pos.x() > W - w - 3;
        break;
    default:
        shown = QPoint((W - w) / 2, H - h - 2);
        hidden = QPoint(shown.x(), H - 2);
        near = pos.y() > H - h - 3;
        break;
    }
    // The shown rectangle grown by one pixel, both corners included.
    const QRect around(QPoint(shown.x() - 1, shown.y() - 1), QPoint(shown.x() + w, shown.y() + h));
    bar->startMove(near || around.contains(pos) ? shown : hidden);
}

void QWhiteBoard::toolbarEnterLeave(bool enter)
{
    Q_UNUSED(enter);
    if (!d->sideMode())
        updateToggleButtonShow(d->hostCursorPos());
}

// The toggle area: 12 x 68 at the middle of the bar's right edge.
static QRect toggleArea(QWBToolBar *bar, QWidget *host)
{
    const QPoint anchor = bar->mapTo(host, QPoint(bar->width(), bar->height() / 2));
    return QRect(anchor.x(), anchor.y() - kToggleHeight / 2, kToggleWidth, kToggleHeight);
}

void QWhiteBoard::updateToggleButtonShow(const QPoint &pos)
{
    QWBToolBar *bar = d->toolBar;
    bool over = false;
    if (bar && bar->geometry().contains(pos))
        over = true;
    else if (d->toggleButton)
        over = d->toggleButton->geometry().contains(pos);
    else if (bar && d->hostWidget)
        over = toggleArea(bar, d->hostWidget).contains(pos);

    if (over && bar) {
        if (!d->toggleButton) {
            QWBToolButton *button = new QWBToolButton(this, nullptr, d->hostWidget, 0);
            button->setObjectName(QStringLiteral("QWBToggleButton"));
            button->setIconSize(QSize(14, 14));
            connect(button, &QAbstractButton::clicked, this, &QWhiteBoard::toggleButtonClicked);
            connect(button, &QWBToolButton::enterLeave, this, &QWhiteBoard::toolbarEnterLeave);
            d->toggleButton = button;
            updateToggleButtonPos();
        }
        d->toggleButton->show();
        return;
    }
    if (!d->toggleButton)
        return;
    // A bar out of sight keeps its only way back.
    d->toggleButton->setVisible(bar && bar->x() < 0);
}

void QWhiteBoard::updateToggleButtonPos()
{
    QWBToolBar *bar = d->toolBar;
    QWBToolButton *button = d->toggleButton;
    if (!bar || !button || !d->hostWidget)
        return;
    button->setGeometry(toggleArea(bar, d->hostWidget));
    const int arrow = bar->x() < 0 ? 2 : 1;
    if (arrow == d->toggleArrow)
        return;
    d->toggleArrow = arrow;
    button->setIcon(QIcon(arrow == 2 ? QStringLiteral(":/wbres/rarrow.png")
                                     : QStringLiteral(":/wbres/larrow.png")));
}

void QWhiteBoard::toggleButtonClicked()
{
    QWBToolBar *bar = d->toolBar;
    if (!bar || !d->hostWidget)
        return;
    const int x = bar->x() >= 0 ? -bar->width() : 1;
    bar->move(x, (d->hostWidget->height() - bar->height()) / 2);
    if (d->toggleButton) {
        updateToggleButtonPos();
        d->toggleButton->show();
    }
}

void QWhiteBoard::setPopupLater(QWBToolButton *button)
{
    // The pointer resting on the same button keeps the first deadline.
    if (d->popupTimer && d->popupButton == button)
        return;
    if (d->popupTimer)
        killTimer(d->popupTimer);
    d->popupButton = button;
    d->popupTimer = startTimer(kPopupDelayMs, Qt::CoarseTimer);
}

void QWhiteBoard::openPopup(QWidget *popup, QWBAction *action)
{
    if (action && action == d->imageAction) {
        if (QWBAction *paste = action->actionAt(kPasteEntry))
            paste->setEnabled(QWhiteBoardPrivate::hasClipboardImage());
        bool imageSelected = false;
        for (QWBItem *item : d->scene->selectedWBItems()) {
            if (item->itemType() == kImageItemKind) {
                imageSelected = true;
                break;
            }
        }
        for (int entry : { kRotateLeftEntry, kRotateRightEntry }) {
            if (QWBAction *rotate = action->actionAt(entry))
                rotate->setEnabled(imageSelected);
        }
    }
    if (d->hideOnSShotAction)
        d->hideOnSShotAction->setChecked(d->hideOnSShot);
    if (d->currentPopup)
        d->currentPopup->hide();
    d->currentPopup = popup;
    if (popup) {
        popup->show();
        popup->raise();
    }
    if (d->popupTimer) {
        killTimer(d->popupTimer);
        d->popupTimer = 0;
    }
    d->popupButton = nullptr;
}

void QWhiteBoard::closePopup(QWBAction *action)
{
    d->hidePopup();
    if (action && action->isScreenShot() && d->toggleButton)
        d->toggleButton->hide();
}

QWidget *QWhiteBoard::currentPopup() const
{
    return d->currentPopup;
}
