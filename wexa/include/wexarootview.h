#ifndef WEXAROOTVIEW_H
#define WEXAROOTVIEW_H

#include "wexaglobal.h"
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include "wexabridge.h"
class QKeyEvent;

// A widget that hosts one script application: the script's views of that
// application become its children. Lives on the GUI thread.
class WEXA_EXPORT WEXARootView : public QWidget
{
    Q_OBJECT
public:
    WEXARootView(QWidget *parent, Qt::WindowFlags flags, const char *name);
    ~WEXARootView() override;

    const char *rootName() const { return m_name; }
    void setHostWidget(QWidget *host);
    QWidget *hostWidget() const;

    void startApplication(WEXABridge *bridge, const QString &appName, const QVariant &props);
    void closeViews();
    QString appName() const { return m_appName; }
    int rootTag() const { return m_rootTag; }
    bool isRunning() const { return m_rootTag != 0; }
    WEXABridge *bridge() const { return m_bridge; }

    QVariantMap appProperties() const { return m_props; }
    void setAppProperties(const QVariantMap &props);

    virtual void onDpiChanged(int dpi);
    void disablePressAndHold();
    void setOpenGL(bool on);
    void enableTouchHandler(bool on);

    // Test switch: when set, viewLoaded() is not emitted by applications
    // that run without a script.
    static void setSuppressViewLoaded(bool on);

Q_SIGNALS:
    void viewLoaded();

private:
    friend class UIManager;
    void emitLoaded();
    const char *m_name;
    QPointer<QWidget> m_host;
    QPointer<WEXABridge> m_bridge;
    QString m_appName;
    QVariantMap m_props;
    int m_rootTag = 0;
};

// The runtime's part of every window class: scale factor, device-independent
// units, raw style sheets and the first look at each event.
class WEXA_EXPORT WEXAWinBase
{
public:
    WEXAWinBase(QWidget *window, const char *name);
    virtual ~WEXAWinBase();

    virtual void updateStyleForDpi(int dpi);
    virtual void onDpiChanged(int dpi);

    // Both return false; a screen change is reported through onDpiChanged().
    bool processEvent(QEvent *event);
    bool processNativeEvent(const QByteArray &eventType, void *message, long *result);

    QWidget *window() const { return m_window; }
    double scaleFactor() const;
    int toPixelFromDIP(int v) const;
    QSize toPixelFromDIP(const QSize &s) const;
    QRect toPixelFromDIP(const QRect &r) const;
    int toDIPFromPixel(int v) const;
    QSize toDIPFromPixel(const QSize &s) const;
    QRect toDIPFromPixel(const QRect &r) const;
    void setMinimumSizeDIP(const QSize &s);
    void setMaximumSizeDIP(const QSize &s);
    void setFixedSizeDIP(const QSize &s);
    void moveToCenter();
    void setRawStyleSheet(const QString &css);
    QString rawStyleSheet() const { return m_rawStyle; }

private:
    QWidget *m_window;
    const char *m_name;
    QString m_rawStyle;
    int m_lastDpi = 0;
};

class WEXA_EXPORT WEXADevTool
{
public:
    // Developer keys; only with wexa_enable_debug set.
    static bool processDevKey(QKeyEvent *event);
};

#endif // WEXAROOTVIEW_H
