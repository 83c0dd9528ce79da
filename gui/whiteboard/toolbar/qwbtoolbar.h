#ifndef QWBTOOLBAR_H
#define QWBTOOLBAR_H

#include <wexaobject.h>

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QBoxLayout;
class QPropertyAnimation;
class QWhiteBoard;

// The board's floating tool bar: one QWBToolButton per tool action of the
// board, in a column (bar at the left or right edge) or a row (top or
// bottom). It lies over the board as a child of the board's host widget; the
// board builds, shows, places and destroys it (QWhiteBoard::updateToolBarPos)
// and slides it in and out of sight with startMove. GUI thread only.
class QWBToolBar : public QWidget, public WEXAObject
{
    Q_OBJECT
public:
    // pos is the board's toolBarPos (1 left, 2 top, 3 right, 4 bottom); the
    // buttons come from the board's tool actions, the mask is not read.
    QWBToolBar(QWhiteBoard *board, QWidget *parent, int toolButton, int pos);
    ~QWBToolBar() override;

    // Slides the bar to pos in 250 ms. A new target given while a slide runs
    // is taken up when that slide ends.
    void startMove(const QPoint &pos);
    void stopMove();
    bool isMoving() const;
    // Where the running or pending slide ends; (-1, -1) for none.
    QPoint moveTarget() const { return m_moveTarget; }
    QBoxLayout *boxLayout() const { return m_layout; }

Q_SIGNALS:
    void enterLeave(bool enter);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    void moveFinished();

private:
    void runAnimation();

    // The board owns the bar and destroys it first, but the host may end
    // the bar alone.
    QPointer<QWhiteBoard> m_board;
    QBoxLayout *m_layout = nullptr;
    QPropertyAnimation *m_moveAnimation = nullptr;
    QPoint m_moveTarget{ -1, -1 };
};

#endif // QWBTOOLBAR_H
