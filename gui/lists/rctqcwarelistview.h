#ifndef RCTQCWARELISTVIEW_H
#define RCTQCWARELISTVIEW_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QListView>

class QCWareManager;
class QMimeData;
class RCTQCWareListData;
class RCTQCWareListModel;
class RCTQCWareListViewDelegate;
class WEXABridge;

// The courseware thumbnail list: one column of entries that the user
// selects, activates, deletes, reorders by dragging, drops files on and asks
// a context menu of. The view changes nothing itself: it reports each action
// to the script, which answers through the manager's methods. A reported
// move or drop is pending until the script restores it; meanwhile drags are
// refused and, after a second, a wait cursor shows.
//
// Lives on the GUI thread. The model and delegate are its children; the
// courseware manager lives on its worker thread and is only passed on.
class RCTQCWareListView : public QListView, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QString activeCourseWare READ activeCourseWare WRITE setActiveCourseWare)
    Q_PROPERTY(QSize hsceneSize READ hsceneSize WRITE setHSceneSize)
    Q_PROPERTY(QSize vsceneSize READ vsceneSize WRITE setVSceneSize)
    Q_PROPERTY(QColor sceneColor READ sceneColor WRITE setSceneColor)
    Q_PROPERTY(QStringList docfmts READ docfmts WRITE setDocFmts)
    Q_PROPERTY(QStringList imgfmts READ imgfmts WRITE setImgFmts)
    Q_PROPERTY(QStringList audiofmts READ audiofmts WRITE setAudioFmts)
    Q_PROPERTY(QStringList videofmts READ videofmts WRITE setVideoFmts)
    Q_PROPERTY(bool onCWareMenu READ getOnCWareMenu WRITE setOnCWareMenu)
    Q_PROPERTY(bool onCWareMove READ getOnCWareMove WRITE setOnCWareMove)
    Q_PROPERTY(bool onCWareDrop READ getOnCWareDrop WRITE setOnCWareDrop)
    Q_PROPERTY(QStringList cwareDropFilter READ getCWareDropFilter WRITE setCWareDropFilter)
public:
    explicit RCTQCWareListView(WEXABridge *bridge, QWidget *parent = nullptr);
    ~RCTQCWareListView() override;

    // The item view's viewport (the runtime part keeps a pointer to it too).
    QWidget *viewport() const { return QListView::viewport(); }
    RCTQCWareListModel *listModel() const { return m_model; }
    RCTQCWareListViewDelegate *listDelegate() const { return m_delegate; }

    void addCourseWare(RCTQCWareListData *entry);
    void addCourseWares(const QList<RCTQCWareListData *> &entries);
    void insertCourseWares(int row, const QList<RCTQCWareListData *> &entries);
    void updateCourseWare(const QString &md5, const QString &type, const QString &title, const QString &srcPath,
                          const QString &docPath, int page, int step, int state, int flags, int progress);
    void removeCourseWare(const QString &md5);
    void removeCourseWares(const QStringList &md5s);
    void clearCourseWares();
    void sortCourseWares(const QStringList &md5s);
    void setAnnotations(const QString &md5, int page, const QVariant &items);
    void updateAnnotations(const QString &md5, int page, const QVariant &message);
    QList<RCTQCWareListData *> courseWares() const;
    int courseWareCount() const;
    RCTQCWareListData *courseWare(const QModelIndex &index) const;
    QModelIndex index(RCTQCWareListData *entry, int column = 0) const;
    QModelIndex index(const QString &md5, int column = 0) const;

    QList<RCTQCWareListData *> selectedCourseWares() const;
    void selectCourseWares(const QStringList &md5s);
    void selectCourseWares(const QList<RCTQCWareListData *> &entries, bool clear);

    void setPendingAction();
    void restorePendingAction();
    int pendingCount() const { return m_pendingCount; }
    int dropRow() const { return m_dropRow; }
    // The report step of a drop at dropRow(): a move of this list's own rows
    // (fromThisView) as onCWareMove, files from outside as onCWareDrop, each
    // only while its gate is on and then pending. False when nothing was
    // reported.
    bool reportDrop(const QMimeData *data, bool fromThisView);
    RCTQCWareListData *testHitDelete(const QPoint &pos) const;
    bool isDraggingOrSelectingState() const;

    // Drops the thumbnails of rows out of view (beyond one row either side)
    // and withdraws their loads, so that a long list keeps the memory of
    // about one screenful.
    void releaseFarThumbnails();

    QString activeCourseWare() const { return m_activeCourseWare; }
    void setActiveCourseWare(const QString &md5);
    QSize hsceneSize() const { return m_hsceneSize; }
    void setHSceneSize(const QSize &size);
    QSize vsceneSize() const { return m_vsceneSize; }
    void setVSceneSize(const QSize &size);
    QColor sceneColor() const { return m_sceneColor; }
    void setSceneColor(const QColor &color) { m_sceneColor = color; }
    QStringList docfmts() const;
    void setDocFmts(const QStringList &list);
    QStringList imgfmts() const;
    void setImgFmts(const QStringList &list);
    QStringList audiofmts() const;
    void setAudioFmts(const QStringList &list);
    QStringList videofmts() const;
    void setVideoFmts(const QStringList &list);
    bool getOnCWareMenu() const { return m_onCWareMenu; }
    void setOnCWareMenu(bool on) { m_onCWareMenu = on; }
    bool getOnCWareMove() const { return m_onCWareMove; }
    void setOnCWareMove(bool on);
    bool getOnCWareDrop() const { return m_onCWareDrop; }
    void setOnCWareDrop(bool on);
    QStringList getCWareDropFilter() const { return m_cwareDropFilter; }
    void setCWareDropFilter(const QStringList &filter);

Q_SIGNALS:
    void activateItem(const QString &md5);
    void deleteItem(const QString &md5);

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private Q_SLOTS:
    void onActivated(const QModelIndex &index);

private:
    bool pressOnDelete(QMouseEvent *event);

    WEXABridge *m_bridge;
    RCTQCWareListModel *m_model;
    RCTQCWareListViewDelegate *m_delegate;
    QPointer<QCWareManager> m_cwareManager;
    QSize m_hsceneSize{-1, -1};
    QSize m_vsceneSize{-1, -1};
    QColor m_sceneColor{255, 255, 255, 255};
    QString m_activeCourseWare;
    bool m_onCWareMenu = false;
    bool m_onCWareMove = false;
    bool m_onCWareDrop = false;
    bool m_dragInside = false;
    int m_dropRow = -1;
    int m_pendingCount = 0;
    int m_pendingTimerId = 0;
    QStringList m_cwareDropFilter;
};

#endif // RCTQCWARELISTVIEW_H
