#ifndef RCTQURLSCHEMEHANDLER_H
#define RCTQURLSCHEMEHANDLER_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

class RCTQWebViewManager;

// Answers "jsqrc" requests with the application's resources meant for web
// pages: the files under :/web/ (jsqrc:///web/index.html is
// :/web/index.html), with their content types. Nothing in this library
// installs it: a host that does registers the scheme before it creates its
// application (QWebEngineUrlScheme) and installs the handler on a profile.
// GUI thread, like the profile it serves.
class RCTQUrlSchemeHandler : public QWebEngineUrlSchemeHandler, public WEXAObject
{
    Q_OBJECT
public:
    explicit RCTQUrlSchemeHandler(QObject *parent = nullptr);
    ~RCTQUrlSchemeHandler() override;

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

// A request interceptor that lets every request pass unchanged, for a host
// to install on a profile. Its Qt parent is the web view manager.
class RCTQWebUrlRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit RCTQWebUrlRequestInterceptor(RCTQWebViewManager *manager);
    ~RCTQWebUrlRequestInterceptor() override;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

#endif // RCTQURLSCHEMEHANDLER_H
