/*
 * Loads what a script sets as source and turns the engine's load signals into events for scripts,
 * leaving out loads that the page refused. setSource records the source's URL text in m_sourceUrl,
 * and the bridge and permission checks later compare the shown page with it. A load passes through
 * onLoadStarted, onLoadProgress and onLoadFinished, while navigationDecided brings the page's
 * verdict before or after the start. m_decision, m_startHeld, m_loadRefused and m_heldProgress
 * join these two streams, so the four methods must be changed together.
 */
#include "content/web/rctqwebview.h"
#include "content/web/rctqwebpage.h"
#include "content/web/rctqwebpolicy.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexalog.h>

#include <QtCore/QFile>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QAction>
#include <QtWebEngineWidgets/QWebEngineHistory>

RCTQWebView::RCTQWebView(WEXABridge *bridge)
    : QWebEngineView(nullptr)
    , WEXAView("RCTQWebView", this, 0x100)
    , m_bridge(bridge)
    , m_page(new RCTQWebPage(bridge, this))
{
    // The page set here must stay the one m_page names: scripts run through m_page, while url()
    // and the load signals come from the view's current page.
    setPage(m_page);
    setAcceptDrops(false);
    connect(m_page, &QWebEnginePage::linkHovered, this, &RCTQWebView::onLinkHovered);
    connect(this, &QWebEngineView::loadStarted, this, &RCTQWebView::onLoadStarted);
    connect(this, &QWebEngineView::loadProgress, this, &RCTQWebView::onLoadProgress);
    connect(this, &QWebEngineView::loadFinished, this, &RCTQWebView::onLoadFinished);
    connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl &url) { emit webUrlChanged(url.toString()); });
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this, &RCTQWebView::onFeaturePermissionRequested);
}

RCTQWebView::~RCTQWebView() = default;

void RCTQWebView::setSource(const QVariant &value)
{
    // Stored before anything is loaded, so getSource returns the value last set even if its file
    // cannot be opened.
    m_source = value;
    const QVariantMap map = value.toMap();
    const QString html = map.value(QStringLiteral("html")).toString();
    if (!html.isEmpty()) {
        const QString base = map.contains(QStringLiteral("baseUrl")) ? map.value(QStringLiteral("baseUrl")).toString()
                                                                       : QStringLiteral("about:blank");
        m_sourceUrl = base;
        // Must come before setHtml, which starts the navigation that the page has to let through.
        m_page->expectHtml();
        setHtml(html, QUrl(base));
        return;
    }

    const QUrl url = WEXAURLRequest::fromVariant(QVariant(map)).URL();
    QString path = QUrl::fromPercentEncoding(url.toString().toUtf8());
    // The runtime writes a resource path (":/web/a.html") as a qrc URL.
    if (!path.startsWith(QLatin1Char(':')) && url.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char(':'))) {
        path.truncate(path.indexOf(QChar(0)) < 0 ? path.size() : path.indexOf(QChar(0)));
        QFile file(path);
        // On failure the view keeps its content and m_sourceUrl keeps the earlier source, so the
        // origin checks still fit the page being shown.
        if (!file.open(QIODevice::ReadOnly)) {
            wexa_warning(VoTag::WebView, "open file error: %s: %s", qUtf8Printable(path),
                         qUtf8Printable(file.errorString()));
            return;
        }
        QByteArray content = file.readAll();
        const int nul = content.indexOf('\0');
        if (nul >= 0)
            content.truncate(nul);
        const QString base = QLatin1String("qrc://") + path.mid(1);
        m_sourceUrl = base;
        m_page->expectHtml();
        setHtml(QString::fromUtf8(content), QUrl(base));
        return;
    }
    m_sourceUrl = url.toString();
    load(url);
}

void RCTQWebView::setUrlJS(const QUrl &target)
{
    // Setting the address already shown would load the page again, for instance when a script
    // hands back what webUrlChanged reported.
    if (!m_controlled.accepts(this) || target == url())
        return;
    // m_sourceUrl is left alone, so a page of another origin reached this way gets neither the
    // bridge nor permissions.
    voSetQuietly(this, [&] { setUrl(target); });
}

void RCTQWebView::evaluateJavaScript(const QString &script) { m_page->runJavaScript(script); }

void RCTQWebView::sendToBridge(const QString &message)
{
    if (!RCTQWebPolicy::bridgeAllowed(url(), m_sourceUrl)) {
        wexa_warning(VoTag::WebView, "bridge message to origin %s dropped", qUtf8Printable(m_page->origin()));
        return;
    }
    m_page->runJavaScript(RCTQWebPolicy::pushScript(message));
}

QVariantMap RCTQWebView::baseEvent(bool ok) const
{
    return {
        {QStringLiteral("ok"), ok},
        {QStringLiteral("url"), url().toString()},
        {QStringLiteral("title"), title()},
        {QStringLiteral("canGoBack"), pageAction(QWebEnginePage::Back)->isEnabled()},
        {QStringLiteral("canGoForward"), pageAction(QWebEnginePage::Forward)->isEnabled()},
    };
}

void RCTQWebView::onLoadFinishedCallback(bool ok, const QVariant &value)
{
    if (!m_onLoadFinished)
        return;
    // The same event that onLoadFinished sends, with the script's result as one more key, so a
    // listener can receive both forms.
    QVariantMap body = baseEvent(ok);
    body.insert(QStringLiteral("jsEvaluationValue"), value);
    sendPropEvent(QStringLiteral("onLoadFinished"), body);
}

