#ifndef QWHITEBOARD_P_H
#define QWHITEBOARD_P_H

#include "whiteboard/qwhiteboard.h"
#include "whiteboard/scene/qwbsceneboard.h"

#include <QtCore/QMap>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QPixmap>

#include <atomic>

class MlPagedRenderCache;
class WEXAHttpClient;
class QActionGroup;
class QCourseWare;
class QCWareManager;
class QWBDataProvider;
class QWBDrawDelegate;
class QWBNaviBar;
class QWBEventDisp;
class QWBAction;
class QWBUndoCommand;
class QWBUndoStack;
class QWBToolBar;
class QWBToolButton;

// The board's state, shared by the board's parts. It is also what the
// scene asks of its board. Owned by the board; GUI thread only. Fields of
// parts built later (tool bar, undo, navigation bar, uploads) join here as
// those parts arrive.
class QWhiteBoardPrivate : public QWBSceneBoard
{
public:
    QWhiteBoardPrivate() = default;
    ~QWhiteBoardPrivate() override;

    void init(QWhiteBoard *board, QWidget *host);
    void updateScaleFactor();
    bool isCurrentPageVertical() const;

    // Courseware pages (qwhiteboard_pages.cpp).
    int currentCoursePage() const;
    void updateRenderCache();
    void dropRenderCache();
    void releaseCourseWare();
    const QMap<int, QPointF> &tracingCursors() const;
    QPixmap tracingPixmap() const;
    int bottomToolBarY() const;
    static void paintTracings(QPainter *painter, const QRectF &onePixel,
                              const QMap<int, QPointF> &tracings, const QPixmap &cursor);

    // QWBSceneBoard.
    int userId() const override { return m_userId; }
    int maxItem() const override { return m_maxItem; }
    int currentTool() const override { return m_currentTool; }
    bool isSpeaker() const override { return m_isSpeaker; }
    QGraphicsView *sceneView() const override { return board; }
    WEXABridge *sceneBridge() const override { return bridge; }
    QWhiteBoard *whiteBoard() const override { return board; }
    void reportItemError(const QString &text) override;
    void setSceneCursor(int shape) override;
    // QWBSceneBoard: the scene's interaction reaches the board's style,
    // peer events, undo and key actions through these.
    QPen sceneDrawPen() const override { return drawPen; }
    QPen sceneTextPen() const override { return textPen; }
    QFont sceneDrawFont() const override { return drawFont; }
    bool laserEnabled() const override { return enableLaser; }
    void sendTracing(const QPointF &pos) override;
    void sendDrawing(const QWBItemInfo &info, const QPointF &pos) override;
    void sendAdd(const QWBItemInfo &info, const QPointF *pos) override;
    void sendDel(const QList<QWBItemInfo> &infos, const QPointF *pos) override;
    void sendEdit(const QList<QWBItemInfo> &infos, const QPointF *pos) override;
    void recordAdd(const QWBItemInfo &info) override;
    void recordDel(const QList<QWBItemInfo> &infos) override;
    void recordEdit(int mergeId, int flags, const QList<QWBItemInfo> &oldInfos,
                    const QList<QWBItemInfo> &newInfos) override;
    void triggerUndo() override;
    void triggerRedo() override;
    void triggerPaste() override;
    void triggerDeleteSelected() override;

    QWhiteBoard *board = nullptr;
    WEXABridge *bridge = nullptr;
    QWBDataProvider *dataProvider = nullptr;
    QWBDrawDelegate *drawDelegate = nullptr;
    QWidget *hostWidget = nullptr;
    QWBScene *scene = nullptr;
    QPointer<WEXAHttpClient> httpClient;
    int textSizeIndex = 2;
    int penColorIndex = 1;
    int penSizeIndex = 2;
    QVariantList toolboxItems;
    // Courseware shown (one reference held) and its page renderer, which
    // lives on the manager's worker thread. The manager is borrowed from the
    // data provider and may end first at shutdown.
    QPointer<QCWareManager> cwareManager;
    QCourseWare *courseWare = nullptr;
    QPointer<MlPagedRenderCache> renderCache;
    QString courseWarePath;
    QPointer<QWBNaviBar> naviBar;
    // The event dispatcher (borrowed; it lives on the script thread and
    // only its dispatch operations are called, on the GUI thread).
    QPointer<QWBEventDisp> eventDispatch;
    bool noEventDispatch = false;
    // Peers' tracing cursors by user id, in scene coordinates (at most 100).
    QMap<int, QPointF> tracings;
    QRect viewportRect;
    QVariant pendingVisible;
    double scaleFactor = 1.0;
    double sceneScale = 1.0;
    int wid = 0;
    int courseStep = 0;
    int layoutDepth = 0;
    int toolBarPos = 0;
    int toolButton = 0;
    int m_currentTool = 0;
    int m_maxItem = 0;
    // Undo memory is bounded from the start: records hold whole point lists.
    int maxUndoStack = 10;
    int undoLimit = 100;
    int pageCount = 0;
    int roomId = 0;
    int m_userId = 0;
    int popupTimer = 0;
    int viewportTimer = 0;
    bool debug = false;
    bool autoSceneSize = false;
    bool m_isSpeaker = false;
    bool enableLaser = false;
    bool lockToolBar = false;
    bool loading = false;
    bool pageChanging = false;
    bool enableScroll = false;
    bool vscrollScene = false;
    bool hideOnSShot = false;
    QSize viewSize{ -1, -1 };
    QSize hsceneSize{ -1, -1 };
    QSize vsceneSize{ -1, -1 };
    QRect sceneRect;
    QFont drawFont;
    QPen drawPen;
    QPen textPen;

