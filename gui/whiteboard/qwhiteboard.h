#ifndef QWHITEBOARD_H
#define QWHITEBOARD_H

#include <QtCore/QMap>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPen>
#include <QtWidgets/QGraphicsView>

#include "voguiglobal.h"

class MlPagedRenderCache;
class QCourseWare;
class QCWareManager;
class QWBDataProvider;
class QWBDrawDelegate;
class WEXAHttpClient;
class QWBAction;
class QWBEventDisp;
class QWBItem;
class QWBItemInfo;
class QWBScene;
class QWBToolButton;
class QWhiteBoardPrivate;
class WEXABridge;

// The board widget: a graphics view that shows one board scene over the
// page picture, carries the board's script-visible properties and is the
// hub every other board part reaches the others through. Its state lives in
// QWhiteBoardPrivate. Created by the whiteboard script view with itself as
// host widget and its form area as Qt parent. GUI thread only.
class QWhiteBoard : public QGraphicsView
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
    Q_PROPERTY(int courseStep READ courseStep WRITE setCourseStep)
    Q_PROPERTY(int pageCount READ pageCount WRITE setPageCount)
    Q_PROPERTY(bool autoSceneSize READ autoSceneSize WRITE setAutoSceneSize)
    Q_PROPERTY(bool isSpeaker READ isSpeaker WRITE setIsSpeaker)
    Q_PROPERTY(bool enableLaser READ enableLaser WRITE setEnableLaser)
    Q_PROPERTY(bool lockToolBar READ lockToolBar WRITE setLockToolBar)
    Q_PROPERTY(bool showNaviBar READ showNaviBar WRITE setShowNaviBar)
    Q_PROPERTY(bool hideOnSShot READ hideOnSShot WRITE setHideOnSShot)
    Q_PROPERTY(QSize viewSize READ viewSize WRITE setViewSize)
    Q_PROPERTY(QSize hsceneSize READ hsceneSize WRITE setHSceneSize)
    Q_PROPERTY(QSize vsceneSize READ vsceneSize WRITE setVSceneSize)
    Q_PROPERTY(QString courseWare READ courseWarePath WRITE setCourseWarePath)

public:
    QWhiteBoard(QWidget *host, bool openGL, QWidget *parent);
    ~QWhiteBoard() override;

    QWidget *hostWidget() const;
    QWBScene *wbScene() const;
    WEXABridge *bridge() const;
    void setBridge(WEXABridge *bridge);
    // Both borrowed; set right after construction.
    void setDataProvider(QWBDataProvider *provider);
    void setDrawDelegate(QWBDrawDelegate *delegate);
    // The data provider's courseware manager; null without a provider.
    QCWareManager *courseWareManager() const;
    // The HTTP client image uploads go through; null without the runtime's
    // networking.
    WEXAHttpClient *httpClient() const;
    void enableDebug(bool enable);
    void setDragMove(bool enable);
    void updateDraw(QGraphicsScene::SceneLayers layers);
    QPen drawPen() const;
    QPen textPen() const;
    QFont drawFont() const;

    // Properties.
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
    QString courseWarePath() const;
    void setCourseWarePath(const QString &path);

    // Peer messages out: each user action goes to the event dispatcher with
    // the current whiteboard id and the board's user id. A null pos means
    // no pointer. Without a dispatcher nothing is sent.
    void setEventDispatch(QWBEventDisp *dispatch);
    QWBEventDisp *eventDispatch() const;
    void dispatchTracingEvent(const QPointF &pos);
    void dispatchDrawingEvent(const QWBItemInfo &info, const QPointF &pos);
    void dispatchEndAction();
    void dispatchAddEvent(const QWBItemInfo &info, const QPointF *pos);
    void dispatchAddEvent(const QList<QWBItemInfo> &infos, const QPointF *pos);
    void dispatchDelEvent(const QWBItemInfo &info, const QPointF *pos);
    void dispatchDelEvent(const QList<QWBItemInfo> &infos, const QPointF *pos);
    void dispatchEditEvent(const QWBItemInfo &info, const QPointF *pos);
    void dispatchEditEvent(const QList<QWBItemInfo> &infos, const QPointF *pos);

    // Peer messages in, and the item lookups the undo commands use.
    void annotMessage(const QVariant &message);
    void setAnnotations(int wid, const QVariant &annots);
    int whiteboardId() const;
    QWBItem *findItem(qint64 itemId) const;
    QWBItem *addItem(const QWBItemInfo &info);
    void updateItemFlags(QWBItem *item);
    // The peers' tracing cursors: user id -> pointer in scene coordinates.
    QMap<int, QPointF> tracingCursors() const;

    // Undo history of the current whiteboard id. Recording never performs
    // the action: the caller has applied and sent it already.
    void addAddCommand(const QWBItemInfo &info);
    void addDelCommand(const QList<QWBItemInfo> &infos);
    void addEditCommand(int mergeId, int flags, const QWBItemInfo &oldInfo,
                        const QWBItemInfo &newInfo);
    void addEditCommand(int mergeId, int flags, const QList<QWBItemInfo> &oldInfos,
                        const QList<QWBItemInfo> &newInfos);
    void clearUndoStack(int whiteboardId);

    // The tool-bar buttons the tool-button mask made, in bar order.
    QList<QWBAction *> toolActions() const;

    // Geometry: scene size, zoom, viewport and scrolling.
    QSize viewSize() const;
    void setViewSize(const QSize &size);
    QSize hsceneSize() const;
    void setHSceneSize(const QSize &size);
    QSize vsceneSize() const;
    void setVSceneSize(const QSize &size);
    bool autoSceneSize() const;
    void setAutoSceneSize(bool on);
    bool enableScroll() const;
    void setEnableScroll(bool on);
    bool vscrollScene() const;
    QRect viewportRect(bool clipped) const;
    void setViewportRect(const QRect &rect);
    void ensureVisibleLater(const QVariant &rect);
    double scaleFactor() const;
    void setScaleFactor(double scale);
    double sceneScale() const;
    double sceneScaleForRect(const QRect &rect, bool useSceneScale) const;
    void updateSceneSize();
    void updateSceneScale();
    void updateViewportRect(bool force);
    void updateViewportRectLater();

    // Courseware pages (courseWare, courseStep and pageCount properties).
    QCourseWare *courseWare() const;
    void setCourseWare(QCourseWare *cw);
    // The renderer of the shown document; null for a picture or without one.
    MlPagedRenderCache *renderCache() const;
    void changeLoadCourseWare(int state, const QString &path, QCourseWare *cw, const QString &error);
    // Ask the scripts for another page through the navigation bar.
    void gotoPrevPage();
    void gotoNextPage();
    void gotoFirstPage();
    void gotoLastPage();
    void updateNaviBarInfo();
    void updateNaviBarPos();

    // What the script view calls of image insertion and the tool bar: a
    // picture file added by path; the bar placed again for the board's size;
    // the bar slid in or out for a pointer position in the host widget.
    void addImageItem(const QString &path);
    void updateToolBarPos();
    void showHideToolBar(const QPoint &pos);

    // Tool bar and popups (qwhiteboard_toolbar.cpp): the toggle button for a
    // pointer position in the host widget; a tool button's popup opened (or,
    // with a null button, the open one closed) 200 ms later; the one open
    // popup of the board. closePopup with the screen capture's action also
    // hides the toggle button.
    void updateToggleButtonShow(const QPoint &pos);
    void updateToggleButtonPos();
    void setPopupLater(QWBToolButton *button);
    void openPopup(QWidget *popup, QWBAction *action);
    void closePopup(QWBAction *action);
    QWidget *currentPopup() const;

