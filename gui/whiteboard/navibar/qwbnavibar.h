#ifndef QWBNAVIBAR_H
#define QWBNAVIBAR_H

#include <wexaobject.h>

#include <QtCore/QPointer>
#include <QtWidgets/QToolBar>

class QLabel;
class QWhiteBoard;

// The page navigation bar: first, previous, the counter (course page / course
// pages), next, last and, for documents of several pages, the page list
// button. It never changes the page: its buttons ask for one through
// gotoCoursePage(step, page) and showPageList(), the board relays them to the
// scripts, and the scripts answer with a new courseStep, which brings the
// bar up to date through updatePageInfo().
//
// Owned by the board, a child of the board's host widget, placed by the
// board (QWhiteBoard::updateNaviBarPos). GUI thread.
class QWBNaviBar : public QToolBar, public WEXAObject
{
    Q_OBJECT
public:
    QWBNaviBar(QWhiteBoard *board, QWidget *parent);

    // A step is one document page (0-based); firstStep and lastStep bound the
    // course page that holds step; page is that course page's index.
    void updatePageInfo(int step, int stepCount, int firstStep, int lastStep, int page, int pageCount);
    void showPageListButton(bool show);
    bool isPageListButtonShown() const;
    QString counterText() const;

    // Where the bar goes in a host of hostSize: centred, 5 pixels above the
    // host's bottom, or 4 pixels above a bottom tool bar whose top is at
    // bottomToolBarY (negative: no bottom tool bar).
    static QPoint placement(const QSize &hostSize, const QSize &barSize, int bottomToolBarY);

Q_SIGNALS:
    void gotoCoursePage(int step, int page);
    void showPageList();

public Q_SLOTS:
    void onFirstPage();
    void onPrevPage();
    void onNextPage();
    void onLastPage();
    void onListPage();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QAction *addButton(const char *icon, const QString &toolTip, void (QWBNaviBar::*slot)());

    // The board dies before its host widget and destroys the bar first, but
    // a host torn down first takes the bar with it.
    QPointer<QWhiteBoard> board;
    QLabel *pageLabel = nullptr;
    QAction *firstAction = nullptr;
    QAction *prevAction = nullptr;
    QAction *nextAction = nullptr;
    QAction *lastAction = nullptr;
    QAction *listSeparator = nullptr;
    QAction *listAction = nullptr;
    int step = 0;
    int stepCount = 0;
    int firstStep = 0;
    int lastStep = 0;
    int page = 0;
    int pageCount = 0;
};

#endif // QWBNAVIBAR_H
