/*
 * Connects scripts to video views without naming the view's class: views come from RCTQMediaEngine
 * and are driven through RCTQVideoTransport. propConfig ties the script's prop and event names to
 * the view's Qt properties and signals. Each transport method resolves its tag with getVideoView
 * and does nothing more when that returns null.
 */
#include "content/media/rctqvideoviewmanager.h"
#include "content/media/rctqmediaengine.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

#include <QtWidgets/QWidget>

RCTQVideoViewManager::RCTQVideoViewManager()
    : ViewManager("RCTQVideoViewManager")
{
}

RCTQVideoViewManager::~RCTQVideoViewManager() = default;

WEXAView *RCTQVideoViewManager::createView()
{
    RCTQMediaEngine *engine = RCTQMediaEngine::instance();
    // Without a media engine no view is made and the caller gets null.
    return engine ? engine->createVideoView(bridge()) : nullptr;
}

const WEXAPropConfig *RCTQVideoViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once and shared by later calls. The leading 2 is the mark Qt's SIGNAL() macro puts
    // before a signature. The signatures are plain strings, so a signal renamed or given other
    // parameters in RCTQVideoView must be changed here too: the compiler will not notice.
    static const WEXAPropTable table{
        {QStringLiteral("url"), voProp("QString")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
        {QStringLiteral("autoLoad"), voProp("bool")},
        {QStringLiteral("autoPlay"), voProp("bool")},
        {QStringLiteral("startPos"), voProp("qint64")},
        {QStringLiteral("onStarted"), voEvent("2started(const QString&)")},
        {QStringLiteral("onStopped"), voEvent("2stopped(const QString&)")},
        {QStringLiteral("onMediaStatus"), voEvent("2mediaStatusChanged(int,const QString&)")},
        {QStringLiteral("onPlayState"), voEvent("2stateChanged(int,const QString&)")},
        {QStringLiteral("onPlayError"), voEvent("2playError(int,int,const QString&,const QString&)")},
        {QStringLiteral("onDuration"), voEvent("2durationChanged(qint64)", VoProp::Frequent)},
        {QStringLiteral("onPosition"), voEvent("2positionChanged(qint64)", VoProp::Frequent)},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

RCTQVideoTransport *RCTQVideoViewManager::getVideoView(const QVariant &reactTag) const
{
    // Without the media library loaded no view can be a video view.
    RCTQMediaEngine *engine = RCTQMediaEngine::loaded();
    QWidget *widget = engine ? voFindView<QWidget>(this, reactTag.toInt(), VoTag::VideoViewMgr) : nullptr;
    if (!widget) {
        // Logged here only when voFindView was not called; that lookup is given the log tag
        // itself.
        if (!engine)
            wexa_warning(VoTag::VideoViewMgr, "invalid view: %d", reactTag.toInt());
        return nullptr;
    }
    // The tag may name a widget of another kind; then there is no transport and the caller gets
    // null.
    RCTQVideoTransport *transport = engine->videoTransport(widget);
    if (!transport)
        wexa_warning(VoTag::VideoViewMgr, "invalid view: %d", reactTag.toInt());
    return transport;
}

void RCTQVideoViewManager::syncState(const QVariant &reactTag)
{
    if (RCTQVideoTransport *view = getVideoView(reactTag))
        view->syncState();
}

void RCTQVideoViewManager::load(const QVariant &reactTag)
{
    if (RCTQVideoTransport *view = getVideoView(reactTag))
        view->load();
}

void RCTQVideoViewManager::play(const QVariant &reactTag)
{
    if (RCTQVideoTransport *view = getVideoView(reactTag))
        view->play();
}

void RCTQVideoViewManager::seek(const QVariant &reactTag, const QVariant &pos)
{
    // The position is in milliseconds; a value that does not convert to a number becomes 0.
    if (RCTQVideoTransport *view = getVideoView(reactTag))
        view->seek(pos.toLongLong());
}

void RCTQVideoViewManager::pause(const QVariant &reactTag)
{
    if (RCTQVideoTransport *view = getVideoView(reactTag))
        view->pause();
}

void RCTQVideoViewManager::stop(const QVariant &reactTag)
{
    if (RCTQVideoTransport *view = getVideoView(reactTag))
        view->stop();
}
