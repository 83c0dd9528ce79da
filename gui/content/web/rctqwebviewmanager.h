#ifndef RCTQWEBVIEWMANAGER_H
#define RCTQWEBVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

class QWidget;
class RCTQWebEngine;

// View manager of web views (RCTQWebView): their props and events, page
// script, bridge messages, page actions and clearing the default profile's
// cookies and cache. Pages of the default profile send a user agent ending
// in the token "quorin_qt".
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQWebViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQWebViewManager();
    ~RCTQWebViewManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;
    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    Q_INVOKABLE WEXA_METHOD_UI void evaluateJavaScript(const QVariant &reactTag, const QVariant &script);
    Q_INVOKABLE WEXA_METHOD_UI void sendToBridge(const QVariant &reactTag, const QVariant &message);
    Q_INVOKABLE WEXA_METHOD_UI void triggerAction(const QVariant &reactTag, const QVariant &action,
                                                  const QVariant &checked);
    Q_INVOKABLE WEXA_METHOD_UI void clearCache(const QVariant &flags, const QVariant &callback);

    // Appends "; quorin_qt" to the default profile's user agent unless it
    // already ends with the token. Done when the first view is made: the
    // profile starts the web engine (loading the web library), which a
    // process without web views should not pay for.
    static void markUserAgent();

private:
    // The engine and the widget of a view, when the tag names a view; null
    // (and a warning) otherwise.
    RCTQWebEngine *webView(const QVariant &reactTag, QWidget **widget) const;
};

#endif // RCTQWEBVIEWMANAGER_H
