#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/items/qwbimageitem.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbsceneboard.h"
#include "whiteboard/wbtags.h"

#include <mlimagereader.h>
#include <wexabridge.h>
#include <wexaimage.h>
#include <wexalog.h>
#include <wexanetworking.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimerEvent>
#include <QtCore/private/qobject_p.h>
#include <QtGui/QRegion>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsView>

static const int kUpdateTickMs = 50;
static const int kPartRectWarning = 101;
static const int kIdStep = 100;

void setUpdatesEnabledNoUpdate(QWidget *w, bool enable)
{
    w->setAttribute(Qt::WA_ForceUpdatesDisabled, !enable);
    if (enable && !w->isWindow() && w->parentWidget()
        && w->parentWidget()->testAttribute(Qt::WA_UpdatesDisabled))
        return;
    if (w->testAttribute(Qt::WA_UpdatesDisabled) != !enable)
        w->setAttribute(Qt::WA_UpdatesDisabled, !enable);
}

qint64 QWBScene::monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed() + 1;
}

QWBScene::QWBScene(QWBSceneBoard *board, QObject *parent)
    : QGraphicsScene(parent), WEXAObject("QWBScene"), m_board(board)
{
    m_dirtyItemsSlotIndex = metaObject()->indexOfMethod("_q_processDirtyItems()");
}

QWBScene::~QWBScene()
{
    // The Qt scene deletes the items after this body: they must not call back.
    for (QWBItem *item : qAsConst(m_itemsByGraphicsItem))
        item->setSceneLink(nullptr, nullptr);
    m_itemsByGraphicsItem.clear();
    m_itemsById.clear();
    m_stack.clear();
    m_pendingUpdates.clear();
    m_moveItems.clear();
}

QWBItem *QWBScene::createItem(int type, int uid, int oid)
{
    QWBItem::CreateFunc create = QWBItem::factoryOfType(type);
    if (!create) {
        wexa_warning(VoTag::WBScene, "invalid scene item: %d", type);
        return nullptr;
    }
    const bool local = uid == 0 && oid == 0;
    if (!local) {
        // Every given pair is checked, also one with a single 0: the two maps
        // must never disagree.
        if (m_itemsById.contains(QWBItem::makeItemId(uid, oid))) {
            wexa_warning(VoTag::WBScene, "item already exists: %d: %d", uid, oid);
            return nullptr;
        }
        // Only ids the board could hand out raise the counter; a larger one
        // would push it past its wrap.
        if (oid > m_objectCounter && oid <= QWBRecord::MaxObjectId)
            m_objectCounter = oid;
    }
    const int limit = m_board ? m_board->maxItem() : 0;
    if (limit > 0 && itemCount() >= limit) {
        wexa_warning(VoTag::WBScene, "too many item: %d: %d", itemCount(), type);
        if (m_board)
            m_board->reportItemError(QCoreApplication::translate("QWhiteBoard", "Too many items"));
        return nullptr;
    }
    if (local) {
        uid = m_board ? m_board->userId() : 0;
        oid = nextObjectId(uid);
        if (oid == 0) {
            wexa_warning(VoTag::WBScene, "no free object id: %d", uid);
            return nullptr;
        }
    }
    QWBItem *item = create(m_board ? m_board->sceneBridge() : nullptr);
    if (!item)
        return nullptr;
    item->setSceneLink(this, m_board ? m_board->whiteBoard() : nullptr);
    item->setIds(uid, oid);
    // The clock stops at its end: items of one number stack by uid and oid.
    if (m_stackClock < QWBRecord::MaxStackSeq)
        ++m_stackClock;
    item->setStackSeq(m_stackClock, local);
    m_itemsByGraphicsItem.insert(item->graphicsItem(), item);
    m_itemsById.insert(item->itemId(), item);
    m_stack.insert(stackKey(item), item);
    addItem(item->graphicsItem());
    return item;
}

QWBScene::StackKey QWBScene::stackKey(const QWBItem *item)
{
    return StackKey{ item->stackSeq(), item->uid(), item->oid() };
}

