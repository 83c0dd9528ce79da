/*
 * Connects scripts to web views: it describes the props and events a view offers and carries out
 * calls that name a view by its tag. The work on views and the profile goes through RCTQWebEngine.
 * createView, clearCache and markUserAgent ask for it with instance(), while the calls with a tag
 * go through webView(), which asks loaded(). Both can give null, and each caller handles that.
 * Failures are logged as warnings and do not reach the calling script.
 */
#include "content/web/rctqwebviewmanager.h"
#include "content/web/rctqwebengine.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

// The page actions' numbers only: the engine itself is in the web library.
#include <QtWebEngineWidgets/QWebEnginePage>

RCTQWebViewManager::RCTQWebViewManager()
    : ViewManager("RCTQWebViewManager")
{
}

RCTQWebViewManager::~RCTQWebViewManager() = default;

void RCTQWebViewManager::setBridge(WEXABridge *bridge) { ViewManager::setBridge(bridge); }

QVariant RCTQWebViewManager::getConstants()
{
    // These are the engine's own enum values, which scripts pass back to triggerAction; a changed
    // mapping here would trigger a different action there.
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
    RCTQWebEngine *engine = RCTQWebEngine::instance();
    // Without an engine the result is null, so the caller must be ready for a view that could not
    // be made.
    return engine ? engine->createView(bridge()) : nullptr;
}

WEXAShadowView *RCTQWebViewManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQWebViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, at the first call, and shared by all later ones. The "2" before each signature
    // is the mark Qt's SIGNAL macro puts there, so a signal renamed or given other arguments in
    // the view must be changed here as well; the compiler does not notice a mismatch. "url" is
    // stored in urlJS because the engine's view already has a url property. onLoadFinished is no
    // signal but a flag on the view, which then sends the event itself.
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

RCTQWebEngine *RCTQWebViewManager::webView(const QVariant &reactTag, QWidget **widget) const
{
    // Without the web library loaded no view can be a web view.
    RCTQWebEngine *engine = RCTQWebEngine::loaded();
    *widget = engine ? voFindView<QWidget>(this, reactTag.toInt(), VoTag::WebViewMgr) : nullptr;
    // Keeps the promise the callers rely on: when the returned engine is not null, *widget is not
    // null either.
    if (engine && !*widget)
        return nullptr;
    if (!engine)
        wexa_warning(VoTag::WebViewMgr, "invalid view: %d", reactTag.toInt());
    return engine;
}

void RCTQWebViewManager::evaluateJavaScript(const QVariant &reactTag, const QVariant &script)
{
    QWidget *widget = nullptr;
    if (RCTQWebEngine *engine = webView(reactTag, &widget)) {
        // The tag lookup accepts any QWidget, so the tag may name a view of another kind. A false
        // from the engine is reported as an invalid view, just like an unknown tag.
        if (!engine->evaluateJavaScript(widget, script.toString()))
            wexa_warning(VoTag::WebViewMgr, "invalid view: %d", reactTag.toInt());
    }
}

void RCTQWebViewManager::sendToBridge(const QVariant &reactTag, const QVariant &message)
{
    QWidget *widget = nullptr;
    if (RCTQWebEngine *engine = webView(reactTag, &widget)) {
        // The result tells only whether the engine took the widget. A message that the view drops
        // because of the page's origin is logged by the view.
        if (!engine->sendToBridge(widget, message.toString()))
            wexa_warning(VoTag::WebViewMgr, "invalid view: %d", reactTag.toInt());
    }
}

void RCTQWebViewManager::triggerAction(const QVariant &reactTag, const QVariant &action, const QVariant &checked)
{
    QWidget *widget = nullptr;
    RCTQWebEngine *engine = webView(reactTag, &widget);
    if (!engine)
        return;
    // Any page action of the engine may be asked for; numbers it does not
    // have are refused rather than handed on.
    const int number = action.toInt();
    // WebActionCount is one past the last action, so valid numbers run from 0 to WebActionCount -
    // 1. The test also keeps out -1, the engine's value for no action.
    if (number < 0 || number >= QWebEnginePage::WebActionCount) {
        wexa_warning(VoTag::WebViewMgr, "invalid action: %d", number);
        return;
    }
    // The checked value matters only for actions that can be switched on and off; the others
    // ignore it.
    if (!engine->triggerPageAction(widget, number, checked.toBool()))
        wexa_warning(VoTag::WebViewMgr, "invalid view: %d", reactTag.toInt());
}

void RCTQWebViewManager::clearCache(const QVariant &flags, const QVariant &callback)
{
    Q_UNUSED(flags);
    if (RCTQWebEngine *engine = RCTQWebEngine::instance())
        engine->clearCache();
    // The callback gets 0 even when there was no engine to clear, so a script waiting for the
    // answer is not left hanging. Only a missing bridge prevents it.
    if (bridge())
        bridge()->enqueueCallback(callback, QVariantList{0});
}

void RCTQWebViewManager::markUserAgent()
{
    // Being static, this needs no manager object, and it does nothing when no engine is to be had.
    if (RCTQWebEngine *engine = RCTQWebEngine::instance())
        engine->markUserAgent();
}
