/*
 * Keeps a copy of the course position and turns button clicks into page requests computed from it.
 * updatePageInfo is where that copy, the button states and the counter change; the slots read it
 * and emit a signal without touching it. Until an answer arrives, a second click therefore asks
 * for the same page again. A change of the bar's size goes back to the board, which places the bar
 * anew.
 */
#include "whiteboard/navibar/qwbnavibar.h"
#include "whiteboard/qwhiteboard.h"

#include <QtCore/QEvent>
#include <QtGui/QIcon>
#include <QtWidgets/QLabel>

QWBNaviBar::QWBNaviBar(QWhiteBoard *board, QWidget *parent)
    : QToolBar(parent), WEXAObject("QWBNaviBar"), board(board)
{
    setObjectName(QStringLiteral("QWBNaviBar"));
    setCursor(Qt::ArrowCursor);
    setIconSize(QSize(13, 13));
    firstAction = addButton(":/wbres/first_page.png", QWhiteBoard::tr("First page"), &QWBNaviBar::onFirstPage);
    addSeparator();
    prevAction = addButton(":/wbres/prev_page.png", QWhiteBoard::tr("Previous page"), &QWBNaviBar::onPrevPage);
    pageLabel = new QLabel(this);
    pageLabel->setFixedWidth(60);
    pageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    pageLabel->setStyleSheet(QStringLiteral("margin-left: 4px; margin-right: 4px; color: #dddddd;"));
    pageLabel->setText(QStringLiteral("0/0"));
    addWidget(pageLabel);
    nextAction = addButton(":/wbres/next_page.png", QWhiteBoard::tr("Next page"), &QWBNaviBar::onNextPage);
    addSeparator();
    lastAction = addButton(":/wbres/last_page.png", QWhiteBoard::tr("Last page"), &QWBNaviBar::onLastPage);
    listSeparator = addSeparator();
    // The list button and its separator start hidden and are switched together by
    // showPageListButton.
    listSeparator->setVisible(false);
    listAction = addButton(":/wbres/list_page.png", QWhiteBoard::tr("Page list"), &QWBNaviBar::onListPage);
    listAction->setVisible(false);
}

// The action belongs to the tool bar, and the icon path must be Latin-1. The slot takes no
// argument, so the checked flag of triggered is dropped.
QAction *QWBNaviBar::addButton(const char *icon, const QString &toolTip, void (QWBNaviBar::*slot)())
{
    QAction *action = addAction(QIcon(QString::fromLatin1(icon)), QString());
    action->setToolTip(toolTip);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void QWBNaviBar::updatePageInfo(int newStep, int newStepCount, int newFirstStep, int newLastStep,
                                int newPage, int newPageCount)
{
    step = newStep;
    stepCount = newStepCount;
    firstStep = newFirstStep;
    lastStep = newLastStep;
    firstAction->setEnabled(step >= 1);
    prevAction->setEnabled(step >= 1);
    // With no steps at all this compares 0 < -1, so the forward buttons are off as well.
    nextAction->setEnabled(step < stepCount - 1);
    lastAction->setEnabled(step < stepCount - 1);
    // Checked after the buttons are set, because the step can move inside one course page while
    // the counter text stays the same. The initial 0 and 0 match the "0/0" set in the constructor.
    if (newPage == page && newPageCount == pageCount)
        return;
    page = newPage;
    pageCount = newPageCount;
    // The index is 0-based and the text 1-based: page 2 of 5 reads "3/5".
    pageLabel->setText(pageCount <= 0 ? QStringLiteral("0/0")
                                      : QStringLiteral("%1/%2").arg(page + 1).arg(pageCount));
}

void QWBNaviBar::showPageListButton(bool show)
{
    if (listAction->isVisible() == show)
        return;
    listSeparator->setVisible(show);
    listAction->setVisible(show);
    // Comes after the visibility changes, so that sizeHint() counts the button; the resulting
    // resize event makes the board centre the bar again.
    resize(sizeHint());
}

bool QWBNaviBar::isPageListButtonShown() const { return listAction->isVisible(); }
QString QWBNaviBar::counterText() const { return pageLabel->text(); }

QPoint QWBNaviBar::placement(const QSize &hostSize, const QSize &barSize, int bottomToolBarY)
{
    // A bar of 200 x 30 in a host of 800 x 600 goes to (300, 565), or to (300, 516) above a tool
    // bar whose top is at 550.
    const int x = (hostSize.width() - barSize.width()) / 2;
    const int y = bottomToolBarY >= 0 ? bottomToolBarY - barSize.height() - 4
                                      : hostSize.height() - barSize.height() - 5;
    return QPoint(x, y);
}

void QWBNaviBar::onFirstPage()
{
    // The slots are public and repeat the range check, so a call that bypasses a disabled button
    // emits nothing.
    if (stepCount > 0 && step > 0)
        emit gotoCoursePage(0, 0);
}

void QWBNaviBar::onPrevPage()
{
    // Stepping back from the first step of a course page enters the page before: with firstStep 4
    // and page 2, step 4 asks for (3, 1) and step 5 for (4, 2).
    if (stepCount > 0 && step > 0)
        emit gotoCoursePage(step - 1, step <= firstStep ? page - 1 : page);
}

void QWBNaviBar::onNextPage()
{
    // The mirror case: with lastStep 7 and page 2, step 7 asks for (8, 3) and step 6 for (7, 2).
    if (stepCount > 0 && step < stepCount - 1)
        emit gotoCoursePage(step + 1, lastStep <= step ? page + 1 : page);
}

void QWBNaviBar::onLastPage()
{
    // Both counts become 0-based indexes of the last step and the last course page.
    if (stepCount > 0 && step < stepCount - 1)
        emit gotoCoursePage(stepCount - 1, pageCount - 1);
}

void QWBNaviBar::onListPage()
{
    emit showPageList();
}

bool QWBNaviBar::event(QEvent *event)
{
    // The tool bar would track hovering for its own handle; the bar has none.
    if (event->type() == QEvent::HoverMove)
        return QWidget::event(event);
    return QToolBar::event(event);
}

void QWBNaviBar::paintEvent(QPaintEvent *event)
{
    QToolBar::paintEvent(event);
}

void QWBNaviBar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
}

void QWBNaviBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The guarded pointer turns null when the board is gone, and a resize after that places
    // nothing.
    if (board)
        board->updateNaviBarPos();
}