void RCTQWebView::onRunJavaScriptCallback(const QVariant &callback, const QVariant &value)
{
    // The pointer becomes null when the bridge is destroyed; a result arriving after that is
    // dropped.
    if (m_bridge)
        m_bridge->enqueueCallback(callback, QVariantList{value});
}

void RCTQWebView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!hasSigProp(QStringLiteral("onWebContextMenu"))) {
        QWebEngineView::contextMenuEvent(event);
        return;
    }
    QVariantMap data{
        {QStringLiteral("x"), event->pos().x()},
        {QStringLiteral("y"), event->pos().y()},
        {QStringLiteral("globalX"), event->globalPos().x()},
        {QStringLiteral("globalY"), event->globalPos().y()},
        {QStringLiteral("hasSelection"), hasSelection()},
    };
    // The engine reports an empty link when the pointer leaves one, so linkUrl is absent, not
    // empty, away from links.
    if (!m_hoveredLink.isEmpty())
        data.insert(QStringLiteral("linkUrl"), m_hoveredLink);
    event->accept();
    emit webContextMenu(data);
}

void RCTQWebView::showEvent(QShowEvent *event)
{
    QWebEngineView::showEvent(event);
    // Queued so that the toggle runs from the event loop, after the show event has been handled.
    QMetaObject::invokeMethod(this, &RCTQWebView::onShow, Qt::QueuedConnection);
}

void RCTQWebView::hideEvent(QHideEvent *event) { QWebEngineView::hideEvent(event); }

void RCTQWebView::onShow()
{
    // Toggling the enabled state makes the engine's render widget take up
    // the view's state after it has been shown.
    setEnabled(!isEnabled());
    // Undoes the first flip: an enabled view goes to disabled and back to enabled.
    setEnabled(!isEnabled());
}

void RCTQWebView::onLinkHovered(const QString &url) { m_hoveredLink = url; }

void RCTQWebView::onLoadStarted()
{
    m_loadRefused = false;
    m_heldProgress = -1;
    // Taking the decision out leaves Undecided behind, so one verdict serves one load and the next
    // start has to get its own.
    switch (std::exchange(m_decision, Undecided)) {
    case Followed:
        m_startHeld = false;
        emit webLoadStarted();
        break;
    case Refused:
        m_startHeld = false;
        m_loadRefused = true;
        break;
    case Undecided:
        m_startHeld = true;
        break;
    }
}

void RCTQWebView::navigationDecided(bool followed)
{
    if (!m_startHeld && !m_loadRefused) {
        // No load announced yet: this decides the next one. A later decision
        // replaces one whose load never came.
        m_decision = followed ? Followed : Refused;
        return;
    }
    if (followed) {
        // At most one of the two flags is set. A refused load that is still running counts as
        // started once a later navigation is followed.
        if (std::exchange(m_startHeld, false) || std::exchange(m_loadRefused, false))
            emit webLoadStarted();
        // Progress goes out after the start, and only the latest value: a held start with progress
        // 10 and then 30 gives one start and one progress of 30.
        if (m_heldProgress >= 0)
            emit webLoadProgress(std::exchange(m_heldProgress, -1));
    } else if (std::exchange(m_startHeld, false)) {
        // From here the load's remaining progress and its finish are swallowed.
        m_loadRefused = true;
    }
}

void RCTQWebView::onLoadProgress(int progress)
{
    if (m_startHeld)
        m_heldProgress = progress;
    else if (!m_loadRefused)
        emit webLoadProgress(progress);
}

void RCTQWebView::onLoadFinished(bool ok)
{
    // Clearing the flag ends the refusal with this load. Neither the page scripts nor
    // onLoadFinished follow.
    if (std::exchange(m_loadRefused, false))
        return; // a bridge signal or an app-scheme navigation, not a failed load
    if (std::exchange(m_startHeld, false))
        emit webLoadStarted(); // a load the page was not asked about
    m_heldProgress = -1;

    QString script;
    if (ok) {
        // The bridge script comes first in the joined text, so that the injected script can
        // already use window.WebViewBridge. After a failed load the text stays empty and nothing
        // runs.
        if (m_webViewBridge && RCTQWebPolicy::bridgeAllowed(url(), m_sourceUrl))
            script = RCTQWebPolicy::bridgeScript();
        script += m_injectedJavaScript;
    }
    if (!script.isEmpty())
        m_page->runJavaScript(script);
    // Failed loads are reported too, with ok false. runJavaScript does not wait, so the script
    // above may not have run when this event is sent.
    if (m_onLoadFinished)
        sendPropEvent(QStringLiteral("onLoadFinished"), baseEvent(ok));
}

void RCTQWebView::onFeaturePermissionRequested(const QUrl &securityOrigin, QWebEnginePage::Feature feature)
{
    const bool granted = RCTQWebPolicy::permissionGranted(securityOrigin, feature, url(), m_sourceUrl);
    if (!granted)
        wexa_debug(VoTag::WebView, "permission %d denied to %s", int(feature),
                   qUtf8Printable(RCTQWebPolicy::originOf(securityOrigin)));
    // A denial is answered as explicitly as a grant, because the page's request stays open until
    // it gets a reply.
    m_page->setFeaturePermission(securityOrigin, feature,
                                 granted ? QWebEnginePage::PermissionGrantedByUser
                                         : QWebEnginePage::PermissionDeniedByUser);
}
