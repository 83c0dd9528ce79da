// Script capture methods of the window module: a grab without the user, and
// the interactive capture tool. GUI thread only.
#include "core/kit/voguikit.h"
#include "core/services/rctqsysutils.h"
#include "core/windows/rctqwinmanager.h"
#include "core/windows/rctqwinmanager_p.h"
#include "core/windows/rctqcaptureoverlay.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <climits>
#include <cmath>

namespace {
RCTQCaptureOverlay::TakeFunction captureTake = nullptr;
} // namespace

void RCTQCaptureOverlay::setTakeFunction(TakeFunction take)
{
    captureTake = take;
}

RCTQCaptureOverlay::TakeFunction RCTQCaptureOverlay::takeFunction()
{
    return captureTake;
}

namespace {

// One capture tool on the screen at a time, whichever window module asked
// for it. Only the GUI thread touches it.
bool captureBusy = false;

// An integer option: its default when absent; a number outside int's range
// stops at the range's ends, and anything that is no number gives 0.
int intOption(const QVariantMap &options, const char *key, int fallback)
{
    if (!voHasOption(options, key))
        return fallback;
    const QVariant v = voOption(options, key);
    if (v.userType() == QMetaType::Double || v.userType() == QMetaType::Float) {
        const double d = v.toDouble();
        if (std::isnan(d))
            return 0;
        return d <= double(INT_MIN) ? INT_MIN : d >= double(INT_MAX) ? INT_MAX : int(d);
    }
    return v.toInt();
}

// A native window id as the creation methods hand it out (decimal text of
// the whole 64-bit id) or as a number; a negative number is taken
// sign-extended, and anything else gives 0 (the root window).
quint64 nativeWindowId(const QVariant &v)
{
    bool ok = false;
    switch (v.userType()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = v.toString().trimmed();
        const quint64 id = text.toULongLong(&ok);
        if (ok)
            return id;
        const qint64 signedId = text.toLongLong(&ok);
        return ok ? quint64(signedId) : 0;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 18446744073709551616.0)
            return 0;
        return d < 0 ? quint64(qint64(d)) : quint64(d);
    }
    default:
        return v.toULongLong();
    }
}

QWidget *windowWidget(const RCTQWinManagerPrivate *d, int winId)
{
    RCTQWinBase *base = d->findWindow(winId);
    return base ? base->window() : nullptr;
}

} // namespace

