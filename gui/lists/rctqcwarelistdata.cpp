/*
 * Holds what one thumbnail row shows: a courseware page rendered through a cache, and annotation
 * items drawn over it. Loading is driven by repeated calls of loadCourseWare: the first asks the
 * manager, and a later one, after the load, takes the courseware and builds the cache. Finished
 * renders and annotation changes reach the model through update(), at once or gathered by a timer.
 * The model and cwareManager pointers are set from outside, and the code copes with either being
 * null.
 */
#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistmodel.h"
#include "core/kit/voguikit.h"
#include "whiteboard/courseware/qcourseware.h"
#include "whiteboard/courseware/qcwaremanager.h"
#include "whiteboard/items/qwbitem.h"

#include <mlpagedrendercache.h>
#include <wexalog.h>

#include <QtCore/QTimerEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QStyleOptionGraphicsItem>

#include <algorithm>

namespace {
// The thumbnail box a page is fitted into when it is rendered.
constexpr double ThumbWidth = 256.0;
constexpr double ThumbHeight = 192.0;
// Annotation messages repaint the row at most this often.
constexpr int AnnotRepaintMs = 1000;

// Values of the msg field that updateAnnotations acts on. Another number, or a missing field,
// which reads as 0, changes nothing.
enum AnnotMessage { AnnotAdd = 3, AnnotDelete = 4, AnnotEdit = 5 };
} // namespace

RCTQCWareListData::RCTQCWareListData(WEXABridge *bridge, const QString &type, const QString &md5,
                                     const QString &title, const QString &srcPath, const QString &docPath,
                                     int page, int step, int state, int flags, int progress)
    : WEXASharedObject("RCTQCWareListData"),
      bridge(bridge),
      page(page),
      step(step),
      state(state),
      flags(flags),
      progress(progress),
      type(type),
      md5(md5),
      title(title),
      srcPath(srcPath),
      docPath(docPath)
{
}

// Releasing first also withdraws a load still awaited, so the manager does not go on counting an
// entry that no longer exists.
RCTQCWareListData::~RCTQCWareListData()
{
    releaseCourseWare();
    clearAnnotations();
}

// True means the courseware is held, even if no render cache could be made. False covers both a
// load under way and an entry with no path or manager yet, so callers simply try again.
bool RCTQCWareListData::loadCourseWare()
{
    if (cware)
        return true;
    if (docPath.isEmpty() || !cwareManager)
        return false;
    cware = cwareManager->queryCourseWare(docPath);
    if (!cware) {
        // One request at a time: the manager counts this entry as waiting
        // until its query or its cancel, and answers the request with one
        // report. A report whose courseware was gone by this paint (its
        // grace ran out while the row was out of sight) asks again.
        if (!loadRequested || loadReported) {
            loadRequested = true;
            loadReported = false;
            requestedPath = docPath;
            cwareManager->loadCourseWare(docPath);
        }
        return false;
    }
    // The query took this entry's waiting mark.
    loadRequested = false;
    loadReported = false;
    // A null cache is allowed: pixmap() then falls back to the courseware's own picture.
    renderCache = cware->createRenderCache(false);
    if (renderCache) {
        renderCache->setMaxPreloadPages(1);
        connect(renderCache, &MlPagedRenderCache::renderFinished, this, &RCTQCWareListData::renderFinished);
    }
    updateRenderCache();
    return true;
}

// After a good report loadRequested stays set, because the manager's waiting mark lasts until the
// query or the cancel. A report that comes when nothing is asked for, such as after a release, is
// ignored.
void RCTQCWareListData::courseWareReported(bool loaded)
{
    if (!loadRequested)
        return;
    if (loaded) {
        loadReported = true;
    } else {
        // The manager dropped the failed request; the next paint retries.
        loadRequested = false;
    }
}

