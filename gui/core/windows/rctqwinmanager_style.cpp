// Window style sheets of the window module.
#include "core/kit/voguikit.h"
#include "core/windows/rctqwinmanager.h"
#include "core/windows/rctqwinmanager_p.h"

#include <wexaimage.h>
#include <wexalog.h>
#include <wexanetworking.h>

#include <QtCore/QUrl>

// The test is on the scheme alone, so an empty or relative address, which has none, is refused
// too.
bool RCTQWinManagerPrivate::isStyleUrlAllowed(const QUrl &url)
{
    // Style sheets come from the application's resources, local files or
    // verified TLS servers; plain http and other schemes are refused.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("https")
           || (scheme == QLatin1String("file") && url.isLocalFile());
}

// Inline text is applied before this returns. An address only starts a load, whose end comes back
// through dataLoaderCompletion and styleLoadEnded; a map with an empty qss takes this path too.
// The window id is not checked here, because realSetStyleSheet looks it up when there is text to
// apply.
void RCTQWinManagerPrivate::setStyleSheet(int winId, const QVariant &style)
{
    Q_Q(RCTQWinManager);
    const QVariantMap map = style.toMap();
    const QString qss = map.value(QStringLiteral("qss")).toString();
    if (map.contains(QStringLiteral("qss")) && !qss.isEmpty()) {
        realSetStyleSheet(winId, qss);
        return;
    }
    const WEXAURLRequest request = WEXAURLRequest::fromVariant(style);
    const QUrl url = request.URL();
    if (!isStyleUrlAllowed(url)) {
        wexa_warning(VoTag::WinMgr, "style url refused: %s", url.toString().toUtf8().constData());
        return;
    }
    WEXABridge *bridge = q->bridge();
    Networking *networking = bridge ? bridge->networking() : nullptr;
    if (!networking) {
        wexa_warning(VoTag::WinMgr, "style load failed: %d: %s", -1, "no networking");
        return;
    }
    auto *handler = new NetworkTaskHandler;
    QObject::connect(handler, &NetworkTaskHandler::dataLoaderCompletion, q, &RCTQWinManager::dataLoaderCompletion);
    // The entry must be in place before the load starts, since styleLoadEnded turns away a handler
    // it does not find here.
    styleTasks.insert(handler, winId);
    networking->loadDataWithURLRequest(request, handler);
}

void RCTQWinManagerPrivate::realSetStyleSheet(int winId, const QString &qss)
{
    // Id 0 names a window like any other.
    RCTQWinBase *window = findWindow(winId);
    if (!window) {
        wexa_warning(VoTag::WinMgr, "invalid style window: %d", winId);
        return;
    }
    window->setRawStyleSheet(qss);
}

void RCTQWinManagerPrivate::styleLoadEnded(NetworkTaskHandler *handler, int error, const QString &errorString)
{
    const auto it = styleTasks.find(handler);
    if (it == styleTasks.end()) {
        wexa_warning(VoTag::WinMgr, "invalid network handler: %d", error);
        return;
    }
    // Only the id was kept during the load. The window is looked up afresh, so one that has gone
    // meanwhile costs a warning and nothing more.
    const int winId = it.value();
    // With the entry gone, the release below happens once for each load started.
    styleTasks.erase(it);
    if (error != 0) {
        // A failed load keeps the window's current style sheet.
        wexa_warning(VoTag::WinMgr, "style load failed: %d: %s", error, errorString.toUtf8().constData());
    } else {
        QByteArray data = handler->data();
        // The text ends at the first zero byte: of the seven bytes a{}, zero, b{} only a{} is
        // kept.
        const int zero = data.indexOf('\0');
        if (zero >= 0)
            data.truncate(zero);
        realSetStyleSheet(winId, QString::fromUtf8(data));
    }
    // Given up after success and failure alike, and only once the data has been read.
    handler->release();
}

void RCTQWinManager::setStyleSheet(const QVariant &winId, const QVariant &style)
{
    d_func()->setStyleSheet(winId.toInt(), style);
}

void RCTQWinManager::dataLoaderCompletion(int error, const QString &errorString)
{
    // sender() is null when no signal delivery is under way, so the handler is known only when
    // this runs as a connected slot.
    auto *handler = qobject_cast<NetworkTaskHandler *>(sender());
    if (!handler) {
        wexa_warning(VoTag::WinMgr, "not network handler: %d", error);
        return;
    }
    d_func()->styleLoadEnded(handler, error, errorString);
}
