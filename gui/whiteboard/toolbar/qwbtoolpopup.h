#ifndef QWBTOOLPOPUP_H
#define QWBTOOLPOPUP_H

#include <wexaobject.h>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

class QBoxLayout;
class QWBAction;
class QWhiteBoard;

// A tool button's sub-actions as a drop-down menu. It is an ordinary child
// of the board's host widget, not a popup window, so the board shows, hides
// and places it like a popup panel. Owned by its tool button. GUI thread.
class QWBToolMenu : public QMenu, public WEXAObject
{
    Q_OBJECT
public:
    QWBToolMenu(QWhiteBoard *board, QWidget *parent, const QList<QWBAction *> &actions);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private Q_SLOTS:
    void onTriggered(QAction *action);

private:
    QPointer<QWhiteBoard> m_board;
};

// A tool button's sub-actions as a strip of small tool buttons, a row beside
// a bar in a column and a column beside a bar in a row. A child of the
// board's host widget, owned by its tool button. GUI thread.
class QWBToolPopup : public QWidget, public WEXAObject
{
    Q_OBJECT
public:
    QWBToolPopup(QWhiteBoard *board, QWidget *parent, const QList<QWBAction *> &actions, bool row);

    QBoxLayout *boxLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWhiteBoard> m_board;
    QBoxLayout *m_layout = nullptr;
};

#endif // QWBTOOLPOPUP_H
