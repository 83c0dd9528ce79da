#ifndef RCTQWHITEBOARD_H
#define RCTQWHITEBOARD_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QByteArray>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QVariant>
#include <QtCore/QVector>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QWBEventDisp;
class QWBFormArea;
class QWhiteBoard;
class RCTQWhiteBoardManager;
class WEXABridge;

// The whiteboard as a script view: a thin host that makes the form area, the
// board inside it and the board's event dispatcher when the runtime
// announces the view, forwards its props to them, keeps the board centred at
// the aspect the script asks for, and relays the board's and the forms'
// signals to the script.
// Props written before the board exists are kept and applied, in the order
// written, once it is made: the runtime may send the first props before or
// after reactCreated.
// Made by RCTQWhiteBoardManager and owned by the runtime; the view, its form
// area and board live on the GUI thread, the dispatcher on the script
// thread.
class RCTQWhiteBoard : public QWidget, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(int toolBarPos READ toolBarPos WRITE setToolBarPos)
    Q_PROPERTY(int toolButton READ toolButton WRITE setToolButton)
    Q_PROPERTY(int currentTool READ currentTool WRITE setCurrentTool)
    Q_PROPERTY(QVariant toolboxItems READ toolboxItems WRITE setToolboxItems)
    Q_PROPERTY(int penWidth READ penWidth WRITE setPenWidth)
    Q_PROPERTY(QColor penColor READ penColor WRITE setPenColor)
    Q_PROPERTY(int textSize READ textSize WRITE setTextSize)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(int maxItem READ maxItem WRITE setMaxItem)
    Q_PROPERTY(int maxUndoStack READ maxUndoStack WRITE setMaxUndoStack)
    Q_PROPERTY(int undoLimit READ undoLimit WRITE setUndoLimit)
    Q_PROPERTY(int roomId READ roomId WRITE setRoomId)
    Q_PROPERTY(int userId READ userId WRITE setUserId)
    Q_PROPERTY(int socketId READ socketId WRITE setSocketId)
    Q_PROPERTY(int courseStep READ courseStep WRITE setCourseStep)
    Q_PROPERTY(int pageCount READ pageCount WRITE setPageCount)
    Q_PROPERTY(bool autoSceneSize READ autoSceneSize WRITE setAutoSceneSize)
    Q_PROPERTY(bool enableScroll READ enableScroll WRITE setEnableScroll)
    Q_PROPERTY(bool enableCoalesce READ enableCoalesce WRITE setEnableCoalesce)
    Q_PROPERTY(bool isSpeaker READ isSpeaker WRITE setIsSpeaker)
    Q_PROPERTY(bool enableLaser READ enableLaser WRITE setEnableLaser)
    Q_PROPERTY(bool lockToolBar READ lockToolBar WRITE setLockToolBar)
    Q_PROPERTY(bool showNaviBar READ showNaviBar WRITE setShowNaviBar)
    Q_PROPERTY(bool hideOnSShot READ hideOnSShot WRITE setHideOnSShot)
    Q_PROPERTY(QString courseWare READ courseWare WRITE setCourseWare)
    Q_PROPERTY(QSize viewSize READ viewSize WRITE setViewSize)
    Q_PROPERTY(QSize hsceneSize READ hsceneSize WRITE setHSceneSize)
    Q_PROPERTY(QSize vsceneSize READ vsceneSize WRITE setVSceneSize)
    Q_PROPERTY(QRect viewport READ viewportRect WRITE setViewportRect)
    Q_PROPERTY(QColor sceneColor READ sceneColor WRITE setSceneColor)
    Q_PROPERTY(QColor viewportColor READ viewportColor WRITE setViewportColor)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor)
    Q_PROPERTY(bool onEvent READ isEventEnabled WRITE setEventEnabled)
    Q_PROPERTY(bool onError MEMBER m_onError)
    Q_PROPERTY(bool onCourseWare MEMBER m_onCourseWare)
    Q_PROPERTY(bool onCoursePage MEMBER m_onCoursePage)
    Q_PROPERTY(bool onPageList MEMBER m_onPageList)
    Q_PROPERTY(bool onFormUpdate MEMBER m_onFormUpdate)
    Q_PROPERTY(bool onFormRaise MEMBER m_onFormRaise)

