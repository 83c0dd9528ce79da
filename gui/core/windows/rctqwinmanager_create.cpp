// Creation of windows, dialogs and popups by the window module.
#include "core/windows/rctqwinmanager.h"
#include "core/kit/voguikit.h"
#include "core/windows/rctqwinmanager_p.h"
#include "core/windows/cframelesswindow.h"
#include "core/windows/rctqpopup.h"
#include "core/voguientry.h"

#include <wexalog.h>
#include <wexautils.h>

namespace {

// Native ids above this are reported; the answer carries them all the same.
const quint64 MaxNativeId = Q_UINT64_C(1000000000000000);

// A script size in DIP: pixels unless its unit is 2.
QSize sizeInDIP(const RCTQWinBase *base, const QVariant &value)
{
    int unit = 0;
    const QSize size = wexa_variant_to_size(value, &unit);
    return unit == 2 ? size : base->toDIPFromPixel(size);
}

} // namespace

void RCTQWinManagerPrivate::applyLookOptions(int winId, RCTQWinBase *base, const QVariantMap &options)
{
    if (voOption(options, "opengl").toBool() && base->rootView())
        base->rootView()->setOpenGL(true);
    if (voHasOption(options, "style"))
        setStyleSheet(winId, voOption(options, "style"));
    if (voOption(options, "translucent").toBool())
        base->window()->setAttribute(Qt::WA_TranslucentBackground);
}

QWidget *RCTQWinManagerPrivate::parentFromOptions(const QVariantMap &options, Qt::WindowFlags *flags) const
{
    if (!voHasOption(options, "parent"))
        return nullptr;
    const int parentId = voOption(options, "parent").toInt();
    if (parentId == 0)
        return nullptr;
    RCTQWinBase *parentBase = findWindow(parentId);
    QWidget *parent = parentBase ? parentBase->window() : nullptr;
    if (!parent) {
        wexa_warning(VoTag::WinMgr, "invalid parent winId: %d", parentId);
        return nullptr;
    }
    *flags |= Qt::Window;
    return parent;
}

void RCTQWinManagerPrivate::placeWindow(RCTQWinBase *base, const QVariantMap &options, bool fixSize) const
{
    QWidget *window = base->window();
    bool hasPosition = false;
    int unit = 0;
    QRect rect = wexa_variant_to_rect(voOption(options, "geometry"), &hasPosition, nullptr, &unit);
    if (unit == 2)
        rect = base->toPixelFromDIP(rect);
    rect.setSize(voBoundedSize(rect.size()));
    if (hasPosition) {
        QRect skip;
        if (voHasOption(options, "skiparea")) {
            int skipUnit = 0;
            skip = wexa_variant_to_rect(voOption(options, "skiparea"), nullptr, nullptr, &skipUnit);
            if (skipUnit == 2)
                skip = base->toPixelFromDIP(skip);
        }
        rect.moveTopLeft(vogui_calc_popup_pos(window, rect, skip));
        window->setGeometry(rect);
    } else {
        window->resize(rect.size());
    }
    if (fixSize)
        base->setFixedSizeDIP(base->toDIPFromPixel(rect).size());
    if (!hasPosition)
        base->moveToCenter();
}

void RCTQWinManagerPrivate::answerCreated(const QVariant &callback, RCTQWinBase *base) const
{
    Q_Q(const RCTQWinManager);
    QWidget *window = base->window();
    const qint64 nativeId = qint64(window->winId());
    if (quint64(nativeId) > MaxNativeId)
        wexa_warning(VoTag::WinMgr, "winId out of range: %lld", (long long)nativeId);
    if (WEXABridge *bridge = q->bridge())
        bridge->enqueueCallback(callback, QVariantList{QString::number(nativeId), makeWindowProps(base, window)});
}

