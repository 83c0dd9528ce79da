#ifndef RCTQUIMANAGER_P_H
#define RCTQUIMANAGER_P_H

#include "core/services/rctquimanager.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

class QDialog;
class WEXAView;
class QWidget;

class RCTQUIManagerPrivate
{
    Q_DECLARE_PUBLIC(RCTQUIManager)
public:
    void init(RCTQUIManager *module) { q_ptr = module; }

    // The window a dialog opens over: the "parent" option's window, or none
    // (logged when the id names no window).
    QWidget *findWindow(const QVariantMap &option) const;
    // A script view with its widget, or null after logging "invalid view".
    WEXAView *findView(const QVariant &reactTag) const;
    QWidget *viewWidget(const QVariant &reactTag) const;

    // Runs a heap dialog modally. Answers its result, or Rejected when it
    // went away with its parent meanwhile; deletes it either way.
    static int execGuarded(QPointer<QDialog> dialog);

    RCTQUIManager *q_ptr = nullptr;
};

#endif // RCTQUIMANAGER_P_H
