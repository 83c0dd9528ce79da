#ifndef RCTQWEBPOLICY_H
#define RCTQWEBPOLICY_H

#include "voguiglobal.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWebEngineWidgets/QWebEnginePage>

// The decisions of the web views that need no engine: what a navigation
// does, which pages may use the bridge and which permissions they get, what
// leaves for the system's URL handler and which resources pages may read.
// Pure functions; any thread.
namespace RCTQWebPolicy {

// What the page does with a navigation it is asked about.
enum NavigationAction {
    Follow,        // the engine loads it
    FetchBridge,   // a bridge signal: fetch the page's queued messages, stay
    ReportAppScheme, // the scripts hear of it (onAppScheme), the page stays
    RefuseScheme,  // a scheme the engine would hand to another program: dropped
};

// The navigation filter. A URL text starting with bridgeSchema is a bridge
// signal; with appscheme "*" every URL but sourceUrl is reported, with
// another non-empty appscheme the URLs starting with it. What is left loads
// when its scheme is one the engine shows itself (knownScheme), and is
// refused otherwise: the page lets scripts navigate to unknown schemes so
// that bridge signals arrive without a user gesture, and must not let the
// engine pass other unknown schemes on to the desktop.
NavigationAction navigationAction(const QString &urlText, const char *bridgeSchema, const QString &appscheme,
                                  const QString &sourceUrl, bool knownScheme);

// Whether the engine shows URLs of scheme itself (web, file, data, about,
// Qt resources, and the custom schemes registered with the engine).
bool isEngineScheme(const QString &scheme);

// The single-quoted script string literal holding text exactly: backslash,
// quote, carriage return, line feed and the line and paragraph separators
// are escaped.
QString scriptStringLiteral(const QString &text);

// The page script that hands message to the page bridge's receive side when
// the page has one.
QString pushScript(const QString &message);

// The page script that makes the page bridge (WebViewBridge) in a document
// that has none.
QString bridgeScript();

// The origin of a URL as text ("https://host:port"), by which pages are
// compared. HTML that the view was given (about:blank, data:, an empty base
// URL) has the one origin "local:".
QString originOf(const QUrl &url);

// Whether a page showing pageUrl may use the bridge of a view whose source
// is sourceUrl: only pages of the source's origin.
bool bridgeAllowed(const QUrl &pageUrl, const QString &sourceUrl);

// Whether a permission request of securityOrigin for feature is granted:
// only to the origin of the view's source while the view shows that origin,
// and only for camera, microphone, location and notifications; capturing the
// desktop and locking the mouse are never granted.
bool permissionGranted(const QUrl &securityOrigin, QWebEnginePage::Feature feature, const QUrl &currentUrl,
                       const QString &sourceUrl);

// Whether a URL that a page wants in a new window is handed to the system's
// URL handler: web and mail addresses only.
bool opensExternally(const QUrl &url);

// The Qt resource that a "jsqrc" URL names (":/web/..."), or empty when the
// path leaves the folder of resources meant for pages.
QString resourcePath(const QUrl &url);

} // namespace RCTQWebPolicy

#endif // RCTQWEBPOLICY_H
