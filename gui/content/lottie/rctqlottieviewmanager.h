#ifndef RCTQLOTTIEVIEWMANAGER_H
#define RCTQLOTTIEVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>
#include <wexamodule.h>

class RCTQLottieView;

// View manager of Lottie animations (RCTQLottieView): the prop table and the
// playback methods play, reset, pause and resume on a view by its tag.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQLottieViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQLottieViewManager();
    ~RCTQLottieViewManager() override;

    WEXAView *createView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    // The Lottie view of a tag, or null with the warning "invalid view".
    RCTQLottieView *getLottieView(int reactTag) const;

    // startFrame and endFrame are accepted and not used: play continues from
    // the current frame.
    Q_INVOKABLE WEXA_METHOD_UI void play(const QVariant &reactTag, const QVariant &startFrame, const QVariant &endFrame);
    Q_INVOKABLE WEXA_METHOD_UI void reset(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void pause(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void resume(const QVariant &reactTag);
};

#endif // RCTQLOTTIEVIEWMANAGER_H