void QWBScene::unstack(QWBItem *item)
{
    const auto it = m_stack.find(stackKey(item));
    if (it != m_stack.end() && it.value() == item) {
        m_stack.erase(it);
        return;
    }
    // Its ids changed after it was stacked: found by value.
    for (auto any = m_stack.begin(); any != m_stack.end(); ++any) {
        if (any.value() == item) {
            m_stack.erase(any);
            return;
        }
    }
}

void QWBScene::placeBySequence(QWBItem *item, const QVariantMap &props)
{
    const auto it = props.constFind(QWBRecord::KeySeq);
    if (!item || it == props.constEnd())
        return;
    bool ok = false;
    const int seq = QWBRecord::readInt(*it, &ok);
    if (!ok || seq < 1 || seq > QWBRecord::MaxStackSeq)
        return;
    m_stackClock = qMax(m_stackClock, seq);
    if (seq == item->stackSeq()) {
        item->setStackSeq(seq, true);
        return;
    }
    unstack(item);
    item->setStackSeq(seq, true);
    const StackKey key = stackKey(item);
    const auto above = m_stack.upperBound(key);
    QWBItem *next = above != m_stack.end() ? above.value() : nullptr;
    m_stack.insert(key, item);
    // A new item is on top; Qt moves it down to just below next.
    if (next)
        item->graphicsItem()->stackBefore(next->graphicsItem());
}

int QWBScene::nextObjectId(int uid)
{
    m_objectCounter = m_objectCounter >= QWBRecord::MaxObjectId ? 1 : m_objectCounter + 1;
    // The walk by 100 runs up to the wrap and then around one cycle of
    // ids (1, 101, ..., 999901): after that many tries every id it can
    // reach is taken, and it ends instead of looping for ever.
    const int maxTries = 2 * (QWBRecord::MaxObjectId / kIdStep + 1) + 1;
    for (int tries = 0; tries < maxTries; ++tries) {
        if (!m_itemsById.contains(QWBItem::makeItemId(uid, m_objectCounter)))
            return m_objectCounter;
        wexa_debug(VoTag::WBScene, "item id conflict: %d: %d", uid, m_objectCounter);
        m_objectCounter += kIdStep;
        if (m_objectCounter > QWBRecord::MaxObjectId)
            m_objectCounter = 1;
    }
    return 0;
}

QWBItem *QWBScene::addItemFromInfo(const QWBItemInfo &info)
{
    QWBItem *item = createItem(info.type, info.uid, info.oid);
    if (item) {
        placeBySequence(item, info.props);
        item->changeProps(info.props);
    }
    return item;
}

QWBItem *QWBScene::itemAtPos(const QPointF &scenePos) const
{
    QGraphicsView *view = m_board ? m_board->sceneView() : nullptr;
    QGraphicsItem *hit = itemAt(scenePos, view ? view->transform() : QTransform());
    return hit ? itemFromGraphicsItem(hit) : nullptr;
}

QList<QWBItemInfo> QWBScene::itemInfos(int flags) const
{
    if (flags == 0)
        flags = QWBRecord::All;
    QList<QWBItemInfo> infos;
    const QList<QGraphicsItem *> all = items(Qt::AscendingOrder);
    for (QGraphicsItem *graphics : all) {
        if (QWBItem *item = itemFromGraphicsItem(graphics))
            infos.append(item->info(flags));
    }
    return infos;
}

QList<QWBItem *> QWBScene::selectedWBItems() const
{
    QList<QWBItem *> result;
    const QList<QGraphicsItem *> selected = selectedItems();
    for (QGraphicsItem *graphics : selected) {
        if (QWBItem *item = itemFromGraphicsItem(graphics))
            result.append(item);
    }
    return result;
}

QList<QWBItemInfo> QWBScene::selectedItemInfos(int flags) const
{
    if (flags == 0)
        flags = QWBRecord::All;
    QList<QWBItemInfo> infos;
    const QList<QWBItem *> selected = selectedWBItems();
    for (QWBItem *item : selected)
        infos.append(item->info(flags));
    return infos;
}

void QWBScene::selectAll()
{
    const QList<QGraphicsItem *> all = items(Qt::AscendingOrder);
    for (QGraphicsItem *graphics : all) {
        if (graphics->flags() & QGraphicsItem::ItemIsSelectable)
            graphics->setSelected(true);
    }
}