private Q_SLOTS:
    void toolbarEnterLeave(bool enter);
    void toggleButtonClicked();

public Q_SLOTS:
    void updateItemRect(QRectF rect);
    void courseWareLoadFinish(QString path, QString errorString);
    void doneLoadCourseWare();
    void renderFinished(int page);
    void deleteSelected();
    void clearTriggered();
    void undoTriggered();
    void redoTriggered();
    void pasteImageTriggered();
    // Tool-bar commands: the style of new items applied to the selection as
    // one undo step, and the commands the mask's buttons stand for.
    void updateSelectedStyle(int styleFlags);
    void rotateLeftTriggered();
    void rotateRightTriggered();
    void screenshotTriggered();
    void hideOnSShotTriggered();
    void eraseTriggered();
    void deleteTriggered();
    void toolboxToolClicked(const QString &id);
    void toolboxTriggered();

Q_SIGNALS:
    void lockChanged();
    void toolChanged();
    void viewportChanged(int wid, QRect rect, double scale);
    void sceneSizeChanged();
    void errorMessage(QString text);
    void courseWareChanged(QVariant info);
    void gotoCoursePage(int step, int page);
    void showPageList();
    void onUndoRedoState(bool canUndo, bool canRedo);
    void onScaleFactor(double scale);
    void onEnableLaser(bool enable);
    void onScreenShot(bool hideOnSShot);
    void onHideOnSShot(bool hideOnSShot);
    void onToolbox(QRect rect);
    void onTool(QString toolid);
    void onZoomFit();
    void onZoomIn();
    void onZoomOut();

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void drawItems(QPainter *painter, int numItems, QGraphicsItem *items[],
                   const QStyleOptionGraphicsItem options[]) override;

private Q_SLOTS:
    void onLockChanged();
    void onToolChanged();
    void onHScrollChanged(int value);
    void onVScrollChanged(int value);
    // Undo state of the current stack, and the tool-bar actions' slots.
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void toolTriggered();
    void penTriggered();
    void laserTriggered();
    void lockTriggered();
    void imageTriggered();
    void textTriggered();
    void colorTriggered();
    void thickTriggered();
    void zoomFitTriggered();
    void zoomInTriggered();
    void zoomOutTriggered();

    // Image insertion and rotation (qwhiteboard_images.cpp): pictures dropped,
    // pasted, opened or named by the scripts are uploaded through the upload
    // panel and then added for everyone; selected images turn in quarters.
public:
    QString mimeTypeOfPath(const QString &path) const;
    // Addresses of a file id on the runtime's file server; empty without the
    // runtime's networking module.
    QString makeUploadUrl(const QString &fileId) const;
    QString makeDownloadUrl(const QString &fileId) const;
    // Fits the upload panel, when one is up, to the viewport.
    void updateUploadWait();
    // Turns the selected image items by angle degrees (-90 left, 90 right):
    // one undo step and one edit message for all of them.
    void rotateSelectedImages(int angle);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private Q_SLOTS:
    void imageUploaded(const QString &fileid);
    void uploadCancel();

private:
    friend class QWhiteBoardPrivate;
    QWhiteBoardPrivate *d;
};

// Makes every board of the process ignore tablet input (the pointer then
// arrives as mouse events). For the host application; any thread.
VOGUI_EXPORT void vogui_set_tablet_disabled(bool disabled);

#endif // QWHITEBOARD_H
