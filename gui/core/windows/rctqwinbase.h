#ifndef RCTQWINBASE_H
#define RCTQWINBASE_H

#include "voguiglobal.h"

#include <wexaobject.h>
#include <wexarootview.h>

#include <QtCore/QMap>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QShortcut>

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QMoveEvent;
class QResizeEvent;
class RCTQShortcut;
class RCTQWinManager;
class WEXABridge;

// The part that every window of the window module carries beside its Qt
// base: the window's id, its root view, its shortcuts and its title-bar drag
// band; it turns the window's Qt events into script events sent through the
// window module. Not a QObject. Lives on the GUI thread with its window.
//
// The module is held through a guarded pointer: a window that outlives the
// module (destroyed at application exit, say) never calls into it.
class RCTQWinBase : public WEXAWinBase
{
public:
    RCTQWinBase(QWidget *window, RCTQWinManager *manager, int winId, const char *name);
    ~RCTQWinBase() override;

    // Creates the root view when asked; a title height other than 0 becomes
    // the drag band.
    void initWidget(int titleHeight, bool createRootView);

    void onDpiChanged(int dpi) override;
    virtual void postInitUI();
    virtual WEXARootView *rootView() const;
    virtual void showHideWindow(bool show);
    virtual void showTitleButton(bool show);
    virtual void setMinMaxButton(bool minimize, bool maximize);
    virtual void doneDialog(int result);
    virtual void startApplication(WEXABridge *bridge, const QString &appName, const QVariant &props);
    virtual bool startPlatformDrag(int x, int y);
    virtual void disablePressAndHold();

    void addShortcut(int shortcutId, const QString &key);
    void removeShortcut(int shortcutId);

    // The window the single balloon tip belongs to.
    static void setBalloonWindow(QWidget *window);
    static QWidget *balloonWindow();
    void checkBalloonClose();

    // Event handlers; the window classes call them from their Qt handlers.
    void onMoveEvent(QMoveEvent *event);
    void onResizeEvent(QResizeEvent *event);
    void onChangeEvent(QEvent *event);
    void onCloseEvent(QCloseEvent *event);
    void onScreenChange(QEvent *event);
    bool onKeyPressEvent(QKeyEvent *event);
    bool onMousePress(QMouseEvent *event);
    bool onMouseMove(QMouseEvent *event);
    bool onMouseRelease(QMouseEvent *event);
    bool onMouseDoubleClick(QMouseEvent *event);

    // Sends a window event through the module. Plain events always go out;
    // the others only while the module has listeners.
    void sendWindowEvent(const QString &name, const QVariantMap &body);
    void sendListenedEvent(const QString &name, const QVariantMap &body, bool coalesce = false);
    bool hasListeners() const;

    QMap<int, RCTQShortcut *> shortcuts;   // owned
    QPointer<RCTQWinManager> manager;      // not owned
    // Activation stamp: 0 until the window first becomes active, then a
    // process-wide counter value taken at its latest activation, so that
    // "most recently active" is exact even within one second.
    qint64 lastActiveTime = 0;
    int winId;
    int removed = 0;                       // set by the module before it deletes the window
    QPoint dragOrigin = QPoint(-1, -1);
    int titleHeight = 0;                   // 0 no band, > 0 rows 0..titleHeight, < 0 whole window
    bool resizable = false;

private:
    QPointer<WEXARootView> m_rootView;
};

// A keyboard shortcut of a script window; fires while its window is the
// active window and sends winShortcut. Owned by its window base and a Qt
// child of the window; GUI thread.
class RCTQShortcut : public QShortcut, public WEXAObject
{
    Q_OBJECT
public:
    RCTQShortcut(RCTQWinManager *manager, int shortcutId, int winId, const QKeySequence &key, QWidget *parent);
    ~RCTQShortcut() override;

    QPointer<RCTQWinManager> manager;
    int shortcutId;
    int winId;

private Q_SLOTS:
    void onTriggered();
};

#endif // RCTQWINBASE_H