void QWBScene::deleteSelected()
{
    const QList<QGraphicsItem *> selected = selectedItems();
    if (selected.isEmpty())
        return;
    clearSelection();
    for (QGraphicsItem *graphics : selected) {
        removeItem(graphics);
        delete graphics;
    }
}

bool QWBScene::isCurrentSelectableTool() const
{
    const int tool = m_board ? m_board->currentTool() : 0;
    return tool == ToolSelect || tool == ToolText;
}

void QWBScene::updateItemFlags()
{
    for (QWBItem *item : qAsConst(m_itemsByGraphicsItem))
        item->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, false);
    if (!m_board)
        return;
    const int tool = m_board->currentTool();
    const int user = m_board->userId();
    const bool speaker = m_board->isSpeaker();
    if (tool != ToolSelect && tool != ToolText)
        return;
    for (QWBItem *item : qAsConst(m_itemsByGraphicsItem)) {
        if (tool == ToolText && item->graphicsItem()->type() != QGraphicsTextItem::Type)
            continue;
        if (speaker || item->uid() == user)
            item->graphicsItem()->setFlag(QGraphicsItem::ItemIsSelectable, true);
    }
}

void QWBScene::updateItemLater(QWBItem *item, const QRectF &rect)
{
    auto it = m_pendingUpdates.find(item);
    if (it != m_pendingUpdates.end()) {
        const bool pendingPart = it->width() > 0 && it->height() > 0;
        if (pendingPart)
            *it = (rect.width() <= 0 || rect.height() <= 0) ? rect : it->united(rect);
    } else {
        m_pendingUpdates.insert(item, rect);
    }
    if (m_updateTimerId == 0)
        m_updateTimerId = startTimer(kUpdateTickMs, Qt::CoarseTimer);
}

void QWBScene::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_updateTimerId || m_updateTimerId == 0) {
        QGraphicsScene::timerEvent(event);
        return;
    }
    runUpdateTick();
}

void QWBScene::runUpdateTick()
{
    // An item's updateNow may ask for another repaint (kept for the next
    // tick) or delete an item (deleteItem drops it from the running tick).
    QMap<QWBItem *, QRectF> pending;
    pending.swap(m_pendingUpdates);
    m_tickPending = &pending;
    while (!pending.isEmpty()) {
        auto it = pending.begin();
        QWBItem *item = it.key();
        const QRectF rect = it.value();
        pending.erase(it);
        item->updateNow(rect);
    }
    m_tickPending = nullptr;
}

void QWBScene::addPartUpdate(const QRectF &rect)
{
    if (m_blockPartUpdates)
        return;
    m_partRects.append(rect);
    if (m_partRects.size() >= kPartRectWarning)
        wexa_warning(VoTag::WBScene, "too many part updates: %d", int(m_partRects.size()));
}

void QWBScene::setBlockPartUpdates()
{
    m_partRects.clear();
    m_blockPartUpdates = true;
}

void QWBScene::flushPartUpdates()
{
    QGraphicsView *view = m_board ? m_board->sceneView() : nullptr;
    if (view && !m_partRects.isEmpty()) {
        QRegion region;
        for (const QRectF &rect : qAsConst(m_partRects))
            region += QRegion(view->mapFromScene(rect));
        view->viewport()->update(region);
    }
    m_partRects.clear();
}

bool QWBScene::event(QEvent *event)
{
    if (event->type() == QEvent::MetaCall && m_dirtyItemsSlotIndex >= 0
        && static_cast<QMetaCallEvent *>(event)->id() == m_dirtyItemsSlotIndex) {
        QGraphicsView *view = m_board ? m_board->sceneView() : nullptr;
        if (!m_partRects.isEmpty() && view) {
            // Qt's pass would repaint each dirty item whole: drop its
            // requests and repaint only what changed.
            QWidget *viewport = view->viewport();
            setUpdatesEnabledNoUpdate(viewport, false);
            const bool result = QGraphicsScene::event(event);
            setUpdatesEnabledNoUpdate(viewport, true);
            flushPartUpdates();
            ++m_partPassCount;
            return result;
        }
        m_partRects.clear();
        m_blockPartUpdates = false;
        return QGraphicsScene::event(event);
    }
    return QGraphicsScene::event(event);
}

