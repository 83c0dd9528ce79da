#include "whiteboard/actions/qwbaction.h"

#include <QtWidgets/QActionGroup>
#include <QtWidgets/QToolButton>

QWBAction::QWBAction(QObject *parent) : QAction(parent), WEXAObject("QWBAction")
{
}

// The group, a Qt child, goes with QAction's destructor and takes the
// sub-actions with it.
QWBAction::~QWBAction() = default;

QWBAction *QWBAction::addAction()
{
    if (!m_group)
        m_group = new QActionGroup(this);
    // A QAction made with a group as parent joins that group.
    QWBAction *action = new QWBAction(m_group);
    m_subActions.append(action);
    // A sub-action destroyed on its own must not stay behind as a dangling
    // entry (only the address is compared: the object is gone).
    connect(action, &QObject::destroyed, this, [this, action]() { m_subActions.removeAll(action); });
    return action;
}

QWBAction *QWBAction::actionAt(int index) const
{
    return index >= 0 && index < m_subActions.size() ? m_subActions.at(index) : nullptr;
}

QWBAction *QWBAction::actionByCommand(int command) const
{
    for (QWBAction *action : m_subActions) {
        if (action->command() == command)
            return action;
    }
    return nullptr;
}

QWBAction *QWBAction::checkedAction() const
{
    for (QWBAction *action : m_subActions) {
        if (action->isChecked())
            return action;
    }
    return nullptr;
}

QToolButton *QWBAction::lastToolButton() const
{
    const QList<QWidget *> widgets = associatedWidgets();
    return widgets.isEmpty() ? nullptr : qobject_cast<QToolButton *>(widgets.last());
}

QToolButton *QWBAction::senderToButton(QObject *sender)
{
    if (QToolButton *button = qobject_cast<QToolButton *>(sender))
        return button;
    if (QWBAction *action = qobject_cast<QWBAction *>(sender))
        return action->lastToolButton();
    return nullptr;
}