void RCTQCWareListData::updateRenderCache()
{
    if (!cware || !renderCache)
        return;
    const int count = cware->pageCount();
    // Steps count from 0: with 5 pages, step 5 returns here and the cache keeps its earlier aim.
    if (count < 1 || step >= count)
        return;
    const QSize size = cware->pageSize(step);
    if (size.width() > 0 && size.height() > 0) {
        // The smaller ratio makes the whole page fit. A 600 x 800 page gives min(0.427, 0.24) =
        // 0.24, so it renders at 144 x 192.
        const double scale = std::min(ThumbWidth / size.width(), ThumbHeight / size.height());
        renderCache->setScaleRotation(scale, 0);
        // The cache's range is inclusive: the one page step.
        renderCache->setPageRange(step, step, step);
    } else {
        renderCache->setScaleRotation(1.0, 0);
    }
}

void RCTQCWareListData::releaseCourseWare()
{
    // The cache renders from the courseware's document: it ends first.
    QCourseWare::dropRenderCache(renderCache, this, VoTag::CWareList);
    renderCache = nullptr;
    if (loadRequested) {
        // A load this entry no longer waits for must not stay cached for it.
        loadRequested = false;
        loadReported = false;
        // Cancels by the path that was asked for, since update() has already stored the new
        // docPath when it calls this.
        if (cwareManager)
            cwareManager->cancelLoadCourseWare(requestedPath);
    }
    if (cware) {
        cware->release();
        cware = nullptr;
        if (cwareManager)
            cwareManager->clearNorefCourseWare();
    }
}

// While a cache exists its answer is final, even if the page is not rendered yet; the courseware's
// picture is used only without a cache.
QPixmap RCTQCWareListData::pixmap() const
{
    if (renderCache)
        return renderCache->pixmap(step);
    if (cware)
        return cware->pixmap();
    return QPixmap();
}

// Answers false until the courseware is held, so a row can change its orientation once the load is
// done.
bool RCTQCWareListData::isPageVertical() const
{
    return cware && cware->isPageVertical(step);
}

void RCTQCWareListData::update(const QString &type, const QString &title, const QString &srcPath,
                               const QString &docPath, int page, int step, int state, int flags,
                               int progress)
{
    this->type = type;
    this->title = title;
    this->srcPath = srcPath;
    this->state = state;
    this->flags = flags;
    this->progress = progress;
    // Compared before page and step: after a release updateRenderCache finds nothing to aim, and
    // the next loadCourseWare uses the new step.
    if (docPath != this->docPath) {
        // Another document: the held one must not be shown any longer.
        this->docPath = docPath;
        releaseCourseWare();
    }
    if (page != this->page || step != this->step) {
        this->page = page;
        this->step = step;
        updateRenderCache();
    }
}

// Replaces the whole set and repaints at once, which also ends a repaint that updateLater had
// scheduled.
void RCTQCWareListData::setAnnotations(const QVariant &items)
{
    clearAnnotations();
    const QVariantList list = items.toList();
    for (const QVariant &item : list)
        addAnnotItem(item.toMap());
    update();
}

void RCTQCWareListData::updateAnnotations(const QVariant &message)
{
    const QVariantMap map = message.toMap();
    const int msg = map.value(QStringLiteral("msg")).toInt();
    if (msg != AnnotAdd && msg != AnnotDelete && msg != AnnotEdit)
        return;
    const QVariantList items = map.value(QStringLiteral("data")).toMap().value(QStringLiteral("item")).toList();
    for (const QVariant &item : items) {
        const QVariantMap record = item.toMap();
        if (msg == AnnotAdd)
            addAnnotItem(record);
        else if (msg == AnnotDelete)
            delAnnotItem(record);
        else
            updateAnnotItem(record);
    }
    updateLater();
}

