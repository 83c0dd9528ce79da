#ifndef RCTQWINMANAGER_H
#define RCTQWINMANAGER_H

#include "voguiglobal.h"
#include "rctqwinbase.h"

#include <wexamodule.h>

#include <QtCore/QScopedPointer>

class RCTQWinManagerPrivate;

// The window module: keeps the script's windows, dialogs and popups by
// window id and the set of open popups, describes the desktop and its
// screens, and carries the window events to the scripts. Created by the
// module entry and owned by the runtime; lives on the GUI thread.
//
// Windows and popups hold the module through guarded pointers, so those
// that outlive it never call into it.
class VOGUI_EXPORT RCTQWinManager : public EventEmitter
{
    Q_OBJECT
public:
    RCTQWinManager();
    ~RCTQWinManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;
    // Deletes every registered window, one at a time from the live map.
    void invalidate() override;
    QStringList supportedEvents() override;

    // The window registered under winId, or null. Logs nothing.
    RCTQWinBase *findWindow(int winId) const;

    // Popups enter and leave the set themselves.
    void addPopup(QWidget *popup);
    void removePopup(QWidget *popup);
    // Asks every open popup but except (null: every popup) to close.
    void closePopupsExcept(QWidget *except);

    // A window base reports its destruction (when the module did not delete
    // it itself). The entry goes only when it still names that window.
    void windowDestroyed(int winId, RCTQWinBase *window);

Q_SIGNALS:
    void windowCreated(int winId, RCTQWinBase *window);
    void popupCreated(int winId, RCTQWinBase *window);
    void windowRemoved(int winId);

private Q_SLOTS:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onRunApp(const QStringList &args);
    void updateDesktopPropsLater();
    void updateDesktopPropsNow();

private:
    Q_DECLARE_PRIVATE(RCTQWinManager)
    QScopedPointer<RCTQWinManagerPrivate> d_ptr;
};

// Unsets the cursor of the widget's native window, when it has one.
VOGUI_EXPORT void ZUDResetCursor(QWidget *widget);

#endif // RCTQWINMANAGER_H