void QWBScene::deleteItem(QWBItem *item)
{
    if (item == m_drawItem)
        m_drawItem = nullptr;
    if (item == m_editItem) {
        m_editItem = nullptr;
        m_editFromDraw = false;
        m_editOldInfo = QWBItemInfo();
    }
    if (item == m_resizeItem) {
        m_resizeItem = nullptr;
        if (m_cursorShape != 0) {
            m_cursorShape = 0;
            if (m_board)
                m_board->setSceneCursor(Qt::ArrowCursor);
        }
    }
    // A peer may delete an item in the middle of a local move: forget it
    // there too, so no dangling pointer stays behind.
    if (m_moveItems.remove(item->graphicsItem()) > 0) {
        for (int i = m_moveOldInfos.size() - 1; i >= 0; --i) {
            if (m_moveOldInfos.at(i).itemId == item->itemId())
                m_moveOldInfos.removeAt(i);
        }
    }
    m_pendingUpdates.remove(item);
    if (m_tickPending)
        m_tickPending->remove(item);
    if (m_itemsByGraphicsItem.value(item->graphicsItem()) == item)
        m_itemsByGraphicsItem.remove(item->graphicsItem());
    if (m_itemsById.value(item->itemId()) == item)
        m_itemsById.remove(item->itemId());
    unstack(item);
}

QWBItem *QWBScene::addImageItem(const QString &fileId, const QString &path, const QImage &image,
                                const QRectF &rect)
{
    QImage picture = image;
    if (picture.isNull() && !path.isEmpty()) {
        // Bounded by the picture's header: a small file may claim a huge one.
        QString why;
        picture = MlImageReader::read(path, maxImagePixels(), &why);
        if (picture.isNull())
            wexa_debug(VoTag::WBScene, "read image: %s: %s", qUtf8Printable(path), qUtf8Printable(why));
    }
    if (qint64(picture.width()) * picture.height() > maxImagePixels())
        picture = picture.scaled(MlImageReader::reducedSize(picture.size(), maxImagePixels()),
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QPixmap pixmap = QPixmap::fromImage(picture);
    // An item without a picture would stay an empty box for everyone.
    if (pixmap.isNull()) {
        wexa_warning(VoTag::WBScene, "load image error: %s", qUtf8Printable(path));
        return nullptr;
    }
    QWBItem *item = createItem(10, 0, 0);
    auto *imageItem = dynamic_cast<QWBImageItem *>(item);
    if (!imageItem) {
        wexa_warning(VoTag::WBScene, "create image item failed: %s", qUtf8Printable(path));
        if (item)
            delete item->graphicsItem();
        return nullptr;
    }
    imageItem->setLocalPicture(fileId, pixmap);

    QRectF area = rect;
    if (area.width() < 100 || area.height() < 100)
        area = sceneRect();
    double width = pixmap.width();
    double height = pixmap.height();
    if (area.width() > 0 && area.height() > 0) {
        const double s = qMax(width / area.width(), height / area.height());
        if (s > 1) {
            width = int(width / s);
            height = int(height / s);
        }
    }
    const int x = int(area.x() + (area.width() - width) * 0.5);
    const int y = int(area.y() + (area.height() - height) * 0.5);
    imageItem->setShapeRect(QRectF(x, y, width, height));

    // The item (and an undo that brings it back) asks the loader for the
    // picture by its download address: the cache answers at once.
    WEXABridge *bridge = m_board ? m_board->sceneBridge() : nullptr;
    Networking *networking = bridge ? bridge->networking() : nullptr;
    ImageLoader *loader = bridge ? bridge->imageLoader() : nullptr;
    if (networking && loader && QWBRecord::isFileId(fileId)) {
        const QString url = networking->makeDownloadUrl(fileId);
        if (WEXAImage *cached = loader->queryImageForUrl(url)) {
            cached->release();
        } else {
            auto *cachedImage = new WEXAImage(bridge, pixmap, url);
            loader->addImageToCache(url, cachedImage);
            cachedImage->release();
        }
    }
    return item;
}
