#ifndef QWBTOOLBUTTON_H
#define QWBTOOLBUTTON_H

#include <wexaobject.h>

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>

class QWBAction;
class QWhiteBoard;

// One button of the board's tool bar or of a popup panel, showing its
// QWBAction. A button whose action has sub-actions opens, when the pointer
// rests on it, a QWBToolMenu or a QWBToolPopup beside itself on the side away
// from the bar's edge; the board keeps one popup open at a time and opens and
// closes them with a short delay. The toggle button of the board is a
// QWBToolButton without an action: it reports the pointer through enterLeave
// instead. GUI thread only.
class QWBToolButton : public QToolButton, public WEXAObject
{
    Q_OBJECT
public:
    // pos: the bar position the button is built for (1..4), 0 for buttons
    // inside a popup and for the toggle button.
    QWBToolButton(QWhiteBoard *board, QWBAction *action, QWidget *parent, int pos);
    ~QWBToolButton() override;

    QWBAction *action() const { return m_action; }
    int barPos() const { return m_barPos; }
    // The button's menu or popup panel, null until its first opening.
    QWidget *popup() const { return m_popup; }

Q_SIGNALS:
    void enterLeave(bool enter);

public Q_SLOTS:
    void togglePopup();
    void openPopup();
    void closePopup();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<QWhiteBoard> m_board;
    QPointer<QWBAction> m_action;
    // Owned, a child of the host widget (which may end it first).
    QPointer<QWidget> m_popup;
    int m_barPos = 0;
    // The toggle button: made without an action.
    bool m_toggle = false;
};

#endif // QWBTOOLBUTTON_H