public:
    explicit RCTQWhiteBoard(RCTQWhiteBoardManager *manager);
    ~RCTQWhiteBoard() override;

    // Null until reactCreated.
    QWhiteBoard *board() const { return m_board; }
    QWBFormArea *formArea() const { return m_formArea; }
    QWBEventDisp *eventDispatch() const { return m_eventDisp; }

    void reactCreated() override;
    void reactSetFlags(int flags) override;
    void setDragMove(bool enable) override;

    int toolBarPos() const;
    void setToolBarPos(int pos);
    int toolButton() const;
    void setToolButton(int mask);
    int currentTool() const;
    void setCurrentTool(int tool);
    QVariant toolboxItems() const;
    void setToolboxItems(const QVariant &items);
    int penWidth() const;
    void setPenWidth(int width);
    QColor penColor() const;
    void setPenColor(const QColor &color);
    int textSize() const;
    void setTextSize(int size);
    QColor textColor() const;
    void setTextColor(const QColor &color);
    int maxItem() const;
    void setMaxItem(int count);
    int maxUndoStack() const;
    void setMaxUndoStack(int count);
    int undoLimit() const;
    void setUndoLimit(int limit);
    int roomId() const;
    void setRoomId(int id);
    int userId() const;
    void setUserId(int id);
    int courseStep() const;
    void setCourseStep(int step);
    int pageCount() const;
    void setPageCount(int count);
    bool autoSceneSize() const;
    void setAutoSceneSize(bool on);
    bool enableScroll() const;
    void setEnableScroll(bool on);
    bool isSpeaker() const;
    void setIsSpeaker(bool speaker);
    bool enableLaser() const;
    void setEnableLaser(bool enable);
    bool lockToolBar() const;
    void setLockToolBar(bool lock);
    bool showNaviBar() const;
    void setShowNaviBar(bool show);
    bool hideOnSShot() const;
    void setHideOnSShot(bool hide);
    QString courseWare() const;
    void setCourseWare(const QString &path);
    QSize viewSize() const;
    void setViewSize(const QSize &size);
    QSize hsceneSize() const;
    void setHSceneSize(const QSize &size);
    QSize vsceneSize() const;
    void setVSceneSize(const QSize &size);
    QRect viewportRect() const;
    void setViewportRect(const QRect &rect);
    QColor sceneColor() const;
    void setSceneColor(const QColor &color);
    QColor viewportColor() const;
    void setViewportColor(const QColor &color);
    double scaleFactor() const;
    void setScaleFactor(double scale);

    // The dispatcher's switches, kept here and handed on as they change.
    int socketId() const { return m_socketId; }
    void setSocketId(int id);
    bool isEventEnabled() const { return m_eventEnabled; }
    void setEventEnabled(bool enabled);
    bool enableCoalesce() const { return m_enableCoalesce; }
    void setEnableCoalesce(bool enable);

Q_SIGNALS:
    void viewportChanged(int wid, const QRect &rect, qreal scale);
    void onUndoRedoState(bool canUndo, bool canRedo);
    void onScaleFactor(qreal scale);
    void onEnableLaser(bool enable);
    void onScreenShot(bool hideOnSShot);
    void onHideOnSShot(bool hideOnSShot);
    void onZoomFit();
    void onZoomIn();
    void onZoomOut();
    void onToolbox(const QRect &rect);
    void onTool(const QString &toolid);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    void layoutScene();
    void courseWareChanged(QVariant info);
    void gotoCoursePage(int step, int page);
    void showPageList();
    void errorMessage(QString text);
    void formUpdated(QVariant info);
    void formRaised(QVariant info);

private:
    void connectBoard();
    QSize boardSizeFor(const QSize &area) const;
    // The board's event dispatcher for this view, moved to the script
    // thread by the caller; null while the board reports to nobody.
    QWBEventDisp *makeEventDispatch();
    // Hands the dispatcher the script's switches named in which (onEvent,
    // enableCoalesce, socketId); nothing without a dispatcher. A socket id
    // goes only once the script has given one: from then on the dispatcher
    // also sends frames.
    enum DispatchSwitch { DispatchEnabled = 0x1, DispatchCoalesce = 0x2, DispatchSocket = 0x4 };
    void applyDispatchSwitches(int which);

    // A board prop: read from the board, or, before it exists, from the
    // value kept for it; a write before the board exists is kept.
    template<class T>
    T fromBoard(const char *name, T (QWhiteBoard::*get)() const) const;
    template<class T, class Arg>
    void toBoard(const char *name, void (QWhiteBoard::*set)(Arg), const T &value);
    void keep(const char *name, const QVariant &value);
    QVariant kept(const char *name) const;

    QPointer<RCTQWhiteBoardManager> m_manager;
    QPointer<WEXABridge> m_bridge;
    QWhiteBoard *m_board = nullptr;
    QWBFormArea *m_formArea = nullptr;
    // Owned; lives on the script thread, so it goes by deleteLater.
    QWBEventDisp *m_eventDisp = nullptr;
    // Props written before reactCreated, by view property name, oldest first.
    QVector<QPair<QByteArray, QVariant>> m_kept;
    bool m_enableCoalesce = false;
    bool m_eventEnabled = false;
    int m_socketId = 0;
    bool m_hasSocketId = false;
    bool m_layoutPending = false;
    bool m_onError = false;
    bool m_onCourseWare = false;
    bool m_onCoursePage = false;
    bool m_onPageList = false;
    bool m_onFormUpdate = false;
    bool m_onFormRaise = false;
};

#endif // RCTQWHITEBOARD_H
