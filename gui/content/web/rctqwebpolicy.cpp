/*
 * Settles what a web view may do with a URL, a permission request or a resource path, and builds
 * the scripts that carry messages between program and page. Each decision is worked out from its
 * arguments alone, so the functions can be called in any order. bridgeAllowed and
 * permissionGranted both compare the texts originOf makes, so a change to that text changes who
 * gets the bridge and the permissions. pushScript calls into the object that bridgeScript
 * installs, so the names used in the two scripts must stay the same.
 */
#include "content/web/rctqwebpolicy.h"

#include <QtCore/QDir>
#include <QtWebEngineCore/QWebEngineUrlScheme>

namespace RCTQWebPolicy {

NavigationAction navigationAction(const QString &urlText, const char *bridgeSchema, const QString &appscheme,
                                  const QString &sourceUrl, bool knownScheme)
{
    // Tested before the app scheme, because with "*" a bridge signal would otherwise be reported
    // as an app navigation and its messages left unfetched. A null or empty schema is skipped,
    // since every text starts with an empty prefix.
    if (bridgeSchema && *bridgeSchema && urlText.startsWith(QLatin1String(bridgeSchema)))
        return FetchBridge;
    if (!appscheme.isEmpty()) {
        // The comparison is of exact text. The source itself falls through here, does not start
        // with "*" below, and so loads or is refused by its scheme.
        if (appscheme == QLatin1String("*") && urlText != sourceUrl)
            return ReportAppScheme;
        if (urlText.startsWith(appscheme))
            return ReportAppScheme;
    }
    return knownScheme ? Follow : RefuseScheme;
}

bool isEngineScheme(const QString &scheme)
{
    static const QStringList builtIn{
        QStringLiteral("http"),  QStringLiteral("https"),      QStringLiteral("file"),
        QStringLiteral("qrc"),   QStringLiteral("data"),       QStringLiteral("about"),
        QStringLiteral("blob"),  QStringLiteral("javascript"), QStringLiteral("filesystem"),
        QStringLiteral("ws"),    QStringLiteral("wss"),
    };
    const QString lower = scheme.toLower();
    if (builtIn.contains(lower))
        return true;
    // For a name that was not registered, schemeByName returns a scheme object with an empty name,
    // which is how the lookup reports failure.
    return !lower.isEmpty() && !QWebEngineUrlScheme::schemeByName(lower.toLatin1()).name().isEmpty();
}

QString scriptStringLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    // One pass over the input, so the backslashes added here are not escaped again: it's becomes
    // 'it\'s'. The two separators count as line ends in older script engines and would break the
    // literal off if left raw.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default: out += c; break;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

QString pushScript(const QString &message)
{
    // The message is filled in by a single arg call, so a "%1" inside the message stays as text.
    // The script does nothing where the page has no bridge or has replaced it with something
    // lacking __push__.
    return QStringLiteral("(function(b){if(b&&typeof b.__push__==='function')b.__push__(%1);})(window.WebViewBridge);")
        .arg(scriptStringLiteral(message));
}

// Several sends before a fetch are delivered together, as __fetch__ hands over the whole queue and
// leaves an empty one. Pushed messages wait 15 ms; the first timer to fire delivers all that are
// queued, in order, and drops them if onMessage is not a function by then. The event is dispatched
// after window.WebViewBridge is set, so that listeners can install their handlers. The scheme
// written in the script must match the bridgeSchema given to navigationAction.
QString bridgeScript()
{
    // Runs in the page's own world, so that page code can reach the bridge;
    // a second run in the same document keeps the first bridge and its
    // queues. Sending navigates to the bridge scheme with the time appended,
    // so that every signal is a new URL.
    return QStringLiteral(
        "(function(window){'use strict';"
        "if(Object.prototype.hasOwnProperty.call(window,'WebViewBridge'))return;"
        "var scheme='wvb',sendQueue=[],receiveQueue=[],doc=window.document,event=doc.createEvent('Event');"
        "var bridge={"
        "send:function(message){"
        "if(typeof message!=='string'){"
        "if(typeof bridge.onError==='function')"
        "bridge.onError(\"message is type '\"+typeof message+\"', and it needs to be string\");"
        "return;}"
        "sendQueue.push(message);"
        "window.location=scheme+'://message'+Date.now();},"
        "__fetch__:function(){var q=sendQueue;sendQueue=[];return q;},"
        "__push__:function(message){"
        "receiveQueue.push(message);"
        "window.setTimeout(function(){"
        "var q=receiveQueue;receiveQueue=[];"
        "for(var i=0;i<q.length;++i){if(typeof bridge.onMessage==='function')bridge.onMessage(q[i]);}"
        "},15);},"
        "onMessage:null,"
        "onError:null};"
        "window.WebViewBridge=bridge;"
        "event.initEvent('WebViewBridge',true,true);"
        "doc.dispatchEvent(event);"
        "})(window);");
}

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (url.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("data"))
        return QStringLiteral("local:");
    QString origin = scheme + QLatin1String("://") + url.host().toLower();
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

bool bridgeAllowed(const QUrl &pageUrl, const QString &sourceUrl)
{
    return originOf(pageUrl) == originOf(QUrl(sourceUrl));
}

bool permissionGranted(const QUrl &securityOrigin, QWebEnginePage::Feature feature, const QUrl &currentUrl,
                       const QString &sourceUrl)
{
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::Geolocation:
    case QWebEnginePage::Notifications:
        break;
    default: // desktop capture, mouse lock and whatever comes later
        return false;
    }
    // securityOrigin belongs to the requesting document, so a frame from elsewhere inside the
    // source's page is denied, and so is the source's origin once the view shows another one.
    const QString origin = originOf(securityOrigin);
    return origin == originOf(currentUrl) && origin == originOf(QUrl(sourceUrl));
}

bool opensExternally(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

QString resourcePath(const QUrl &url)
{
    // Decoded first, so that "%2e%2e" and "%00" are seen by the test below as ".." and a null
    // character.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QChar(0)) || path.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return QString();
    // For example "/web//a/./b.html" becomes ":/web/a/b.html". The slash ending the folder name
    // keeps out siblings such as ":/website/x", and the folder itself gives an empty result
    // because cleanPath strips its last slash.
    const QString clean = QDir::cleanPath(QLatin1Char(':') + path);
    static const QString folder = QStringLiteral(":/web/");
    return clean.startsWith(folder) && clean.size() > folder.size() ? clean : QString();
}

} // namespace RCTQWebPolicy
