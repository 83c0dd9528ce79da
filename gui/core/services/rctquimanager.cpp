#include "core/services/rctquimanager_p.h"

#include "core/kit/voguikit.h"
#include "core/platform/voplatform.h"
#include "core/popups/rctqballoontip.h"
#include "core/services/rctqsysutils.h"
#include "core/voguiattributes.h"
#include "core/windows/rctqwinbase.h"
#include "core/windows/rctqwinmanager.h"

#include <wexabridge.h>
#include <wexalog.h>
#include <wexarootview.h>
#include <wexaview.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>


QWidget *RCTQUIManagerPrivate::findWindow(const QVariantMap &option) const
{
    if (!voHasOption(option, "parent"))
        return nullptr;
    const int winId = voOption(option, "parent").toInt();
    if (winId == 0)
        return nullptr;
    WEXABridge *bridge = q_ptr->bridge();
    auto *windows = bridge ? qobject_cast<RCTQWinManager *>(bridge->findModule(&RCTQWinManager::staticMetaObject))
                           : nullptr;
    RCTQWinBase *window = windows ? windows->findWindow(winId) : nullptr;
    if (!window) {
        wexa_warning(VoTag::QuiMgr, "invalid window: %d", winId);
        return nullptr;
    }
    return window->window();
}

WEXAView *RCTQUIManagerPrivate::findView(const QVariant &reactTag) const
{
    const int tag = reactTag.toInt();
    WEXABridge *bridge = q_ptr->bridge();
    UIManager *ui = bridge ? bridge->uiManager() : nullptr;
    WEXAView *view = ui ? ui->findView(tag) : nullptr;
    if (!view || !view->widget()) {
        wexa_warning(VoTag::QuiMgr, "invalid view: %d", tag);
        return nullptr;
    }
    return view;
}

QWidget *RCTQUIManagerPrivate::viewWidget(const QVariant &reactTag) const
{
    WEXAView *view = findView(reactTag);
    return view ? view->widget() : nullptr;
}

RCTQUIManager::RCTQUIManager()
    : EventEmitter("RCTQUIManager")
    , d_ptr(new RCTQUIManagerPrivate)
{
    d_ptr->init(this);
}

RCTQUIManager::~RCTQUIManager() = default;

void RCTQUIManager::setBridge(WEXABridge *bridge)
{
    EventEmitter::setBridge(bridge);
}

QVariant RCTQUIManager::getConstants()
{
    QVariantMap constants = EventEmitter::getConstants().toMap();
    constants.insert(QStringLiteral("SYS_LOCALE"), systemLocaleInfo());
    return constants;
}

void RCTQUIManager::invalidate()
{
}

QStringList RCTQUIManager::supportedEvents()
{
    return QStringList();
}

void RCTQUIManager::answer(const QVariant &callback, const QVariantList &values)
{
    if (bridge())
        bridge()->enqueueCallback(callback, values);
}

void RCTQUIManager::enableDebug()
{
    if (bridge())
        bridge()->enableDebug();
}

void RCTQUIManager::setAttribute(const QVariant &reactTag, const QVariant &attr, const QVariant &on)
{
    Q_D(RCTQUIManager);
    QWidget *widget = d->viewWidget(reactTag);
    if (widget && vogui_check_widget_attribute(attr.toInt(), VoTag::QuiMgr))
        widget->setAttribute(Qt::WidgetAttribute(attr.toInt()), on.toBool());
}

void RCTQUIManager::setAppAttribute(const QVariant &attr, const QVariant &on)
{
    if (vogui_check_app_attribute(attr.toInt(), VoTag::QuiMgr))
        QCoreApplication::setAttribute(Qt::ApplicationAttribute(attr.toInt()), on.toBool());
}

void RCTQUIManager::cursorPos(const QVariant &reactTag, const QVariant &callback)
{
    Q_D(RCTQUIManager);
    const QPoint global = QCursor::pos();
    QPoint local;
    if (reactTag.toInt() != 0) {
        if (QWidget *widget = d->viewWidget(reactTag))
            local = widget->mapFromGlobal(global);
    }
    answer(callback, {local.x(), local.y(), global.x(), global.y()});
}

void RCTQUIManager::setFocus(const QVariant &reactTag)
{
    Q_D(RCTQUIManager);
    if (QWidget *widget = d->viewWidget(reactTag))
        widget->setFocus(Qt::OtherFocusReason);
}

void RCTQUIManager::clearFocus(const QVariant &reactTag)
{
    Q_D(RCTQUIManager);
    if (QWidget *widget = d->viewWidget(reactTag))
        widget->clearFocus();
}

void RCTQUIManager::showToolTip(const QVariant &reactTag, const QVariant &x, const QVariant &y, const QVariant &text)
{
    Q_D(RCTQUIManager);
    if (QWidget *widget = d->viewWidget(reactTag))
        QToolTip::showText(widget->mapToGlobal(QPoint(x.toInt(), y.toInt())), text.toString(), widget);
}

void RCTQUIManager::hideToolTip()
{
    QToolTip::showText(QPoint(), QString(), nullptr);
}