void RCTQWinManager::grabWindow(const QVariant &winId, const QVariant &options, const QVariant &callback)
{
    Q_D(RCTQWinManager);
    const int id = winId.toInt();
    const QVariantMap o = options.toMap();
    const quint64 window = nativeWindowId(voOption(o, "window"));
    const int x = intOption(o, "x", 0);
    const int y = intOption(o, "y", 0);
    const int width = intOption(o, "width", -1);
    const int height = intOption(o, "height", -1);
    const int outWidth = intOption(o, "out_width", -1);
    const int outHeight = intOption(o, "out_height", -1);
    const int quality = qBound(-1, intOption(o, "quality", -1), 100);
    const bool md5 = voOption(o, "md5").toBool();
    const QString path = voOption(o, "path").toString();
    const QByteArray format = voOption(o, "format").toString().toUtf8();

    // The screen of the script's window, else the primary one.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (RCTQWinBase *base = d->findWindow(id))
        screen = ZUDGetWidgetScreen(base->window());

    int code = 0;
    if (!screen) {
        wexa_warning(VoTag::WinMgr, "grabWindow no screen: %d", id);
        code = -1;
    } else if (path.isEmpty()) {
        wexa_warning(VoTag::WinMgr, "grabWindow no path: %d", id);
        code = -2;
    } else {
        QPixmap picture = RCTQSysUtils::grabWindow(screen, window, x, y, width, height);
        if (picture.isNull()) {
            wexa_warning(VoTag::WinMgr, "grabWindow grab failed: %d", id);
            code = -3;
        } else {
            // Only ever smaller, and only when both sides of the box are given.
            if (outWidth > 0 && outHeight > 0 && (picture.width() > outWidth || picture.height() > outHeight))
                picture = picture.scaled(outWidth, outHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Never through another user's file or link at the path.
            QString reason;
            if (!wexa_save_image(picture.toImage(), path, format.constData(), quality, &reason)) {
                wexa_warning(VoTag::WinMgr, "grabWindow save failed: %d: %s: %s", id, path.toUtf8().constData(),
                             reason.toUtf8().constData());
                code = -4;
            }
        }
    }

    QVariantList answer{code};
    if (code == 0) {
        answer.append(path);
        if (md5)
            answer.append(hbFileMd5(path));
    }
    if (WEXABridge *b = bridge())
        b->enqueueCallback(callback, answer);
}

void RCTQWinManager::takeScreenShot(const QVariant &winId, const QVariant &option, const QVariant &callback)
{
    Q_D(RCTQWinManager);
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    const int id = winId.toInt();
    const QVariantMap o = option.toMap();
    const int hideId = intOption(o, "hide", 0);
    const bool toClipboard = voOption(o, "clipboard").toBool();
    const QString path = voOption(o, "path").toString();
    const QString prefix = voOption(o, "prefix").toString();

    // The scripts go on running while the tool is open and may remove either
    // window: both are held by guarded pointers across the nested loop.
    QPointer<QWidget> parent;
    if (id != 0) {
        parent = windowWidget(d, id);
        if (!parent)
            wexa_warning(VoTag::WinMgr, "invalid screenshot window: %d", id);
    }
    QPointer<QWidget> hidden;
    if (hideId != 0) {
        hidden = windowWidget(d, hideId);
        if (!hidden)
            wexa_warning(VoTag::WinMgr, "invalid hide window: %d", hideId);
    }

    QVariantMap result;
    if (captureBusy) {
        result.insert(QStringLiteral("error"), QStringLiteral("pending screenshot"));
        if (WEXABridge *b = bridge())
            b->enqueueCallback(callback, QVariantList{result});
        return;
    }

    const RCTQCaptureOverlay::TakeFunction take = RCTQCaptureOverlay::takeFunction();
    if (!take) {
        // A library built without the whiteboard's tool.
        wexa_warning(VoTag::WinMgr, "no capture tool");
        result.insert(QStringLiteral("error"), QStringLiteral("no capture tool"));
        if (WEXABridge *b = bridge())
            b->enqueueCallback(callback, QVariantList{result});
        return;
    }

    captureBusy = true;
    bool wasFullScreen = false;
    bool wasMaximized = false;
    if (hidden) {
        wasFullScreen = hidden->isFullScreen();
        wasMaximized = hidden->isMaximized();
        hidden->showMinimized();
    }
    // The module and its bridge may go while the tool is open.
    QPointer<WEXABridge> bridge(this->bridge());
    RCTQCaptureOverlay::Outcome outcome = RCTQCaptureOverlay::Cancelled;
    QString savedPath;
    const QImage image = take(parent, prefix, hidden ? 100 : 0, &outcome, &savedPath);
    if (hidden) {
        if (wasFullScreen)
            hidden->showFullScreen();
        else if (wasMaximized)
            hidden->showMaximized();
        else
            hidden->showNormal();
    }
    captureBusy = false;

    if (!image.isNull()) {
        // The clipboard first: a failed save still leaves the image there.
        if (toClipboard) {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear(QClipboard::Clipboard);
            clipboard->setImage(image, QClipboard::Clipboard);
            result.insert(QStringLiteral("clipboard"), true);
        }
        if (!path.isEmpty()) {
            QString reason;
            if (wexa_save_image(image, path, nullptr, -1, &reason)) {
                result.insert(QStringLiteral("path"), path);
            } else {
                wexa_warning(VoTag::WinMgr, "save screenshot error: %s: %s", path.toUtf8().constData(),
                             reason.toUtf8().constData());
                result.insert(QStringLiteral("error"), QStringLiteral("save error"));
            }
        }
    } else if (outcome == RCTQCaptureOverlay::Saved) {
        // The user saved from the tool itself: not a cancel.
        result.insert(QStringLiteral("saved"), savedPath);
    } else if (outcome == RCTQCaptureOverlay::SaveFailed) {
        result.insert(QStringLiteral("error"), QStringLiteral("save error"));
    }
    if (bridge)
        bridge->enqueueCallback(callback, QVariantList{result});
}
