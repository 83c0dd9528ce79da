// The board's courseware pages: the courseware named by path is taken from
// the courseware manager (loaded on its worker thread), its shown page is
// rendered by the document's page renderer on that thread and painted fitted
// into the scene under the items; the navigation bar pages through it by
// asking the scripts for a new courseStep. GUI thread; the manager's and the
// renderer's answers arrive queued.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"
#include "whiteboard/navibar/qwbnavibar.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/qwbdataprovider.h"
#include "whiteboard/screenshot/qwbdrawdelegate.h"
#include "whiteboard/wbtags.h"

#include <mlpagedrendercache.h>
#include <wexalog.h>
#include <wexautils.h>

#include <QtGui/QPainter>

#include <cmath>

// The render scale is at most this many times the page's fit into the scene.
static const double kMaxRenderZoom = 2.0;

int QWhiteBoardPrivate::currentCoursePage() const
{
    if (!courseWare)
        return 0;
    const int count = courseWare->pageCount();
    if (count <= 0 || courseStep < 0)
        return 0;
    return courseStep >= count ? count - 1 : courseStep;
}

void QWhiteBoardPrivate::updateRenderCache()
{
    if (!renderCache || !courseWare || courseWare->pageCount() < 1)
        return;
    const int page = currentCoursePage();
    const QSize size = courseWare->pageSize(page);
    const double zoom = qMin(sceneScale, kMaxRenderZoom);
    double scale = zoom;
    if (size.width() > 0 && size.height() > 0 && sceneRect.isValid()) {
        scale = qMin(double(sceneRect.width()) / size.width(), double(sceneRect.height()) / size.height())
                * zoom;
    }
    renderCache->setScaleRotation(scale, 0);
    renderCache->setPageRange(page, page + 1, page);
}

// Ends the renderer before anything it reads is let go: no renderFinished of
// it reaches the board afterwards, its pending work is dropped and its
// current render aborted. The wait is bounded (see QCourseWare): a render
// that ignores the abort only delays the renderer's deletion on its own
// thread, and the renderer holds its own reference on its document.
void QWhiteBoardPrivate::dropRenderCache()
{
    if (!renderCache)
        return;
    MlPagedRenderCache *cache = renderCache;
    renderCache = nullptr;
    QCourseWare::dropRenderCache(cache, board, VoTag::WhiteBd);
}

void QWhiteBoardPrivate::releaseCourseWare()
{
    if (!courseWare)
        return;
    courseWare->release();
    courseWare = nullptr;
    if (cwareManager)
        cwareManager->clearNorefCourseWare();
}

void QWhiteBoard::setDataProvider(QWBDataProvider *provider) { d->dataProvider = provider; }
void QWhiteBoard::setDrawDelegate(QWBDrawDelegate *delegate) { d->drawDelegate = delegate; }

QCWareManager *QWhiteBoard::courseWareManager() const
{
    return d->dataProvider ? d->dataProvider->courseWareManager() : nullptr;
}

QString QWhiteBoard::courseWarePath() const
{
    return d->courseWare ? d->courseWare->filePath() : d->courseWarePath;
}

QCourseWare *QWhiteBoard::courseWare() const { return d->courseWare; }
MlPagedRenderCache *QWhiteBoard::renderCache() const { return d->renderCache; }

void QWhiteBoard::setCourseWarePath(const QString &path)
{
    if (path == d->courseWarePath) {
        if (!path.isEmpty())
            return;
        d->pageChanging = true;
    } else {
        if (d->courseWare) {
            if (d->courseWare->filePath() == path)
                return;
            d->pageChanging = true;
            setCourseWare(nullptr);
        }
        d->courseWarePath = path;
        d->loading = false;
        d->pageChanging = true;
        if (path.isEmpty()) {
            changeLoadCourseWare(1, QString(), nullptr, QString());
        } else {
            if (!d->cwareManager) {
                d->cwareManager = courseWareManager();
                if (d->cwareManager)
                    connect(d->cwareManager.data(), &QCWareManager::loadFinish, this,
                            &QWhiteBoard::courseWareLoadFinish);
            }
            if (!d->cwareManager) {
                // A board without a data provider (the screen capture's) has
                // no manager to load with: report the load as failed.
                wexa_warning(VoTag::WhiteBd, "no course ware manager: %s", qUtf8Printable(path));
                changeLoadCourseWare(1, path, nullptr, tr("Query error"));
            } else if (QCourseWare *cw = d->cwareManager->queryCourseWare(path)) {
                setCourseWare(cw);
                changeLoadCourseWare(1, path, cw, QString());
                cw->release();
            } else {
                d->loading = true;
                changeLoadCourseWare(0, path, nullptr, QString());
                d->cwareManager->loadCourseWare(path);
                return;
            }
        }
    }
    QMetaObject::invokeMethod(this, &QWhiteBoard::doneLoadCourseWare, Qt::QueuedConnection);
}

