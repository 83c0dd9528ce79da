#ifndef RCTQWEBPAGE_H
#define RCTQWEBPAGE_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QPointer>
#include <QtWebEngineWidgets/QWebEnginePage>

class WEXABridge;
class RCTQWebView;
class RCTQWebPage;

// The bridge scheme (libvogui's ZUDWebViewBridgeSchema, handed to the web
// library's entry): a page's navigation to a URL starting with this text is
// a bridge signal. Read anew at every navigation.
const char *rctqWebBridgeScheme();

// Hands the result of a bridge fetch to its page, if the page still exists.
class RunJavaScriptCallback2
{
public:
    explicit RunJavaScriptCallback2(RCTQWebPage *page);
    virtual ~RunJavaScriptCallback2();
    virtual void operator()(const QVariant &result);

private:
    QPointer<RCTQWebPage> m_page;
};

// The page of a web view. It decides every navigation of its documents:
// bridge signals are answered by fetching the bridge's queue, app-scheme
// navigations are reported to the scripts, unknown schemes are refused.
// Pages made for new windows have no bridge: they hand their first URL to
// the system (web and mail addresses only) and delete themselves.
// A child of its view; GUI thread.
class RCTQWebPage : public QWebEnginePage, public WEXAObject
{
    Q_OBJECT
public:
    RCTQWebPage(WEXABridge *bridge, RCTQWebView *view);
    ~RCTQWebPage() override;

    // Emits the view's bridgeMessage with the fetched messages when the page
    // still shows an origin allowed the bridge; drops them otherwise.
    void onBridgeMessage(const QVariant &result);

    // The view is about to show HTML it was given: the engine loads it as a
    // data: URL, which the page then follows whatever the app scheme says.
    void expectHtml() { m_expectHtml = true; }
    // The page's origin as text, for the scripts.
    QString origin() const;

protected:
    QWebEnginePage *createWindow(QWebEnginePage::WebWindowType type) override;
    bool certificateError(const QWebEngineCertificateError &error) override;
    bool acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame) override;

private:
    QPointer<WEXABridge> m_bridge;
    QPointer<RCTQWebView> m_view;
    bool m_hasBridge;
    bool m_expectHtml = false;
};

#endif // RCTQWEBPAGE_H
