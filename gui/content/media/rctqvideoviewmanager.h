#ifndef RCTQVIDEOVIEWMANAGER_H
#define RCTQVIDEOVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

class RCTQVideoView;

// View manager of video views (RCTQVideoView): their props and events, and
// the players' transport operations by view tag.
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

    // The video view of a tag, or null after the "invalid view" warning.
    RCTQVideoView *getVideoView(const QVariant &reactTag) const;
};

#endif // RCTQVIDEOVIEWMANAGER_H