void QWhiteBoard::courseWareLoadFinish(QString path, QString errorString)
{
    if (path != d->courseWarePath || !d->loading)
        return;
    d->loading = false;
    if (!errorString.isEmpty()) {
        changeLoadCourseWare(1, d->courseWarePath, nullptr, errorString);
    } else if (QCourseWare *cw = d->cwareManager ? d->cwareManager->queryCourseWare(path) : nullptr) {
        setCourseWare(cw);
        changeLoadCourseWare(1, d->courseWarePath, cw, QString());
        cw->release();
    } else {
        wexa_warning(VoTag::WhiteBd, "query course ware failed: %s", qUtf8Printable(path));
        changeLoadCourseWare(1, d->courseWarePath, nullptr, tr("Query error"));
    }
    QMetaObject::invokeMethod(this, &QWhiteBoard::doneLoadCourseWare, Qt::QueuedConnection);
}

void QWhiteBoard::doneLoadCourseWare()
{
    d->pageChanging = false;
    if (d->pendingVisible.isValid()) {
        ensureVisible(QRectF(wexa_variant_to_rect(d->pendingVisible)), 0, 0);
        d->pendingVisible = QVariant();
    }
    updateViewportRect(true);
    emit sceneSizeChanged();
}

void QWhiteBoard::changeLoadCourseWare(int state, const QString &path, QCourseWare *cw, const QString &error)
{
    QVariantMap info{ { QStringLiteral("state"), state }, { QStringLiteral("path"), path } };
    if (cw) {
        info.insert(QStringLiteral("pageCount"), cw->pageCount());
        QVariantList pages;
        const QList<QCoursePage> coursePages = cw->coursePages();
        for (const QCoursePage &page : coursePages)
            pages.append(QVariant(QVariantList{ page.firstPage, page.lastPage }));
        info.insert(QStringLiteral("pages"), pages);
    }
    if (!error.isEmpty())
        info.insert(QStringLiteral("error"), error);
    emit courseWareChanged(info);
}

// The renderer is ended before the old courseware is released, as on the
// board's destruction: the renderer reads the courseware's document.
void QWhiteBoard::setCourseWare(QCourseWare *cw)
{
    if (d->courseWare && d->courseWare == cw)
        return;
    d->dropRenderCache();
    d->releaseCourseWare();
    d->courseWare = cw;
    if (cw) {
        cw->addRef();
        d->renderCache = cw->createRenderCache(false);
        if (d->renderCache) {
            d->renderCache->setMaxPreloadPages(1);
            connect(d->renderCache.data(), &MlPagedRenderCache::renderFinished, this,
                    &QWhiteBoard::renderFinished);
        }
    }
    d->clearTracings();
    updateNaviBarInfo();
    updateSceneSize();
    updateDraw(QGraphicsScene::AllLayers);
    d->updateRenderCache();
}

void QWhiteBoard::renderFinished(int page)
{
    if (page == d->currentCoursePage())
        updateDraw(QGraphicsScene::AllLayers);
}

int QWhiteBoard::courseStep() const { return d->courseStep; }

void QWhiteBoard::setCourseStep(int step)
{
    if (step == d->courseStep)
        return;
    d->courseStep = step;
    if (d->courseWare) {
        d->clearTracings();
        updateSceneSize();
        updateDraw(QGraphicsScene::AllLayers);
    }
    updateNaviBarInfo();
    d->updateRenderCache();
}

int QWhiteBoard::pageCount() const { return d->pageCount; }

void QWhiteBoard::setPageCount(int count)
{
    if (count == d->pageCount)
        return;
    d->pageCount = count;
    updateNaviBarInfo();
}

void QWhiteBoard::gotoPrevPage()
{
    if (d->naviBar)
        d->naviBar->onPrevPage();
}

void QWhiteBoard::gotoNextPage()
{
    if (d->naviBar)
        d->naviBar->onNextPage();
}

void QWhiteBoard::gotoFirstPage()
{
    if (d->naviBar)
        d->naviBar->onFirstPage();
}

void QWhiteBoard::gotoLastPage()
{
    if (d->naviBar)
        d->naviBar->onLastPage();
}

bool QWhiteBoard::showNaviBar() const { return !d->naviBar.isNull(); }

