#ifndef RCTQWBPAGELISTVIEW_H
#define RCTQWBPAGELISTVIEW_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QListView>

class MlPagedRenderCache;
class QCWareManager;
class QCourseWare;
class RCTQWBPageListModel;
class RCTQWBPageListViewDelegate;
class WEXABridge;

// A whiteboard page list: the steps of one courseware as a horizontal strip
// of numbered thumbnails, the active one marked; a click reports the step's
// first document page and the row as onActivate. Only the thumbnails in
// sight (and one more) are asked of the render cache, at most once per
// 100 ms.
//
// Lives on the GUI thread; model and delegate are its children. The
// courseware manager and the render cache live on the courseware worker
// thread: loadFinish and renderFinished arrive queued, and the cache is
// stopped and waited for before it is dropped.
class RCTQWBPageListView : public QListView, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QString courseWare READ courseWare WRITE setCourseWare)
    Q_PROPERTY(int activePage READ activePage WRITE setActivePage)
    Q_PROPERTY(QSize hsceneSize READ hsceneSize WRITE setHSceneSize)
    Q_PROPERTY(QSize vsceneSize READ vsceneSize WRITE setVSceneSize)
    Q_PROPERTY(QColor sceneColor READ sceneColor WRITE setSceneColor)
public:
    explicit RCTQWBPageListView(WEXABridge *bridge, QWidget *parent = nullptr);
    ~RCTQWBPageListView() override;

    // The item view's viewport (the runtime part keeps a pointer to it too).
    QWidget *viewport() const { return QListView::viewport(); }

    RCTQWBPageListModel *pageModel() const { return m_model; }
    MlPagedRenderCache *renderCache() const { return m_renderCache; }
    QCourseWare *heldCourseWare() const { return m_courseWare; }
    bool isLoading() const { return m_loading; }
    bool isUpdatePending() const { return m_updatePending; }
    // How often rows were asked of the render cache, and the last rows asked
    // (first and last, both included; (-1, -1) before the first).
    int pageRequests() const { return m_pageRequests; }
    QPair<int, int> requestedRange() const { return m_requestedRange; }

    QString courseWare() const { return m_courseWarePath; }
    void setCourseWare(const QString &path);
    void setCourseWare(QCourseWare *courseWare);
    int activePage() const { return m_activePage; }
    void setActivePage(int page);
    QSize hsceneSize() const { return m_hsceneSize; }
    void setHSceneSize(const QSize &size);
    QSize vsceneSize() const { return m_vsceneSize; }
    void setVSceneSize(const QSize &size);
    QColor sceneColor() const { return m_sceneColor; }
    void setSceneColor(const QColor &color) { m_sceneColor = color; }

    QPixmap pagePixmap(int row) const;

    // The rows asked of the render cache for a scroll position, a viewport
    // width and a row count (first and last, both included).
    static QPair<int, int> visibleRange(int scrollValue, int viewportWidth, int rowCount);

Q_SIGNALS:
    void activateItem(int step, int page);

public Q_SLOTS:
    void updatePagesLater(int newValue = 0);
    void updateVisiblePages();
    void ensureActiveVisible();
    void onActivated(const QModelIndex &index);
    void pageItemEntered(const QModelIndex &index = QModelIndex());
    void courseWareLoadFinish(const QString &path, const QString &errorString);
    void renderFinished(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void withdrawLoad();
    void dropCourseWare();

    WEXABridge *m_bridge;
    RCTQWBPageListModel *m_model;
    RCTQWBPageListViewDelegate *m_delegate;
    // The manager may end before the view (process exit).
    QPointer<QCWareManager> m_cwareManager;
    QCourseWare *m_courseWare = nullptr;
    MlPagedRenderCache *m_renderCache = nullptr;
    int m_activePage = 0;
    QSize m_hsceneSize{-1, -1};
    QSize m_vsceneSize{-1, -1};
    QColor m_sceneColor{255, 255, 255};
    QString m_courseWarePath;
    bool m_loading = false;
    QPair<int, int> m_requestedRange{-1, -1};
    int m_pageRequests = 0;
    bool m_updatePending = false;
};

#endif // RCTQWBPAGELISTVIEW_H
