// Script operations on existing windows of the window module.
#include "core/kit/voguikit.h"
#include "core/windows/rctqwinmanager.h"
#include "core/windows/rctqwinmanager_p.h"
#include "core/voguiattributes.h"

#include <wexautils.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

QVariantList RCTQWinManagerPrivate::geometryList(const QRect &r)
{
    return QVariantList{r.x(), r.y(), r.width(), r.height()};
}

int RCTQWinManagerPrivate::scriptPixels(const RCTQWinBase *base, const QVariant &value, bool dip)
{
    const int v = wexa_clamp_coord(value.toDouble());
    return dip ? base->toPixelFromDIP(v) : v;
}

QPoint RCTQWinManagerPrivate::visiblePosition(const QRect &g, const QRect &area)
{
    // Right and bottom are the last column and row: a window that ends on
    // them fits and stays where it is.
    int x = g.x();
    if (x < area.left())
        x = area.left();
    else if (x + g.width() - 1 > area.right())
        x = area.right() - g.width() + 1;
    int y = g.y();
    if (y < area.top())
        y = area.top();
    else if (y + g.height() - 1 > area.bottom())
        y = area.bottom() - g.height() + 1;
    return QPoint(x, y);
}

// Every operation first finds its window; an unknown id is ignored quietly.
#define VOGUI_FIND_WINDOW(base, winId)                         \
    RCTQWinBase *base = d_func()->findWindow((winId).toInt()); \
    if (!base)                                                 \
        return

void RCTQWinManager::setWindowFlags(const QVariant &winId, const QVariant &flags)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->window()->setWindowFlags(Qt::WindowFlags(flags.toInt()));
}

void RCTQWinManager::changeWindowFlags(const QVariant &winId, const QVariant &addFlags, const QVariant &removeFlags)
{
    VOGUI_FIND_WINDOW(base, winId);
    QWidget *window = base->window();
    const int flags = (int(window->windowFlags()) | addFlags.toInt()) & ~removeFlags.toInt();
    window->setWindowFlags(Qt::WindowFlags(flags));
}

void RCTQWinManager::setAttribute(const QVariant &winId, const QVariant &attr, const QVariant &on)
{
    VOGUI_FIND_WINDOW(base, winId);
    const int attribute = attr.toInt();
    if (!vogui_check_widget_attribute(attribute, VoTag::WinMgr))
        return;
    base->window()->setAttribute(Qt::WidgetAttribute(attribute), on.toBool());
}

void RCTQWinManager::setWindowTitle(const QVariant &winId, const QVariant &title)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->window()->setWindowTitle(title.toString());
}

void RCTQWinManager::showFullScreen(const QVariant &winId)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->window()->showFullScreen();
}

void RCTQWinManager::showMaximized(const QVariant &winId)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->window()->showMaximized();
}

void RCTQWinManager::showMinimized(const QVariant &winId)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->window()->showMinimized();
}

void RCTQWinManager::showNormal(const QVariant &winId)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->window()->showNormal();
}

void RCTQWinManager::setVisible(const QVariant &winId, const QVariant &visible)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->showHideWindow(visible.toBool());
}

void RCTQWinManager::setMinMaxButton(const QVariant &winId, const QVariant &minBtn, const QVariant &maxBtn)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->setMinMaxButton(minBtn.toBool(), maxBtn.toBool());
}

void RCTQWinManager::showTitleButton(const QVariant &winId, const QVariant &visible)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->showTitleButton(visible.toBool());
}

void RCTQWinManager::doneDialog(const QVariant &winId, const QVariant &result)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->doneDialog(result.toInt());
}

void RCTQWinManager::addShortcut(const QVariant &winId, const QVariant &shortcutId, const QVariant &key)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->addShortcut(shortcutId.toInt(), key.toString());
}

void RCTQWinManager::removeShortcut(const QVariant &winId, const QVariant &shortcutId)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->removeShortcut(shortcutId.toInt());
}

void RCTQWinManager::centerWindow(const QVariant &winId)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->moveToCenter();
}

void RCTQWinManager::disablePressAndHold(const QVariant &winId)
{
    (void)winId.toInt(); // the window is not looked up
}

#define VOGUI_SIZE_LIMIT(method, setter)                                                                       \
    void RCTQWinManager::method(const QVariant &winId, const QVariant &width, const QVariant &height,          \
                                const QVariant &unit)                                                          \
    {                                                                                                          \
        VOGUI_FIND_WINDOW(base, winId);                                                                        \
        const QSize size = voBoundedSize(QSize(wexa_clamp_coord(width.toDouble()),                              \
                                               wexa_clamp_coord(height.toDouble())));                          \
        base->setter(unit.toInt() == 2 ? size : base->toDIPFromPixel(size));                                   \
    }

VOGUI_SIZE_LIMIT(setMinimumSize, setMinimumSizeDIP)
VOGUI_SIZE_LIMIT(setMaximumSize, setMaximumSizeDIP)
VOGUI_SIZE_LIMIT(setFixedSize, setFixedSizeDIP)