void QWhiteBoard::setShowNaviBar(bool show)
{
    if (show == showNaviBar())
        return;
    if (!show) {
        delete d->naviBar.data();
        d->naviBar = nullptr;
        return;
    }
    auto *bar = new QWBNaviBar(this, d->hostWidget);
    d->naviBar = bar;
    connect(bar, &QWBNaviBar::gotoCoursePage, this, &QWhiteBoard::gotoCoursePage);
    connect(bar, &QWBNaviBar::showPageList, this, &QWhiteBoard::showPageList);
    updateNaviBarInfo();
    updateNaviBarPos();
}

void QWhiteBoard::updateNaviBarInfo()
{
    QWBNaviBar *bar = d->naviBar;
    if (!bar)
        return;
    const int documentPages = d->courseWare ? d->courseWare->pageCount() : 0;
    if (documentPages >= 2) {
        bar->showPageListButton(true);
        bar->setVisible(true);
    } else {
        bar->showPageListButton(false);
        bar->setVisible(d->pageCount >= 2);
    }
    if (!d->courseWare) {
        const int s = d->courseStep >= 0 && d->courseStep < d->pageCount ? d->courseStep : 0;
        bar->updatePageInfo(s, d->pageCount, s, s, s, d->pageCount);
        return;
    }
    const int n = documentPages;
    const int s = n <= 0 ? 0 : qBound(0, d->courseStep, n - 1);
    const QList<QCoursePage> pages = d->courseWare->coursePages();
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i).lastPage >= s) {
            bar->updatePageInfo(s, n, pages.at(i).firstPage, pages.at(i).lastPage, i, pages.size());
            return;
        }
    }
    bar->updatePageInfo(s, n, s, s, 0, pages.size());
}

void QWhiteBoard::updateNaviBarPos()
{
    QWBNaviBar *bar = d->naviBar;
    if (!bar || !d->hostWidget)
        return;
    bar->move(QWBNaviBar::placement(d->hostWidget->size(), bar->size(), d->bottomToolBarY()));
}

void QWhiteBoard::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (d->drawDelegate) {
        d->drawDelegate->drawBackground(painter, rect);
        return;
    }
    painter->setClipRect(sceneRect(), Qt::ReplaceClip);
    QGraphicsView::drawBackground(painter, rect);
    if (!d->courseWare)
        return;
    QPixmap picture;
    if (!d->courseWare->document())
        picture = d->courseWare->pixmap();
    else if (d->renderCache)
        picture = d->renderCache->pixmap(d->currentCoursePage());
    const QRectF scene = d->scene->sceneRect();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0 || scene.width() <= 0
        || scene.height() <= 0) {
        return;
    }
    const double rw = picture.width() / scene.width();
    const double rh = picture.height() / scene.height();
    const QSizeF drawn = rw > rh ? QSizeF(scene.width(), picture.height() / rw)
                                 : QSizeF(picture.width() / rh, scene.height());
    const QRect target(int(scene.x() + (scene.width() - drawn.width()) * 0.5),
                       int(scene.y() + (scene.height() - drawn.height()) * 0.5),
                       int(std::ceil(drawn.width())), int(std::ceil(drawn.height())));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawPixmap(target, picture);
}

void QWhiteBoard::drawForeground(QPainter *painter, const QRectF &rect)
{
    if (d->drawDelegate) {
        d->drawDelegate->drawForeground(painter, rect);
        return;
    }
    painter->setClipRect(sceneRect(), Qt::ReplaceClip);
    QWhiteBoardPrivate::paintTracings(painter, mapToScene(QRect(0, 0, 1, 1)).boundingRect(),
                                      d->tracingCursors(), d->tracingPixmap());
}

// The peers' tracing cursors, each the laser picture centred on the peer's
// scene position and kept at the picture's pixel size at every zoom;
// onePixel is the scene rectangle of one view pixel.
void QWhiteBoardPrivate::paintTracings(QPainter *painter, const QRectF &onePixel,
                                       const QMap<int, QPointF> &tracings, const QPixmap &cursor)
{
    if (tracings.isEmpty())
        return;
    double k = qMax(onePixel.width(), onePixel.height());
    if (k == 0)
        k = 1.0;
    const QSizeF size(qRound(cursor.width() * k), qRound(cursor.height() * k));
    for (auto it = tracings.cbegin(); it != tracings.cend(); ++it) {
        const QRectF target(it.value().x() - size.width() / 2, it.value().y() - size.height() / 2,
                            size.width(), size.height());
        painter->drawPixmap(target, cursor, QRectF(cursor.rect()));
    }
}

const QMap<int, QPointF> &QWhiteBoardPrivate::tracingCursors() const { return tracings; }

// A peer's cursor is drawn with the laser picture (made when the first
// cursor arrives).
QPixmap QWhiteBoardPrivate::tracingPixmap() const { return laserPixmap; }
