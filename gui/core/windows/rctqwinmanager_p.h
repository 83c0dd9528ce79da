#ifndef RCTQWINMANAGER_P_H
#define RCTQWINMANAGER_P_H

//
//  W A R N I N G
//  -------------
// Internal to the window module and its tests.
//

#include "core/windows/rctqwinmanager.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariant>

class NetworkTaskHandler;
class QDesktopWidget;
class QScreen;
class QUrl;

// State of the window module; GUI thread only.
class RCTQWinManagerPrivate
{
    Q_DECLARE_PUBLIC(RCTQWinManager)
public:
    explicit RCTQWinManagerPrivate(RCTQWinManager *q);
    ~RCTQWinManagerPrivate();

    static RCTQWinManagerPrivate *get(RCTQWinManager *q) { return q->d_func(); }

    void init();
    void makeDesktopProps();
    void makeScreensProps();
    QVariantMap makeWindowProps(RCTQWinBase *base, QWidget *window) const;
    static QVariantMap makeScreenProps(QScreen *screen);

    RCTQWinBase *findWindow(int winId) const;
    // Puts a window under winId; an entry already there is replaced.
    void registerWindow(int winId, RCTQWinBase *window);
    // The registered window activated last (activation stamp above 0), or
    // null; on equal stamps the smallest id.
    RCTQWinBase *mostRecentlyActiveWindow() const;

    // Window style sheets: a map with a non-empty "qss" text applies at
    // once; anything else is an address (qrc, file or https) whose content
    // applies when its load has ended. A failed load keeps the current
    // style sheet.
    void setStyleSheet(int winId, const QVariant &style);
    void realSetStyleSheet(int winId, const QString &qss);
    void styleLoadEnded(NetworkTaskHandler *handler, int error, const QString &errorString);
    static bool isStyleUrlAllowed(const QUrl &url);

    // Creation helpers.
    // The "parent" option: the parent window's widget (Qt::Window then
    // joins flags), or null.
    QWidget *parentFromOptions(const QVariantMap &options, Qt::WindowFlags *flags) const;
    // The "opengl", "style" (after registration) and "translucent" options.
    void applyLookOptions(int winId, RCTQWinBase *base, const QVariantMap &options);
    // The "geometry" and "skiparea" options; fixSize fixes the placed size.
    void placeWindow(RCTQWinBase *base, const QVariantMap &options, bool fixSize) const;
    // Answers [native id text, window description].
    void answerCreated(const QVariant &callback, RCTQWinBase *base) const;

    // Where ensureVisible puts a window of geometry g in the area, each axis
    // by itself: before the near edge it goes flush with it, else past the
    // far edge it goes flush with that one (a window larger than the area
    // that starts inside it then overhangs the near edge).
    static QPoint visiblePosition(const QRect &g, const QRect &area);
    static QVariantList geometryList(const QRect &r);
    // A script coordinate or size in pixels: clamped as it enters, then
    // scaled from DIP when dip.
    static int scriptPixels(const RCTQWinBase *base, const QVariant &value, bool dip);

    RCTQWinManager *q_ptr;
    QSet<QScreen *> subscribedScreens;     // at most 100; a destroyed screen leaves the set
    QVariantMap desktopProps;
    QVariantList screensProps;
    QMap<int, RCTQWinBase *> windows;
    QSet<QWidget *> popups;
    QMap<NetworkTaskHandler *, int> styleTasks; // one reference held on each handler
    bool desktopChangePending = false;
    bool desktopSubscribed = false; // to the screens added and removed
};

#endif // RCTQWINMANAGER_P_H