void RCTQUIManager::showBalloonTip(const QVariant &reactTag, const QVariant &x, const QVariant &y,
                                   const QVariant &args)
{
    Q_D(RCTQUIManager);
    WEXAView *view = d->findView(reactTag);
    if (!view)
        return;
    QWidget *widget = view->widget();
    const QVariantMap options = args.toMap();
    int timeout = -1;
    int icon = 0;
    QString title;
    QString msg;
    if (voHasOption(options, "timeout"))
        timeout = voOption(options, "timeout").toInt();
    if (voHasOption(options, "icon"))
        icon = voOption(options, "icon").toInt();
    if (voHasOption(options, "title"))
        title = voOption(options, "title").toString();
    if (voHasOption(options, "msg"))
        msg = voOption(options, "msg").toString();
    WEXARootView *root = view->rootView();
    RCTQWinBase::setBalloonWindow(root ? root->hostWidget() : nullptr);
    RCTQBalloonTip::showBalloon(icon, title, msg, widget, widget->mapToGlobal(QPoint(x.toInt(), y.toInt())), timeout,
                                true);
}

void RCTQUIManager::hideBalloonTip()
{
    RCTQBalloonTip::hideBalloon();
}

void RCTQUIManager::openUrl(const QVariant &url, const QVariant &callback)
{
    // Addresses come from chat and peers: only web and mail ones may start
    // a handler.
    const QUrl address(url.toString(), QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    bool opened = false;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        opened = QDesktopServices::openUrl(address);
    else
        wexa_warning(VoTag::QuiMgr, "openUrl refused scheme: %s", qUtf8Printable(scheme));
    answer(callback, {opened});
}

void RCTQUIManager::openFile(const QVariant &filePath, const QVariant &callback)
{
    const QString path = filePath.toString();
    answer(callback, {!path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path))});
}

void RCTQUIManager::showInGraphicalShell(const QVariant &filePath, const QVariant &callback)
{
    const QString path = filePath.toString();
    const QFileInfo info(path);
    const QString canonical = path.isEmpty() ? QString() : info.canonicalFilePath();
    bool shown = false;
    if (canonical.isEmpty()) {
        wexa_warning(VoTag::QuiMgr, "showInGraphicalShell error: no such file: %s", path.toUtf8().constData());
    } else if (VoPlatform::fileReveal()->showItem(canonical)) {
        shown = true;
    } else {
        wexa_warning(VoTag::QuiMgr, "showInGraphicalShell error: %s", canonical.toUtf8().constData());
        shown = QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(canonical).canonicalPath()));
    }
    answer(callback, {shown});
}

void RCTQUIManager::isAutoRunWithSystem(const QVariant &appName, const QVariant &appPath, const QVariant &callback)
{
    answer(callback, {RCTQSysUtils::isAutoRunWithSystem(appName.toString(), appPath.toString())});
}

void RCTQUIManager::setAutoRunWithSystem(const QVariant &appName, const QVariant &appPath, const QVariant &autoRun,
                                         const QVariant &callback)
{
    answer(callback, {RCTQSysUtils::setAutoRunWithSystem(appName.toString(), appPath.toString(), autoRun.toBool())});
}

void RCTQUIManager::systemInfo(const QVariant &flags, const QVariant &callback)
{
    // The order in which the parts are collected.
    static const struct
    {
        int bit;
        const char *key;
        QVariant (*info)();
    } parts[] = {
        {1, "os", &RCTQSysUtils::osInfo},
        {2, "network", &RCTQSysUtils::networkInfo},
        {4, "processor", &RCTQSysUtils::processorInfo},
        {8, "memory", &RCTQSysUtils::memoryInfo},
        {16, "display", &RCTQSysUtils::displayInfo},
        {64, "opengl", &RCTQSysUtils::openglInfo},
        {32, "disk", &RCTQSysUtils::diskInfo},
    };
    const int mask = flags.toInt();
    QVariantMap info;
    for (const auto &part : parts) {
        if (mask & part.bit)
            info.insert(QLatin1String(part.key), part.info());
    }
    answer(callback, {info});
}

void RCTQUIManager::setKeepScreenOn(const QVariant &keepOn, const QVariant &callback)
{
    answer(callback, {RCTQSysUtils::setKeepScreenOn(keepOn.toBool())});
}

QVariantMap RCTQUIManager::localeInfo(const QLocale &locale)
{
    const QString name = locale.name();
    const QStringList parts = name.split(QLatin1Char('_'));
    QVariantMap info{
        {QStringLiteral("name"), name},
        {QStringLiteral("language"), QLocale::languageToString(locale.language())},
        {QStringLiteral("languageCode"), parts.first()},
        {QStringLiteral("country"), QLocale::countryToString(locale.country())},
    };
    if (parts.size() > 1)
        info.insert(QStringLiteral("countryCode"), parts.at(1));
    return info;
}

QVariantMap RCTQUIManager::systemLocaleInfo()
{
    return localeInfo(QLocale::system());
}

void RCTQUIManager::systemLocale(const QVariant &callback)
{
    answer(callback, {systemLocaleInfo()});
}

void RCTQUIManager::setDefaultLocale(const QVariant &name)
{
    QLocale::setDefault(QLocale(name.toString()));
}