    // Peer messages in (qwhiteboard_events.cpp): the pointer of a message
    // body, and the peers' tracing cursors (the map above; repainted here,
    // painted by the foreground).
    bool getCursorPos(const QVariantMap &data, QPointF *pos, bool *follow) const;
    void onTracing(int uid, const QPointF &pos);
    void onEndAction(int uid);
    void clearTracings();
    QRect tracingRect(const QPointF &pos);

    // Undo history by whiteboard id (qwhiteboard_undo.cpp). The board owns
    // the stacks; undoStack is the current one, null until the current id
    // records its first command.
    bool ensureUndoStack();
    void switchUndoStack(int id);
    void bindUndoStack();
    void pushCommand(QWBUndoCommand *command);
    void deleteUndoStacks();
    void setUndoEnabled(bool enable);
    void setRedoEnabled(bool enable);
    void updateUndoRedoState();
    void syncUndoRedoState();
    QMap<int, QWBUndoStack *> undoStacks;
    QWBUndoStack *undoStack = nullptr;
    // The state last reported by onUndoRedoState (canUndo, canRedo).
    QPair<bool, bool> reportedUndoState{ false, false };

    // Tool actions built from the tool-button mask (qwhiteboard_tools.cpp).
    // Every button is a child of actionGroup; sub-actions belong to their
    // button. Each pointer is null while its button does not exist.
    void endAllAction();
    void setupActions(int mask);
    void clearActions();
    void updateToolActions();
    void setToolCursor(int tool);
    QWBAction *makeButton(const char *icon, const char *toolTip);
    QActionGroup *actionGroup = nullptr;
    QWBAction *cursorAction = nullptr;
    QWBAction *laserAction = nullptr;
    QWBAction *linesAction = nullptr;
    QWBAction *shapesAction = nullptr;
    QWBAction *screenShotAction = nullptr;
    QWBAction *hideOnSShotAction = nullptr;
    QWBAction *imageAction = nullptr;
    QWBAction *textAction = nullptr;
    QWBAction *eraseAction = nullptr;
    QWBAction *deleteAction = nullptr;
    QWBAction *clearAction = nullptr;
    QWBAction *colorAction = nullptr;
    QWBAction *thickAction = nullptr;
    QWBAction *toolboxAction = nullptr;
    QWBAction *undoAction = nullptr;
    QWBAction *redoAction = nullptr;
    QWBAction *zoomAction = nullptr;
    QWBAction *lockAction = nullptr;
    QList<QWBAction *> actions;
    int cursorGroupTool = 1;
    int lineGroupTool = 4;
    int shapeGroupTool = 0x40;
    QPixmap eraseCursorPixmap;

    // Pen, text and laser state (qwhiteboard_style.cpp).
    void updateTextSize();
    void updatePenSize();
    void updatePenColor();
    void updateLaserState();
    // The laser picture, also each peer's tracing cursor.
    void ensureLaserPixmap();
    QPixmap laserPixmap;

    // Tool box (qwhiteboard_toolbox.cpp): made on the first press of the
    // Toolbox button, a child of the host widget, which may take it first.
    void updateToolBoxPos(const QRect &anchor);
    void keepToolBoxInside();
    QPointer<class QWBToolBox> toolBox;

    // Image insertion (qwhiteboard_images.cpp). One upload at a time: the
    // panel lives from a started upload until it ends or is cancelled; it is
    // a child of the viewport, so it also goes with the board.
    // Names ending in ".png", ".gif", ".jpg" or ".jpeg", in any case.
    static bool isSupportedImage(const QString &path);
    // The local picture file named by the first URL of a URL list; empty
    // when there is none or it is no supported picture.
    static QString mimeImageFilePath(const class QMimeData *mime);
    // What the image menu's paste entry is enabled by.
    static bool hasClipboardImage();
    // Uploads a picture file (image null) or a picture from memory (path
    // empty); the item is added when the upload has succeeded.
    void addImageItem(const QString &path, const QImage &image);
    // Takes the panel down (deleted later; its running request with it).
    void dismissUpload();
    // The open dialog of the image button: the chosen file, or empty. A hook
    // so that tests can answer for the user.
    static QString (*openImageDialog)(QWidget *parent);
    QPointer<class QWBUploadWait> uploadWait;
    bool dragActive = false;
    bool dragIsImage = false;

    // Tool bar, toggle button and popups (qwhiteboard_toolbar.cpp). The bar
    // is the board's, each popup its tool button's, the toggle button the
    // host's (made on first need, never destroyed by the board); all are
    // children of the host widget, which may end them first. popupButton is
    // the button whose popup opens when popupTimer fires; null: the open
    // popup closes then, unless the pointer is inside it. toggleArrow: 0 no
    // icon yet, 1 left, 2 right.
    static QWhiteBoardPrivate *get(QWhiteBoard *b) { return b->d; }
    bool sideMode() const;
    QPoint hostCursorPos() const;
    void buildToolBar(int pos);
    void dropToolBar();
    // A new tool-button mask: the old bar goes before the actions, the new
    // one comes after them.
    void takeDownToolBar();
    void putUpToolBar();
    void hidePopup();
    void popupTimerFired();
    QPointer<QWBToolBar> toolBar;
    QPointer<QWidget> currentPopup;
    QPointer<QWBToolButton> popupButton;
    QPointer<QWBToolButton> toggleButton;
    int toggleArrow = 0;
};

// The process-wide switch that makes every board ignore tablet input. The
// host application may set it from any thread, so it is atomic.
extern std::atomic<bool> qwb_tabletDisabled;

#endif // QWHITEBOARD_P_H
