#ifndef RCTQWINMANAGER_H
#define RCTQWINMANAGER_H

#include "voguiglobal.h"
#include "core/windows/rctqwinbase.h"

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
class RCTQWinManager : public EventEmitter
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

    // The window class for the flags and the title mode: a dialog type
    // (flags & 0x3 == 0x3) makes a dialog, anything else a window; a title
    // mode other than 0 makes the frameless form. The drag band is the whole
    // window with the frameless hint, else the title height for the
    // frameless forms and none for the plain ones.
    static RCTQWinBase *createWindow(RCTQWinManager *manager, int winId, QWidget *parent, Qt::WindowFlags flags,
                                     int titleHeight, int titleMode);

    // ---- script methods: creation ----
    // Both answer [native window id as decimal text, window description].
    Q_INVOKABLE WEXA_METHOD_UI void createWindow(const QVariant &winId, const QVariant &props,
                                                 const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void createPopup(const QVariant &winId, const QVariant &props,
                                                const QVariant &callback);

    // ---- script methods: window operations ----
    // A window id that names no window is ignored without a log line; the
    // methods with a callback still answer.
    Q_INVOKABLE WEXA_METHOD_UI void setWindowFlags(const QVariant &winId, const QVariant &flags);
    Q_INVOKABLE WEXA_METHOD_UI void changeWindowFlags(const QVariant &winId, const QVariant &addFlags,
                                                      const QVariant &removeFlags);
    // Attribute numbers outside Qt's range are refused with a warning.
    Q_INVOKABLE WEXA_METHOD_UI void setAttribute(const QVariant &winId, const QVariant &attr, const QVariant &on);
    Q_INVOKABLE WEXA_METHOD_UI void setWindowTitle(const QVariant &winId, const QVariant &title);
    Q_INVOKABLE WEXA_METHOD_UI void showFullScreen(const QVariant &winId);
    Q_INVOKABLE WEXA_METHOD_UI void showMaximized(const QVariant &winId);
    Q_INVOKABLE WEXA_METHOD_UI void showMinimized(const QVariant &winId);
    Q_INVOKABLE WEXA_METHOD_UI void showNormal(const QVariant &winId);
    Q_INVOKABLE WEXA_METHOD_UI void setVisible(const QVariant &winId, const QVariant &visible);
    Q_INVOKABLE WEXA_METHOD_UI void setMinMaxButton(const QVariant &winId, const QVariant &minBtn,
                                                    const QVariant &maxBtn);
    Q_INVOKABLE WEXA_METHOD_UI void showTitleButton(const QVariant &winId, const QVariant &visible);
    Q_INVOKABLE WEXA_METHOD_UI void doneDialog(const QVariant &winId, const QVariant &result);
    Q_INVOKABLE WEXA_METHOD_UI void addShortcut(const QVariant &winId, const QVariant &shortcutId,
                                                const QVariant &key);
    Q_INVOKABLE WEXA_METHOD_UI void removeShortcut(const QVariant &winId, const QVariant &shortcutId);
    Q_INVOKABLE WEXA_METHOD_UI void centerWindow(const QVariant &winId);
    Q_INVOKABLE WEXA_METHOD_UI void disablePressAndHold(const QVariant &winId);
    // Sizes in pixels, or DIP with unit 2.
    Q_INVOKABLE WEXA_METHOD_UI void setMinimumSize(const QVariant &winId, const QVariant &width,
                                                   const QVariant &height, const QVariant &unit);
    Q_INVOKABLE WEXA_METHOD_UI void setMaximumSize(const QVariant &winId, const QVariant &width,
                                                   const QVariant &height, const QVariant &unit);
    Q_INVOKABLE WEXA_METHOD_UI void setFixedSize(const QVariant &winId, const QVariant &width, const QVariant &height,
                                                 const QVariant &unit);
    // Geometry lists are [x, y, width, height].
    Q_INVOKABLE WEXA_SYNC_UI QVariant screenGeometrySync(const QVariant &winId, const QVariant &available);
    Q_INVOKABLE WEXA_METHOD_UI void screenGeometry(const QVariant &winId, const QVariant &available,
                                                   const QVariant &callback);
    Q_INVOKABLE WEXA_SYNC_UI QVariant getGeometrySync(const QVariant &winId);
    Q_INVOKABLE WEXA_METHOD_UI void getGeometry(const QVariant &winId, const QVariant &callback);
    // Saved geometry is the Base64 form of QWidget::saveGeometry().
    Q_INVOKABLE WEXA_SYNC_UI QVariant saveGeometrySync(const QVariant &winId);
    Q_INVOKABLE WEXA_METHOD_UI void saveGeometry(const QVariant &winId, const QVariant &callback);
    Q_INVOKABLE WEXA_METHOD_UI void restoreGeometry(const QVariant &winId, const QVariant &data);
    Q_INVOKABLE WEXA_METHOD_UI void setAppProps(const QVariant &winId, const QVariant &props, const QVariant &update);
    // Deletes the window (no winDestroy) and activates the registered window
    // that was active most recently.
    Q_INVOKABLE WEXA_METHOD_UI void removeWindow(const QVariant &winId);
    Q_INVOKABLE WEXA_METHOD_UI void setStyleSheet(const QVariant &winId, const QVariant &style);
    Q_INVOKABLE WEXA_METHOD_UI void setGeometry(const QVariant &winId, const QVariant &x, const QVariant &y,
                                                const QVariant &width, const QVariant &height,
                                                const QVariant &unit);
    // A null coordinate or length keeps the current one.
    Q_INVOKABLE WEXA_METHOD_UI void move(const QVariant &winId, const QVariant &x, const QVariant &y,
                                         const QVariant &unit);
    Q_INVOKABLE WEXA_METHOD_UI void resize(const QVariant &winId, const QVariant &width, const QVariant &height,
                                           const QVariant &unit);
    Q_INVOKABLE WEXA_METHOD_UI void activateWindow(const QVariant &winId, const QVariant &raise);
    Q_INVOKABLE WEXA_METHOD_UI void ensureVisible(const QVariant &winId);

    // ---- script methods: capture ----
    // Grabs a native window or an area of the screen into a file without
    // asking the user; answers [code] or [0, path] or [0, path, md5 text].
    Q_INVOKABLE WEXA_METHOD_UI void grabWindow(const QVariant &winId, const QVariant &options,
                                               const QVariant &callback);
    // Lets the user select a region of the screen (a nested loop until the
    // capture ends); the image goes to the clipboard and/or a file. Answers
    // one map; a capture while another runs answers "pending screenshot" at
    // once.
    Q_INVOKABLE WEXA_METHOD_UI void takeScreenShot(const QVariant &winId, const QVariant &option,
                                                   const QVariant &callback);

Q_SIGNALS:
    void windowCreated(int winId, RCTQWinBase *window);
    void popupCreated(int winId, RCTQWinBase *window);
    void windowRemoved(int winId);

private Q_SLOTS:
    void onApplicationStateChanged(Qt::ApplicationState state);
    // A style-sheet load has ended (the sender is its handler).
    void dataLoaderCompletion(int error, const QString &errorString);
    void onRunApp(const QStringList &args);
    void updateDesktopPropsLater();
    void updateDesktopPropsNow();

private:
    Q_DECLARE_PRIVATE(RCTQWinManager)
    QScopedPointer<RCTQWinManagerPrivate> d_ptr;
};

Q_DECLARE_METATYPE(RCTQWinBase *)

// Unsets the cursor of the widget's native window, when it has one.
VOGUI_EXPORT void ZUDResetCursor(QWidget *widget);

#endif // RCTQWINMANAGER_H