QVariant RCTQWinManager::screenGeometrySync(const QVariant &winId, const QVariant &available)
{
    const int id = winId.toInt();
    RCTQWinBase *base = id != 0 ? d_func()->findWindow(id) : nullptr;
    QScreen *screen = base ? ZUDGetWidgetScreen(base->window()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return RCTQWinManagerPrivate::geometryList(QRect());
    return RCTQWinManagerPrivate::geometryList(available.toBool() ? screen->availableGeometry() : screen->geometry());
}

void RCTQWinManager::screenGeometry(const QVariant &winId, const QVariant &available, const QVariant &callback)
{
    if (WEXABridge *b = bridge())
        b->enqueueCallback(callback, QVariantList{screenGeometrySync(winId, available)});
}

QVariant RCTQWinManager::getGeometrySync(const QVariant &winId)
{
    RCTQWinBase *base = d_func()->findWindow(winId.toInt());
    if (!base)
        return QVariantList();
    return RCTQWinManagerPrivate::geometryList(base->window()->geometry());
}

void RCTQWinManager::getGeometry(const QVariant &winId, const QVariant &callback)
{
    if (WEXABridge *b = bridge())
        b->enqueueCallback(callback, QVariantList{getGeometrySync(winId)});
}

QVariant RCTQWinManager::saveGeometrySync(const QVariant &winId)
{
    RCTQWinBase *base = d_func()->findWindow(winId.toInt());
    if (!base)
        return QVariant();
    return base->window()->saveGeometry().toBase64();
}

void RCTQWinManager::saveGeometry(const QVariant &winId, const QVariant &callback)
{
    WEXABridge *b = bridge();
    if (!b)
        return;
    const QVariant saved = saveGeometrySync(winId);
    b->enqueueCallback(callback, saved.isValid() ? QVariantList{saved} : QVariantList());
}

void RCTQWinManager::restoreGeometry(const QVariant &winId, const QVariant &data)
{
    VOGUI_FIND_WINDOW(base, winId);
    base->window()->restoreGeometry(QByteArray::fromBase64(data.toByteArray()));
}

void RCTQWinManager::setAppProps(const QVariant &winId, const QVariant &props, const QVariant &update)
{
    VOGUI_FIND_WINDOW(base, winId);
    WEXARootView *root = base->rootView();
    if (!root)
        return;
    const QVariantMap given = props.toMap();
    if (!update.toBool()) {
        root->setAppProperties(given);
        return;
    }
    QVariantMap merged = root->appProperties();
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        merged.insert(it.key(), it.value());
    root->setAppProperties(merged);
}

void RCTQWinManager::removeWindow(const QVariant &winIdValue)
{
    Q_D(RCTQWinManager);
    const int winId = winIdValue.toInt();
    const auto it = d->windows.find(winId);
    if (it == d->windows.end())
        return;
    RCTQWinBase *base = it.value();
    d->windows.erase(it);
    if (base)
        base->removed = 1;
    if (RCTQWinBase *next = d->mostRecentlyActiveWindow())
        next->window()->activateWindow();
    // Child windows go with it and report their own destruction.
    delete base;
    Q_EMIT windowRemoved(winId);
}

void RCTQWinManager::setGeometry(const QVariant &winId, const QVariant &x, const QVariant &y, const QVariant &width,
                                 const QVariant &height, const QVariant &unit)
{
    VOGUI_FIND_WINDOW(base, winId);
    QRect rect(wexa_clamp_coord(x.toDouble()), wexa_clamp_coord(y.toDouble()), wexa_clamp_coord(width.toDouble()),
               wexa_clamp_coord(height.toDouble()));
    if (unit.toInt() == 2)
        rect = base->toPixelFromDIP(rect);
    rect.setSize(voBoundedSize(rect.size()));
    if (base->resizable) {
        base->window()->setGeometry(rect);
        return;
    }
    // A window the user may not resize keeps the new size as its fixed size;
    // its client area goes to x, y as a resizable window's does (move()
    // would place the frame there).
    base->setFixedSizeDIP(base->toDIPFromPixel(rect).size());
    base->window()->setGeometry(QRect(rect.topLeft(), base->window()->size()));
}

void RCTQWinManager::move(const QVariant &winId, const QVariant &x, const QVariant &y, const QVariant &unit)
{
    VOGUI_FIND_WINDOW(base, winId);
    const bool dip = unit.toInt() == 2;
    QPoint pos = base->window()->pos();
    if (!x.isNull())
        pos.setX(RCTQWinManagerPrivate::scriptPixels(base, x, dip));
    if (!y.isNull())
        pos.setY(RCTQWinManagerPrivate::scriptPixels(base, y, dip));
    base->window()->move(pos);
}

void RCTQWinManager::resize(const QVariant &winId, const QVariant &width, const QVariant &height,
                            const QVariant &unit)
{
    VOGUI_FIND_WINDOW(base, winId);
    const bool dip = unit.toInt() == 2;
    QSize size = base->window()->geometry().size();
    if (!width.isNull())
        size.setWidth(RCTQWinManagerPrivate::scriptPixels(base, width, dip));
    if (!height.isNull())
        size.setHeight(RCTQWinManagerPrivate::scriptPixels(base, height, dip));
    size = voBoundedSize(size);
    if (base->resizable)
        base->window()->resize(size);
    else
        base->setFixedSizeDIP(base->toDIPFromPixel(size));
}

void RCTQWinManager::activateWindow(const QVariant &winId, const QVariant &raise)
{
    VOGUI_FIND_WINDOW(base, winId);
    QWidget *window = base->window();
    if (!raise.toBool()) {
        window->activateWindow();
        return;
    }
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    ZUDSetForegroundWindow(window->winId());
}

void RCTQWinManager::ensureVisible(const QVariant &winId)
{
    VOGUI_FIND_WINDOW(base, winId);
    QWidget *window = base->window();
    // Without a screen of its own, the desktop's default (primary) screen.
    QScreen *screen = ZUDGetWidgetScreen(window);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect geometry = window->geometry();
    const QPoint pos = RCTQWinManagerPrivate::visiblePosition(geometry, area);
    // The client area is placed; move() places the frame, so it moves by
    // the client area's offset.
    if (pos != geometry.topLeft())
        window->move(window->pos() + (pos - geometry.topLeft()));
}