RCTQWinBase *RCTQWinManager::createWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags,
                                          int titleHeight, int titleMode)
{
    const bool dialog = (uint(flags) & 0x3) == 0x3;
    const int band = flags.testFlag(Qt::FramelessWindowHint) ? -1 : (titleMode != 0 ? titleHeight : 0);
    // A parentless widget of a type without the Window bit (0x2, say) is
    // something Qt cannot build; it is a window, as Qt's own
    // setWindowFlags() makes it.
    if (!parent)
        flags |= Qt::Window;
    if (dialog) {
        if (titleMode != 0)
            return new CFramelessDialog(manager, winId, parent, flags, band, titleMode);
        return new RCTQDialog(manager, winId, parent, flags, band, true);
    }
    if (titleMode != 0)
        return new CFramelessWindow(manager, winId, parent, flags, band, titleMode);
    return new RCTQWindow(manager, winId, parent, flags, band, true);
}

// Options are applied in a fixed order: the window is registered before its
// style (the style setter finds it by id), set up before its application
// starts, and placed before it is shown.
void RCTQWinManager::createWindow(const QVariant &winIdValue, const QVariant &props, const QVariant &callback)
{
    Q_D(RCTQWinManager);
    const int winId = winIdValue.toInt();
    const QVariantMap options = props.toMap();
    Qt::WindowFlags flags(int(voOption(options, "flags").toUInt()));
    QWidget *parent = d->parentFromOptions(options, &flags);
    const bool resizable = voHasOption(options, "resizable") ? voOption(options, "resizable").toBool()
                                                      : !flags.testFlag(Qt::FramelessWindowHint);
    const int titleHeight = wexa_clamp_coord(voOption(options, "title_height").toDouble());
    const int titleMode = voOption(options, "title_mode").toInt();
    ZUDResetCursor(parent);

    RCTQWinBase *base = createWindow(this, winId, parent, flags, titleHeight, titleMode);
    QWidget *window = base->window();
    base->resizable = resizable;
    d->registerWindow(winId, base);
    d->applyLookOptions(winId, base, options);
    if (voHasOption(options, "qname"))
        window->setObjectName(voOption(options, "qname").toString());
    base->postInitUI();
    if (voHasOption(options, "app_name"))
        base->startApplication(bridge(), voOption(options, "app_name").toString(), voOption(options, "app_props"));
    if (voHasOption(options, "title"))
        window->setWindowTitle(voOption(options, "title").toString());
    if (voOption(options, "modal").toBool())
        window->setWindowModality(Qt::WindowModal);
    if (voHasOption(options, "minsize"))
        base->setMinimumSizeDIP(sizeInDIP(base, voOption(options, "minsize")));
    if (voHasOption(options, "maxsize"))
        base->setMaximumSizeDIP(sizeInDIP(base, voOption(options, "maxsize")));
    if (voHasOption(options, "geometry"))
        d->placeWindow(base, options, !resizable);
    if (!voHasOption(options, "visible") || voOption(options, "visible").toBool())
        base->showHideWindow(true);
    d->answerCreated(callback, base);
    Q_EMIT windowCreated(winId, base);
}

void RCTQWinManager::createPopup(const QVariant &winIdValue, const QVariant &props, const QVariant &callback)
{
    Q_D(RCTQWinManager);
    const int winId = winIdValue.toInt();
    const QVariantMap options = props.toMap();
    Qt::WindowFlags flags(int(voOption(options, "flags").toUInt()));
    QWidget *parent = d->parentFromOptions(options, &flags);
    ZUDResetCursor(parent);
    const int border = voHasOption(options, "border_size") ? wexa_clamp_coord(voOption(options, "border_size").toDouble()) : 1;

    RCTQWinBase *base = new RCTQPopup(this, winId, parent, flags, border);
    QWidget *window = base->window();
    base->resizable = false;
    d->registerWindow(winId, base);
    d->applyLookOptions(winId, base, options);
    base->postInitUI();
    if (voHasOption(options, "qname"))
        window->setObjectName(voOption(options, "qname").toString());
    if (voHasOption(options, "geometry"))
        d->placeWindow(base, options, true);
    if (voHasOption(options, "app_name")) {
        // The popup shows itself once its view has loaded.
        window->setAttribute(Qt::WA_OutsideWSRange);
        base->startApplication(bridge(), voOption(options, "app_name").toString(), voOption(options, "app_props"));
    }
    d->answerCreated(callback, base);
    Q_EMIT popupCreated(winId, base);
}
