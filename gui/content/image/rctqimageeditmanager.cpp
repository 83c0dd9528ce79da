/*
 * Makes crop views, describes their props and saves a view's current crop to a file for the
 * script. saveImage finds the view by its tag, takes the preview from the widget, writes it and
 * answers through the callback.
 */
#include "content/image/rctqimageeditmanager.h"
#include "content/image/rctqimageedit.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>
#include <wexautils.h>

RCTQImageEditManager::RCTQImageEditManager()
    : ViewManager("RCTQImageEditManager")
{
}

RCTQImageEditManager::~RCTQImageEditManager() = default;

WEXAView *RCTQImageEditManager::createView() { return new RCTQImageEdit(bridge()); }

WEXAShadowView *RCTQImageEditManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// The leading 2 in the event's signature is the code that Qt's SIGNAL macro puts before a signal,
// so the rest has to match imageChanged as RCTQImageEdit declares it.
const WEXAPropConfig *RCTQImageEditManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every crop view.
    static const WEXAPropTable table{
        {QStringLiteral("editable"), voProp("bool")},
        {QStringLiteral("image"), voProp("QVariant")},
        {QStringLiteral("minRectSize"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QSize, "QSize", nullptr}},
        {QStringLiteral("maxRectSize"), {VoProp::ViewProperty, VoProp::NoFlags, QMetaType::QSize, "QSize", nullptr}},
        {QStringLiteral("onImageChanged"), voEvent("2imageChanged(const QString&)")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

// With a bridge, each path through here answers the callback exactly once; without one there is
// nothing to answer through. The script learns only that a save failed, while the reason goes to
// the log.
void RCTQImageEditManager::saveImage(const QVariant &reactTag, const QVariant &path, const QVariant &callback)
{
    if (!bridge())
        return;
    auto *edit = voFindView<RCTQImageEdit>(this, reactTag.toInt(), VoTag::ImgEditMgr);
    if (!edit) {
        bridge()->enqueueCallback(callback, QVariantList{false});
        return;
    }
    const QString file = path.toString();
    // Read from the widget and not from the image cache, so a save needs no cache key.
    const QImage crop = edit->preview();
    if (crop.isNull()) {
        wexa_warning(VoTag::ImgEditMgr, "no preview image: %s", qPrintable(file));
        bridge()->enqueueCallback(callback, QVariantList{false});
        return;
    }
    // Never through another user's file or link at the path.
    QString reason;
    if (!wexa_save_image(crop, file, nullptr, -1, &reason)) {
        wexa_warning(VoTag::ImgEditMgr, "save image error: %s: %s", qPrintable(file), qPrintable(reason));
        bridge()->enqueueCallback(callback, QVariantList{false});
        return;
    }
    // The digest is taken from the file after the save succeeded, so it covers the encoded bytes
    // and not the crop's pixels.
    bridge()->enqueueCallback(callback, QVariantList{true, QString::fromLatin1(hbFileMd5(file))});
}
