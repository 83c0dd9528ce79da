#ifndef RCTQTEXTEDITMANAGER_H
#define RCTQTEXTEDITMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of text edits (RCTQTextEdit). Its properties `plainText` and
// `html` are the edit's controlled content and act on the view being
// updated (currentView).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQTextEditManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(QString plainText READ getPlainText WRITE setPlainText)
    Q_PROPERTY(QString html READ getHtml WRITE setHtml)
public:
    RCTQTextEditManager();
    ~RCTQTextEditManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    QString getPlainText() const;
    void setPlainText(const QString &text);
    QString getHtml() const;
    void setHtml(const QString &html);
};

#endif // RCTQTEXTEDITMANAGER_H
