#include "content/web/rctqwebpage.h"
#include "content/web/rctqwebpolicy.h"
#include "content/web/rctqwebview.h"
#include "core/kit/voguikit.h"

#include <wexalog.h>

#include <QtGui/QDesktopServices>
#include <QtWebEngineWidgets/QWebEngineCertificateError>
#include <QtWebEngineWidgets/QWebEngineSettings>

RunJavaScriptCallback2::RunJavaScriptCallback2(RCTQWebPage *page)
    : m_page(page)
{
}

RunJavaScriptCallback2::~RunJavaScriptCallback2() = default;

void RunJavaScriptCallback2::operator()(const QVariant &result)
{
    if (m_page)
        m_page->onBridgeMessage(result);
}

RCTQWebPage::RCTQWebPage(WEXABridge *bridge, RCTQWebView *view)
    : QWebEnginePage(view)
    , WEXAObject("RCTQWebPage")
    , m_bridge(bridge)
    , m_view(view)
    , m_hasBridge(bridge != nullptr)
{
    // Bridge signals are navigations to an unknown scheme; the engine's
    // default lets those through only after a user gesture, so a message
    // sent on load or from a timer would never arrive. The navigation filter
    // refuses every other unknown scheme instead.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // New windows only on a user's click: a page cannot send the user to
    // the system's browser by itself (on load, from a timer).
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

RCTQWebPage::~RCTQWebPage() = default;

void RCTQWebPage::onBridgeMessage(const QVariant &result)
{
    if (!m_view)
        return;
    if (!RCTQWebPolicy::bridgeAllowed(url(), m_view->getSourceUrl())) {
        wexa_warning(VoTag::WebPage, "bridge messages of origin %s dropped", qUtf8Printable(origin()));
        return;
    }
    emit m_view->bridgeMessage(result.toList(), origin());
}

QString RCTQWebPage::origin() const { return RCTQWebPolicy::originOf(url()); }

QWebEnginePage *RCTQWebPage::createWindow(QWebEnginePage::WebWindowType type)
{
    Q_UNUSED(type);
    if (!m_view)
        return nullptr;
    return new RCTQWebPage(nullptr, m_view);
}

bool RCTQWebPage::certificateError(const QWebEngineCertificateError &error)
{
    wexa_warning(VoTag::WebPage, "certificateError: %s: %d: %s", qUtf8Printable(error.url().toString()),
                 int(error.error()), qUtf8Printable(error.errorDescription()));
    return false;
}

bool RCTQWebPage::acceptNavigationRequest(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    if (!m_hasBridge) {
        // A page made for a new window: its first URL leaves for the system's
        // handler when it is a web or mail address, and the page goes.
        if (RCTQWebPolicy::opensExternally(url))
            QDesktopServices::openUrl(url);
        else
            wexa_warning(VoTag::WebPage, "new window refused: %s", qUtf8Printable(url.scheme()));
        deleteLater();
        return false;
    }
    if (!m_view)
        return false;
    const QString text = url.toString();
    RCTQWebPolicy::NavigationAction action = RCTQWebPolicy::navigationAction(
        text, rctqWebBridgeScheme(), m_view->getAppscheme(), m_view->getSourceUrl(),
        RCTQWebPolicy::isEngineScheme(url.scheme()));
    if (isMainFrame && std::exchange(m_expectHtml, false) && url.scheme() == QLatin1String("data")
        && type == QWebEnginePage::NavigationTypeTyped)
        action = RCTQWebPolicy::Follow;
    const bool follow = action == RCTQWebPolicy::Follow && QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // The engine announces a refused main-frame navigation as a load that
    // started and failed: the view keeps that to itself.
    if (isMainFrame)
        m_view->navigationDecided(follow);
    if (follow)
        return true;

    switch (action) {
    case RCTQWebPolicy::FetchBridge:
        if (!RCTQWebPolicy::bridgeAllowed(this->url(), m_view->getSourceUrl())) {
            wexa_warning(VoTag::WebPage, "bridge refused for origin %s", qUtf8Printable(origin()));
            break;
        }
        runJavaScript(QStringLiteral("WebViewBridge.__fetch__()"),
                      [callback = RunJavaScriptCallback2(this)](const QVariant &result) mutable {
                          callback(result);
                      });
        break;
    case RCTQWebPolicy::ReportAppScheme:
        emit m_view->appSchemeClicked(text);
        break;
    case RCTQWebPolicy::RefuseScheme:
        wexa_warning(VoTag::WebPage, "navigation refused: %s", qUtf8Printable(url.scheme()));
        break;
    case RCTQWebPolicy::Follow:
        break;
    }
    return false;
}
