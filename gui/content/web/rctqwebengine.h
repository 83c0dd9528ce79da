#ifndef RCTQWEBENGINE_H
#define RCTQWEBENGINE_H

#include "voguiglobal.h"

#include <QtCore/QString>

class QWidget;
class WEXABridge;
class WEXAView;

// The bridge scheme: a page's navigation to a URL starting with this text is
// a bridge signal. Writable; read anew at every navigation. The page side of
// the bridge uses 'wvb': both must agree.
extern "C" VOGUI_EXPORT const char *ZUDWebViewBridgeSchema;

// The web views as the rest of libvogui reaches them. Web views live in a
// library of their own (libvoguiweb), the only one that links Qt WebEngine:
// loading the engine costs a process hundreds of milliseconds and tens of
// megabytes, so the library is loaded when the first web view is made (or
// the first call needs the engine), not with libvogui. GUI thread.
class RCTQWebEngine
{
public:
    // A new web view of the runtime behind bridge.
    virtual WEXAView *createView(WEXABridge *bridge) = 0;
    // The calls on one view: false when widget is no web view.
    virtual bool evaluateJavaScript(QWidget *widget, const QString &script) = 0;
    virtual bool sendToBridge(QWidget *widget, const QString &message) = 0;
    virtual bool triggerPageAction(QWidget *widget, int action, bool checked) = 0;
    // Deletes the default profile's cookies and clears its HTTP cache.
    virtual void clearCache() = 0;
    // Appends the user agent token to the default profile's user agent,
    // unless it already ends with it.
    virtual void markUserAgent() = 0;

    // The engine, loading its library on the first call; null when the
    // library cannot be loaded (the reason is logged once).
    static RCTQWebEngine *instance();
    // The engine when its library is loaded already, else null.
    static RCTQWebEngine *loaded();

protected:
    ~RCTQWebEngine() = default;
};

// The web library's one entry: its engine, reading the bridge scheme through
// the given pointer at every navigation.
using RCTQWebEngineEntry = RCTQWebEngine *(*)(const char *const *bridgeScheme);
#define RCTQWEBENGINE_ENTRY "voguiweb_engine"
#define RCTQWEBENGINE_LIBRARY "libvoguiweb.so"

#endif // RCTQWEBENGINE_H
