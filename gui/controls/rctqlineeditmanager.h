#ifndef RCTQLINEEDITMANAGER_H
#define RCTQLINEEDITMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of line edits (RCTQLineEdit). Its property `text` is the line
// edit's controlled value and acts on the view being updated (currentView).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQLineEditManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(QString text READ getEditText WRITE setEditText)
public:
    RCTQLineEditManager();
    ~RCTQLineEditManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    QString getEditText() const;
    void setEditText(const QString &text);
};

#endif // RCTQLINEEDITMANAGER_H
