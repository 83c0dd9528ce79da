/*
 * Creates image views for the runtime, tells it which properties and events a script may use on
 * them, and carries out script calls aimed at one view. Such a call names its view by tag;
 * findImageView turns the tag into a pointer, which is null when there is no such view, so callers
 * test it first. Results go back through the bridge's callback queue rather than as return values.
 */
#include "content/image/rctqimageviewmanager.h"
#include "content/image/rctqimageview.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>
#include <wexautils.h>

RCTQImageViewManager::RCTQImageViewManager()
    : ViewManager("RCTQImageViewManager")
{
}

RCTQImageViewManager::~RCTQImageViewManager() = default;

WEXAView *RCTQImageViewManager::createView() { return new RCTQImageView(bridge()); }

WEXAShadowView *RCTQImageViewManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// The two event entries name their signal the way Qt's SIGNAL macro writes it: a leading 2, then
// the signature. The text must therefore follow any change to the signals declared in
// RCTQImageView.
const WEXAPropConfig *RCTQImageViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every image view.
    static const WEXAPropTable table{
        {QStringLiteral("horizontalScrollBarPolicy"), voEnumProp("Qt::ScrollBarPolicy")},
        {QStringLiteral("verticalScrollBarPolicy"), voEnumProp("Qt::ScrollBarPolicy")},
        {QStringLiteral("frameShape"), voEnumProp("QFrame::Shape")},
        {QStringLiteral("widgetResizable"), voProp("bool")},
        {QStringLiteral("alignment"), voEnumProp("Qt::Alignment")},
        {QStringLiteral("image"), voProp("QVariant")},
        {QStringLiteral("scale"), voProp("double")},
        {QStringLiteral("rotate"), voProp("int")},
        {QStringLiteral("thumbOffset"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QPoint, "QPoint", nullptr}},
        {QStringLiteral("thumbSize"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QSize, "QSize", nullptr}},
        {QStringLiteral("onLoadFinished"), voEvent("2loadFinished(int, const QString&)")},
        {QStringLiteral("onScaleChanged"), voEvent("2scaleChanged(double)")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

RCTQImageView *RCTQImageViewManager::findImageView(const QVariant &reactTag) const
{
    // A tag that does not convert to a number becomes 0 here.
    return voFindView<RCTQImageView>(this, reactTag.toInt(), VoTag::ImgViewMgr);
}

void RCTQImageViewManager::saveImage(const QVariant &reactTag, const QVariant &path, const QVariant &callback)
{
    // Without a bridge there is no way to answer, so the callback is not called; each later exit
    // answers it exactly once.
    if (!bridge())
        return;
    RCTQImageView *view = findImageView(reactTag);
    if (!view) {
        bridge()->enqueueCallback(callback, QVariantList{false});
        return;
    }
    const QString file = path.toString();
    const QImage image = view->image();
    // The view has no picture, for instance because no load has finished yet.
    if (image.isNull()) {
        wexa_warning(VoTag::ImgViewMgr, "no view image: %s", qPrintable(file));
        bridge()->enqueueCallback(callback, QVariantList{false});
        return;
    }
    // Never through another user's file or link at the path.
    QString reason;
    if (!wexa_save_image(image, file, nullptr, -1, &reason)) {
        wexa_warning(VoTag::ImgViewMgr, "save image error: %s: %s", qPrintable(file), qPrintable(reason));
        bridge()->enqueueCallback(callback, QVariantList{false});
        return;
    }
    // The digest is taken from the file just written, so it covers the encoded bytes and not the
    // pixels in memory.
    bridge()->enqueueCallback(callback, QVariantList{true, QString::fromLatin1(hbFileMd5(file))});
}

// Has no callback: an unknown tag is ignored and the script is not told.
void RCTQImageViewManager::fitToWindow(const QVariant &reactTag)
{
    if (RCTQImageView *view = findImageView(reactTag))
        view->fitToWindow();
}
