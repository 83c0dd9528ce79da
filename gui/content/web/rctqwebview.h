#ifndef RCTQWEBVIEW_H
#define RCTQWEBVIEW_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWebEngineWidgets/QWebEngineView>

class WEXABridge;
class RCTQWebPage;

// A script's web view. It shows HTML the script gives (with a base URL), a
// file of the application's Qt resources or a URL; reports loads, URL,
// title and context-menu requests; runs page script on request; after each
// successful load runs the page bridge script, when asked to and when the
// page is of the source's origin, and a script of the scripts' own. Feature
// permissions go only to the source's origin.
// Made by RCTQWebViewManager and owned by the runtime; GUI thread.
class RCTQWebView : public QWebEngineView, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
    Q_PROPERTY(QUrl urlJS READ getUrlJS WRITE setUrlJS)
    Q_PROPERTY(QVariant source READ getSource WRITE setSource)
    Q_PROPERTY(QString appscheme READ getAppscheme WRITE setAppscheme)
    Q_PROPERTY(QString injectedJavaScript READ getInjectedJavaScript WRITE setInjectedJavaScript)
    Q_PROPERTY(bool onLoadFinished READ getOnLoadFinished WRITE setOnLoadFinished)
    Q_PROPERTY(bool webViewBridge READ getWebViewBridge WRITE setWebViewBridge)
public:
    explicit RCTQWebView(WEXABridge *bridge);
    ~RCTQWebView() override;

    QVariant getSource() const { return m_source; }
    void setSource(const QVariant &value);
    QUrl getUrlJS() const { return url(); }
    void setUrlJS(const QUrl &url);
    QString getAppscheme() const { return m_appscheme; }
    void setAppscheme(const QString &appscheme) { m_appscheme = appscheme; }
    QString getInjectedJavaScript() const { return m_injectedJavaScript; }
    void setInjectedJavaScript(const QString &script) { m_injectedJavaScript = script; }
    int getMostRecentEventCount() const { return m_controlled.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_controlled.setMostRecentEventCount(count); }
    bool getOnLoadFinished() const { return m_onLoadFinished; }
    void setOnLoadFinished(bool on) { m_onLoadFinished = on; }
    bool getWebViewBridge() const { return m_webViewBridge; }
    void setWebViewBridge(bool on) { m_webViewBridge = on; }
    // The URL text of the last source applied.
    QString getSourceUrl() const { return m_sourceUrl; }
    RCTQWebPage *webPage() const { return m_page; }

    void evaluateJavaScript(const QString &script);
    // Hands message to the page bridge, when the page is of an origin
    // allowed the bridge.
    void sendToBridge(const QString &message);
    QVariantMap baseEvent(bool ok) const;
    void onLoadFinishedCallback(bool ok, const QVariant &value);
    void onRunJavaScriptCallback(const QVariant &callback, const QVariant &value);
    // The page followed (true) or refused a main-frame navigation.
    void navigationDecided(bool followed);

Q_SIGNALS:
    // Messages a page of the allowed origin sent, with that origin.
    void bridgeMessage(const QVariantList &messages, const QString &origin);
    void appSchemeClicked(const QString &url);
    void webContextMenu(const QVariant &data);
    // The page's loads, without the ones the page refused itself.
    void webLoadStarted();
    void webLoadProgress(int progress);
    // The shown page's address changed (the engine's urlChanged, with a
    // name scripts can read).
    void webUrlChanged(const QString &url);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private Q_SLOTS:
    void onShow();
    void onLinkHovered(const QString &url);
    void onLoadStarted();
    void onLoadProgress(int progress);
    void onLoadFinished(bool ok);
    void onFeaturePermissionRequested(const QUrl &securityOrigin, QWebEnginePage::Feature feature);

private:
    QPointer<WEXABridge> m_bridge;
    RCTQWebPage *m_page;
    QVariant m_source;
    QString m_appscheme;
    QString m_injectedJavaScript;
    QString m_sourceUrl;
    QString m_hoveredLink;
    VoControlledValue m_controlled;
    bool m_onLoadFinished = false;
    bool m_webViewBridge = false;
    // The engine announces a load before the page has decided on it: the
    // start (and its progress) waits for the decision, and a load the page
    // refused is not reported at all.
    // Depending on the scheme the decision comes before or after the start.
    enum Decision { Undecided, Followed, Refused };
    Decision m_decision = Undecided; // a decision that came before its start
    bool m_startHeld = false;
    bool m_loadRefused = false;
    int m_heldProgress = -1;
};

#endif // RCTQWEBVIEW_H
