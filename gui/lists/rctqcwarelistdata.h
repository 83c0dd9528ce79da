#ifndef RCTQCWARELISTDATA_H
#define RCTQCWARELISTDATA_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QPixmap>

class MlPagedRenderCache;
class QCWareManager;
class QCourseWare;
class QPainter;
class QWBItem;
class RCTQCWareListModel;
class WEXABridge;

// One row of the courseware thumbnail list: the script's record of one
// courseware file, its loaded courseware with a render cache for the one page
// shown as thumbnail, and the board's annotation items of one board page.
//
// Lives on the GUI thread. Reference-counted: the manager's converter makes
// it, the model holds it (row and md5 index), nobody deletes it. The render
// cache lives on the courseware worker thread; its renderFinished arrives
// queued.
class RCTQCWareListData : public QObject, public WEXASharedObject
{
    Q_OBJECT
public:
    RCTQCWareListData(WEXABridge *bridge, const QString &type, const QString &md5, const QString &title,
                      const QString &srcPath, const QString &docPath, int page, int step, int state,
                      int flags, int progress);
    ~RCTQCWareListData() override;

    // Makes sure the courseware is at hand; false while it is not (yet).
    bool loadCourseWare();
    // Aims the render cache at step, scaled into 256 x 192.
    void updateRenderCache();
    // Drops the render cache and the courseware, the cache first (it renders
    // from the courseware's document), and withdraws a load still awaited;
    // the next paint loads them again.
    void releaseCourseWare();
    bool hasCourseWare() const { return cware != nullptr; }
    // The entry asked the manager for its document and has not got it yet.
    bool isLoadPending() const { return loadRequested; }
    // The manager reported the load of docPath (the model calls it for the
    // entries waiting for that path).
    void courseWareReported(bool loaded);
    MlPagedRenderCache *currentRenderCache() const { return renderCache; }

    QPixmap pixmap() const;
    bool isPageVertical() const;

    // Rewrites the record (all but md5). A new docPath drops the courseware
    // so that the row shows the new document; a new page or step re-aims the
    // render cache. Announces nothing.
    void update(const QString &type, const QString &title, const QString &srcPath, const QString &docPath,
                int page, int step, int state, int flags, int progress);

    void setAnnotations(const QVariant &items);
    void updateAnnotations(const QVariant &message);
    void addAnnotItem(const QVariantMap &map);
    void delAnnotItem(const QVariantMap &map);
    void updateAnnotItem(const QVariantMap &map);
    void clearAnnotations();
    int annotationCount() const { return annotItems.size(); }
    QList<QWBItem *> annotations() const { return annotItems; }
    // Paints the items in board scene coordinates with the painter's transform.
    void drawAnnots(QPainter *painter);

    // Record fields, read and written by the model, the painting and the view.
    WEXABridge *bridge;
    RCTQCWareListModel *model = nullptr;
    // The manager may end before the last entry (process exit).
    QPointer<QCWareManager> cwareManager;
    int page;
    int step;
    int state;
    int flags;
    int progress;
    QString type;
    QString md5;
    QString title;
    QString srcPath;
    QString docPath;

public Q_SLOTS:
    // Board image items call it by name on their host when their picture
    // has loaded.
    void update();

private Q_SLOTS:
    void updateLater();
    void renderFinished(int page);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QCourseWare *cware = nullptr;
    MlPagedRenderCache *renderCache = nullptr;
    QList<QWBItem *> annotItems;
    QMap<qint64, QWBItem *> annotById;
    // The path of the load asked for: docPath may change before the cancel.
    QString requestedPath;
    int updateTimerId = 0;
    bool loadRequested = false;
    bool loadReported = false;
};

#endif // RCTQCWARELISTDATA_H
