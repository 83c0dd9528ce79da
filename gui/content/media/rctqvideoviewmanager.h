#ifndef RCTQVIDEOVIEWMANAGER_H
#define RCTQVIDEOVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

class RCTQVideoTransport;

// View manager of video views (RCTQVideoView, made by the media library,
// loaded with the first view): their props and events, and the players'
// transport operations by view tag.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQVideoViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQVideoViewManager();
    ~RCTQVideoViewManager() override;

    WEXAView *createView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    Q_INVOKABLE WEXA_METHOD_UI void syncState(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void load(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void play(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void seek(const QVariant &reactTag, const QVariant &pos);
    Q_INVOKABLE WEXA_METHOD_UI void pause(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void stop(const QVariant &reactTag);

    // The transport of a tag's video view, or null after the "invalid view"
    // warning.
    RCTQVideoTransport *getVideoView(const QVariant &reactTag) const;
};

#endif // RCTQVIDEOVIEWMANAGER_H
