#include "content/web/rctqwebviewmanager.h"
#include "content/web/rctqwebview.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineWidgets/QWebEngineProfile>

namespace {
constexpr char UserAgentToken[] = "quorin_qt";
}

RCTQWebViewManager::RCTQWebViewManager()
    : ViewManager("RCTQWebViewManager")
{
}

RCTQWebViewManager::~RCTQWebViewManager() = default;

void RCTQWebViewManager::setBridge(WEXABridge *bridge) { ViewManager::setBridge(bridge); }

QVariant RCTQWebViewManager::getConstants()
{
    return QVariantMap{
        {QStringLiteral("ACTION_BACK"), int(QWebEnginePage::Back)},
        {QStringLiteral("ACTION_FORWARD"), int(QWebEnginePage::Forward)},
        {QStringLiteral("ACTION_STOP"), int(QWebEnginePage::Stop)},
        {QStringLiteral("ACTION_RELOAD"), int(QWebEnginePage::Reload)},
        {QStringLiteral("ACTION_COPY"), int(QWebEnginePage::Copy)},
        {QStringLiteral("ACTION_SELECTALL"), int(QWebEnginePage::SelectAll)},
    };
}

WEXAView *RCTQWebViewManager::createView()
{
    markUserAgent();
    return new RCTQWebView(bridge());
}

WEXAShadowView *RCTQWebViewManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQWebViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    static const WEXAPropTable table{
        {QStringLiteral("url"), voNamedProp("QString", "urlJS")},
        {QStringLiteral("acceptDrops"), voProp("bool")},
        {QStringLiteral("source"), voProp("QVariant")},
        {QStringLiteral("appscheme"), voProp("QString")},
        {QStringLiteral("zoomFactor"), voProp("double")},
        {QStringLiteral("onAppScheme"), voEvent("2appSchemeClicked(const QString&)")},
        {QStringLiteral("onBridgeMessage"), voEvent("2bridgeMessage(const QVariantList&,const QString&)")},
        {QStringLiteral("onWebContextMenu"), voEvent("2webContextMenu(const QVariant&)")},
        {QStringLiteral("onLoadStarted"), voEvent("2webLoadStarted()")},
        {QStringLiteral("onLoadProgress"), voEvent("2webLoadProgress(int)", VoProp::Frequent)},
        {QStringLiteral("onLoadFinished"), voProp(VoEventTypeName)},
        {QStringLiteral("onUrlChanged"), voEvent("2webUrlChanged(const QString&)", VoProp::ControlledChange)},
        {QStringLiteral("onTitleChanged"), voEvent("2titleChanged(const QString&)")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
        {QStringLiteral("injectedJavaScript"), voProp("QString")},
        {QStringLiteral("webViewBridge"), voProp("bool")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

RCTQWebView *RCTQWebViewManager::webView(const QVariant &reactTag) const
{
    return voFindView<RCTQWebView>(this, reactTag.toInt(), VoTag::WebViewMgr);
}

void RCTQWebViewManager::evaluateJavaScript(const QVariant &reactTag, const QVariant &script)
{
    if (RCTQWebView *view = webView(reactTag))
        view->evaluateJavaScript(script.toString());
}

void RCTQWebViewManager::sendToBridge(const QVariant &reactTag, const QVariant &message)
{
    if (RCTQWebView *view = webView(reactTag))
        view->sendToBridge(message.toString());
}

void RCTQWebViewManager::triggerAction(const QVariant &reactTag, const QVariant &action, const QVariant &checked)
{
    RCTQWebView *view = webView(reactTag);
    if (!view)
        return;
    // Any page action of the engine may be asked for; numbers it does not
    // have are refused rather than handed on.
    const int number = action.toInt();
    if (number < 0 || number >= QWebEnginePage::WebActionCount) {
        wexa_warning(VoTag::WebViewMgr, "invalid action: %d", number);
        return;
    }
    view->triggerPageAction(QWebEnginePage::WebAction(number), checked.toBool());
}

void RCTQWebViewManager::clearCache(const QVariant &flags, const QVariant &callback)
{
    Q_UNUSED(flags);
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    profile->cookieStore()->deleteAllCookies();
    profile->clearHttpCache();
    if (bridge())
        bridge()->enqueueCallback(callback, QVariantList{0});
}

void RCTQWebViewManager::markUserAgent()
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    const QString agent = profile->httpUserAgent();
    if (!agent.endsWith(QLatin1String(UserAgentToken)))
        profile->setHttpUserAgent(agent + QLatin1String("; ") + QLatin1String(UserAgentToken));
}
