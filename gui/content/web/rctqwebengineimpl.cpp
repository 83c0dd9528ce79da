// The web library's entry (libvoguiweb): the engine libvogui asks for the
// web views. Only this library links Qt WebEngine.
#include "content/web/rctqwebengine.h"
#include "content/web/rctqwebpage.h"
#include "content/web/rctqwebview.h"

#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineWidgets/QWebEngineProfile>

namespace {

constexpr char UserAgentToken[] = "quorin_qt";

const char *const *s_bridgeScheme = nullptr;

class WebEngine final : public RCTQWebEngine
{
public:
    // The user agent is marked before the view exists, so the view's first request already carries
    // the token.
    WEXAView *createView(WEXABridge *bridge) override
    {
        markUserAgent();
        return new RCTQWebView(bridge);
    }

    // The cast gives null for a null widget or one of another class. True means that the widget is
    // a web view, not that the script ran without error.
    bool evaluateJavaScript(QWidget *widget, const QString &script) override
    {
        RCTQWebView *view = qobject_cast<RCTQWebView *>(widget);
        if (view)
            view->evaluateJavaScript(script);
        return view;
    }

    bool sendToBridge(QWidget *widget, const QString &message) override
    {
        RCTQWebView *view = qobject_cast<RCTQWebView *>(widget);
        if (view)
            view->sendToBridge(message);
        return view;
    }

    bool triggerPageAction(QWidget *widget, int action, bool checked) override
    {
        RCTQWebView *view = qobject_cast<RCTQWebView *>(widget);
        if (view)
            view->triggerPageAction(QWebEnginePage::WebAction(action), checked);
        return view;
    }

    void clearCache() override
    {
        QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
        profile->cookieStore()->deleteAllCookies();
        profile->clearHttpCache();
    }

    void markUserAgent() override
    {
        QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
        const QString agent = profile->httpUserAgent();
        // Keeps repeated calls, such as the one for each new view, from adding the token again:
        // agent A becomes A, a semicolon, a space and the token, and the next call leaves it so.
        if (!agent.endsWith(QLatin1String(UserAgentToken)))
            profile->setHttpUserAgent(agent + QLatin1String("; ") + QLatin1String(UserAgentToken));
    }
};

} // namespace

// Falls back to the built-in scheme until voguiweb_engine has stored a pointer.
const char *rctqWebBridgeScheme()
{
    return s_bridgeScheme ? *s_bridgeScheme : "wvb";
}

extern "C" Q_DECL_EXPORT RCTQWebEngine *voguiweb_engine(const char *const *bridgeScheme)
{
    static WebEngine engine;
    // The address is kept, not the text, so the caller's variable must outlive the engine's use of
    // it.
    s_bridgeScheme = bridgeScheme;
    return &engine;
}
