#ifndef QWBACTION_H
#define QWBACTION_H

#include <wexaobject.h>

#include <QtCore/QList>
#include <QtWidgets/QAction>

class QActionGroup;
class QToolButton;

// The action behind one button of the board's tool bar: the board's command
// id it stands for (a tool value or a choice index), an optional group of
// sub-actions (a tool group or a drop-down), whether the sub-actions open as
// a menu or a popup panel, and the screen-capture mark.
//
// The action owns its group and the group owns the sub-actions, so
// destroying the action destroys them all. GUI thread only.
class QWBAction : public QAction, public WEXAObject
{
    Q_OBJECT

public:
    explicit QWBAction(QObject *parent = nullptr);
    ~QWBAction() override;

    // A new sub-action, appended; the group is made on first use.
    QWBAction *addAction();
    // The sub-action at index, or null when there is none.
    QWBAction *actionAt(int index) const;
    // The first sub-action with command, or null.
    QWBAction *actionByCommand(int command) const;
    // The first checked sub-action, or null.
    QWBAction *checkedAction() const;
    QList<QWBAction *> subActions() const { return m_subActions; }
    QActionGroup *group() const { return m_group; }

    // The tool button that shows the action (the last widget it was added
    // to when that is a tool button), or null.
    QToolButton *lastToolButton() const;
    // The tool button behind a slot's sender: the sender itself, or the
    // button of a sending QWBAction; null otherwise.
    static QToolButton *senderToButton(QObject *sender);

    int command() const { return m_command; }
    void setCommand(int command) { m_command = command; }
    bool useMenu() const { return m_useMenu; }
    void setUseMenu(bool on) { m_useMenu = on; }
    bool isScreenShot() const { return m_isScreenShot; }
    void setIsScreenShot(bool on) { m_isScreenShot = on; }

private:
    QActionGroup *m_group = nullptr;
    QList<QWBAction *> m_subActions;
    int m_command = 0;
    bool m_useMenu = false;
    bool m_isScreenShot = false;
};

#endif // QWBACTION_H
