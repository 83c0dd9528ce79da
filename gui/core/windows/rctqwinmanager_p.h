#ifndef RCTQWINMANAGER_P_H
#define RCTQWINMANAGER_P_H

//
//  W A R N I N G
//  -------------
// Internal to the window module and its tests.
//

#include "rctqwinmanager.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariant>

class NetworkTaskHandler;
class QDesktopWidget;
class QScreen;

// State of the window module; GUI thread only.
class VOGUI_EXPORT RCTQWinManagerPrivate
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

    RCTQWinManager *q_ptr;
    QPointer<QDesktopWidget> desktopWidget;
    QSet<QScreen *> subscribedScreens;     // at most 100; a destroyed screen leaves the set
    QVariantMap desktopProps;
    QVariantList screensProps;
    QMap<int, RCTQWinBase *> windows;
    QSet<QWidget *> popups;
    QMap<NetworkTaskHandler *, int> styleTasks; // one reference held on each handler
    bool desktopChangePending = false;
};

#endif // RCTQWINMANAGER_P_H