void RCTQCWareListData::addAnnotItem(const QVariantMap &map)
{
    const int itemType = map.value(QStringLiteral("type")).toInt();
    const int uid = map.value(QStringLiteral("uid")).toInt();
    const int oid = map.value(QStringLiteral("oid")).toInt();
    const qint64 id = QWBItem::makeItemId(uid, oid);
    // An unknown type is turned away before the id is looked up, so an item already held under
    // that id stays.
    const QWBItem::CreateFunc create = QWBItem::factoryOfType(itemType);
    if (!create) {
        wexa_warning(VoTag::CWareList, "invalid annot item type: %d", itemType);
        return;
    }
    // The newcomer is appended at the end of the list, so a replaced item loses its place and is
    // painted last. The old one is gone even if create then answers null.
    if (QWBItem *old = annotById.take(id)) {
        annotItems.removeOne(old);
        delete old;
        wexa_warning(VoTag::CWareList, "annot item duplicate: %d: %d", uid, oid);
    }
    // Kinds whose items are not available yet answer null (the factory says
    // so once); their records are skipped.
    QWBItem *item = create(bridge);
    if (!item)
        return;
    item->changeProps(map);
    item->setHost(this);
    // The list keeps the painting order and the map finds items by id; each item must be in both
    // or in neither.
    annotItems.append(item);
    annotById.insert(id, item);
}

void RCTQCWareListData::delAnnotItem(const QVariantMap &map)
{
    const int uid = map.value(QStringLiteral("uid")).toInt();
    const int oid = map.value(QStringLiteral("oid")).toInt();
    QWBItem *item = annotById.take(QWBItem::makeItemId(uid, oid));
    if (!item) {
        wexa_warning(VoTag::CWareList, "invalid del annot item: %d: %d", uid, oid);
        return;
    }
    annotItems.removeOne(item);
    delete item;
}

// Changes the item in place, so it keeps its position in the painting order. An unknown id is not
// added.
void RCTQCWareListData::updateAnnotItem(const QVariantMap &map)
{
    const int uid = map.value(QStringLiteral("uid")).toInt();
    const int oid = map.value(QStringLiteral("oid")).toInt();
    QWBItem *item = annotById.value(QWBItem::makeItemId(uid, oid));
    if (!item) {
        wexa_warning(VoTag::CWareList, "invalid edit annot item: %d: %d", uid, oid);
        return;
    }
    item->changeProps(map);
}

void RCTQCWareListData::clearAnnotations()
{
    // Both containers are emptied before the items are deleted, so nothing can reach a dying item
    // through them.
    const QList<QWBItem *> items = annotItems;
    annotItems.clear();
    annotById.clear();
    qDeleteAll(items);
}

void RCTQCWareListData::drawAnnots(QPainter *painter)
{
    const QStyleOptionGraphicsItem option;
    for (QWBItem *item : qAsConst(annotItems)) {
        QGraphicsItem *graphics = item->graphicsItem();
        if (!graphics)
            continue;
        // paint() draws in the item's own coordinates and no scene is there to place it, so the
        // painter is shifted by the item's position and shifted back for the next one.
        const QPointF pos = graphics->pos();
        const bool moved = !pos.isNull();
        if (moved)
            painter->translate(pos);
        graphics->paint(painter, &option, nullptr);
        if (moved)
            painter->translate(-pos);
    }
}

void RCTQCWareListData::update()
{
    // Any waiting repaint is covered by this one. Killing the timer here also makes it fire once
    // only, as a QObject timer would otherwise repeat.
    if (updateTimerId) {
        killTimer(updateTimerId);
        updateTimerId = 0;
    }
    if (model)
        model->rowChanged(this);
}

void RCTQCWareListData::updateLater()
{
    // A running timer is not restarted, so a steady stream of messages cannot put the repaint off:
    // messages at 0, 300 and 900 ms share one at about 1000 ms.
    if (!updateTimerId)
        updateTimerId = startTimer(AnnotRepaintMs, Qt::CoarseTimer);
}

void RCTQCWareListData::renderFinished(int page)
{
    // Reports arrive queued, so one may be for a page the row has since moved away from; it needs
    // no repaint.
    if (page == step)
        update();
}

void RCTQCWareListData::timerEvent(QTimerEvent *event)
{
    if (updateTimerId && event->timerId() == updateTimerId) {
        update();
        return;
    }
    QObject::timerEvent(event);
}
