#ifndef RCTQSVGIMAGEMANAGER_H
#define RCTQSVGIMAGEMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

#include <QtCore/QScopedPointer>

class RCTQSvgImageManagerPrivate;

// View manager of SVG images (RCTQSvgImage).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQSvgImageManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQSvgImageManager();
    ~RCTQSvgImageManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    QVariant getConstants() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    // Image size queries and prefetching are not offered for SVG images:
    // both reject with "unsupported", so that a script never waits on them.
    Q_INVOKABLE WEXA_PROMISE_UI void getSize(const QVariant &resolver, const QVariant &rejecter);
    Q_INVOKABLE WEXA_PROMISE_UI void prefetchImage(const QVariant &resolver, const QVariant &rejecter);

private:
    Q_DECLARE_PRIVATE(RCTQSvgImageManager)
    QScopedPointer<RCTQSvgImageManagerPrivate> d_ptr;
};

#endif // RCTQSVGIMAGEMANAGER_H
