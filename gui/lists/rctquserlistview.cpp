/*
 * Shows the users from one of two models: userModel holds everyone, searchModel the matches of a
 * running search, and currentModel names the one in sight. Adding and updating go to userModel and
 * start a timer that sorts it once for many changes. A search text creates searchModel and the
 * search thread on demand, results arrive by signal and replace the rows, and an empty text takes
 * both down again. Picture loads share one handler, and loadingUrls keeps a URL from being
 * requested twice at a time. A press and release on the same raised-hand mark emits onHandup.
 */
#include "lists/rctquserlistview.h"
#include "lists/listtags.h"
#include "lists/rctqfinduserthread.h"
#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistmodel.h"
#include "lists/rctquserlistviewdelegate.h"

#include <wexabridge.h>
#include <wexahttp.h>
#include <wexaimage.h>
#include <wexalog.h>

#include <QtCore/QTimerEvent>
#include <QtGui/QMouseEvent>

namespace {
// Changes made within this time after the first one share a single sort.
constexpr int SortDelayMs = 1000;
// Loads under way above which painting asks no more.
constexpr int MaxLoadingImages = 100;
// Width of the strip at the right end of a row in which the hand mark is centred.
constexpr int SlotWidth = 32;
// Shows model in view. setModel makes a selection model for each model and
// leaves the last one connected to its model: it goes here.
void showModel(QAbstractItemView *view, QAbstractItemModel *model)
{
    QItemSelectionModel *old = view->selectionModel();
    view->setModel(model);
    // If the view keeps its selection model, as when model is already shown, it is still in use
    // and must not be deleted.
    if (old != view->selectionModel())
        delete old;
}

} // namespace

RCTQUserListView::RCTQUserListView(WEXABridge *bridge, QWidget *parent)
    : QListView(parent),
      WEXAView("RCTQUserListView", this, 0x100),
      bridge(bridge)
{
    userModel = new RCTQUserListModel(this);
    setModel(userModel);
    currentModel = userModel;
    // Both base classes have something called viewport, so the names are qualified.
    WEXAView::viewport = QListView::viewport();
    delegate = new RCTQUserListViewDelegate(this, bridge);
    setItemDelegate(delegate);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Every row is 100 x 32: the list lays out thousands of users at once.
    setUniformItemSizes(true);
    imageHandler = new ImageLoaderHandler(false);
    connect(imageHandler, &ImageLoaderHandler::imageLoaderCompletion, this,
            &RCTQUserListView::imageLoaderCompletion);
}

RCTQUserListView::~RCTQUserListView()
{
    // The thread goes first: its destructor waits for the search to end and gives back the records
    // it still references.
    delete findThread;
    findThread = nullptr;
    setPressedUser(nullptr);
    // Disconnected before the cancelling, so that no completion reaches a view that is being
    // destroyed. The handler has no parent and is given up by the release below.
    disconnect(imageHandler, nullptr, this, nullptr);
    if (ImageLoader *loader = bridge ? bridge->imageLoader() : nullptr)
        loader->cancelRequest(imageHandler);
    imageHandler->release();
}

void RCTQUserListView::sortLater()
{
    // A running timer is not restarted, so a steady stream of changes cannot put the sort off.
    // Changes at 0 and 900 ms are both covered by the sort at about 1000 ms.
    if (!sortTimerId)
        sortTimerId = startTimer(SortDelayMs, Qt::CoarseTimer);
}

void RCTQUserListView::addUsers(const QList<RCTQUserListData *> &users)
{
    // The new rows stand at the end of the list until the timer sorts them.
    userModel->addUsers(users);
    sortLater();
}

void RCTQUserListView::addUser(RCTQUserListData *user)
{
    userModel->addUser(user);
    sortLater();
}

void RCTQUserListView::updateUser(int uid, const QString &name, const QString &icon, const QStringList &roles,
                                  const QString &roleName, const QString &roleIcon, int level, int flags,
                                  int flower, int handup)
{
    userModel->updateUser(uid, name, icon, roles, roleName, roleIcon, level, flags, flower, handup);
    sortLater();
}

RCTQUserListData *RCTQUserListView::findUser(int uid) const { return userModel->findUser(uid); }

void RCTQUserListView::removeUser(int uid)
{
    // Forgets the press, so that a later mouse release does not report a user who has left.
    if (pressedUser && pressedUser->uid == uid)
        setPressedUser(nullptr);
    userModel->removeUser(uid);
}

void RCTQUserListView::clearUsers()
{
    setPressedUser(nullptr);
    userModel->clearUsers(false);
}

void RCTQUserListView::locateUser(RCTQUserListData *user)
{
    // Looks in the model in sight: during a search, a user who is not among the matches is not
    // found and the call does nothing.
    const QModelIndex found = currentModel->index(user, 0);
    if (!found.isValid())
        return;
    setCurrentIndex(found);
    scrollTo(found, QAbstractItemView::EnsureVisible);
}

RCTQUserListData *RCTQUserListView::currentUser() const { return RCTQUserListModel::user(currentIndex()); }

QList<RCTQUserListData *> RCTQUserListView::users() const { return userModel->users(); }

int RCTQUserListView::userCount() const { return userModel->rowCount(); }

QModelIndex RCTQUserListView::index(const RCTQUserListData *record, int column) const
{
    return userModel->index(record, column);
}

QModelIndex RCTQUserListView::index(int uid, int column) const { return userModel->index(uid, column); }

RCTQUserListData *RCTQUserListView::user(const QModelIndex &index) const { return RCTQUserListModel::user(index); }

void RCTQUserListView::findUser(const QString &text)
{
    if (!text.isEmpty()) {
        // The first text switches to an empty model, so the list is blank until results come.
        // Later texts leave the previous matches in sight until they are replaced.
        if (!searchModel) {
            searchModel = new RCTQUserListModel(this);
            showModel(this, searchModel);
            currentModel = searchModel;
        }
        if (!findThread) {
            findThread = new RCTQFindUserThread(this);
            // The signal is emitted on the search thread while this view lives on the GUI thread,
            // so Qt queues it and userFound runs on the GUI thread.
            connect(findThread, &RCTQFindUserThread::usersFound, this, &RCTQUserListView::userFound);
            findThread->start(QThread::InheritPriority);
        }
        // The search covers the complete list, not the previous matches, so a shorter text can
        // bring users back.
        findThread->find(userModel->users(), text);
        return;
    }
    // With no search under way nothing is switched, and the selection and scroll position stay.
    if (!findThread && !searchModel)
        return;
    delete findThread;
    findThread = nullptr;
    // userModel is shown before searchModel is deleted, so the view is not left with a deleted
    // model.
    showModel(this, userModel);
    currentModel = userModel;
    delete searchModel;
    searchModel = nullptr;
}

void RCTQUserListView::userFound(const QString &)
{
    // A notice already queued can still arrive after an empty text has ended the search.
    if (!findThread || !searchModel)
        return;
    bool published = false;
    const QList<RCTQUserListData *> found = findThread->takeFoundUsers(&published);
    // A second notice of one publication brings nothing new: the results in
    // sight stay.
    if (published) {
        // A publication without matches gets here too and empties the list, which is how "no
        // match" is shown.
        searchModel->clearUsers(false);
        searchModel->addUsers(found);
    }
    // takeFoundUsers gave one reference each and the model took its own, so these are given back
    // whether or not the results were used.
    for (RCTQUserListData *user : found)
        user->release();
}

bool RCTQUserListView::loadImageForUrl(const QString &url, bool force)
{
    // A URL holding a control character fails its load (see
    // WEXAHttpClient::urlFromText).
    return loadImageForRequest(WEXAURLRequest(WEXAHttpClient::urlFromText(url)), url, force);
}

bool RCTQUserListView::loadImageForRequest(const WEXAURLRequest &request, const QString &url, bool force)
{
    // True means that a load is under way, whether begun now or earlier.
    if (loadingUrls.contains(url))
        return true;
    const int loading = loadingUrls.size();
    // With 100 loads under way a further URL is refused with false, so the caller may ask again
    // later; force lets it through with the warning alone.
    if (loading >= MaxLoadingImages) {
        wexa_warning(VoTag::UListView, "too many load images: %d", loading);
        if (!force)
            return false;
    }
    ImageLoader *loader = bridge ? bridge->imageLoader() : nullptr;
    if (!loader)
        return false;
    // Noted before the load starts, so that a completion arriving during the call finds the URL to
    // remove. Noted afterwards, it would stay in the set and block later loads of that URL.
    loadingUrls.insert(url);
    loader->loadImageWithURLRequest(request, imageHandler);
    return true;
}

void RCTQUserListView::imageLoaderCompletion(int error, const QString &, const QString &url)
{
    // Removed after a failure too, so the URL can be requested again.
    loadingUrls.remove(url);
    if (error != 0)
        return;
    ImageLoader *loader = bridge ? bridge->imageLoader() : nullptr;
    for (RCTQUserListIcon *icon : qAsConst(delegate->icons)) {
        // Several entries may share a URL, so the loop goes on after a match; entries that already
        // have a picture keep it.
        if (icon->image || icon->url != url || !loader)
            continue;
        if (WEXAImage *image = loader->queryImageForUrl(url)) {
            icon->setImage(image);
            // The icon has taken its own reference, so the one from the query is given back.
            image->release();
        } else {
            wexa_warning(VoTag::UListView, "queryImageForUrl error: %s", url.toUtf8().constData());
        }
    }
    QListView::viewport()->update();
}

void RCTQUserListView::setIconList(const QVariant &value)
{
    const QVariantList list = value.toList();
    if (!iconList.isNull())
        wexa_warning(VoTag::UListView, "icon list repeat set: %d", int(list.size()));
    iconList = value;
    // The delegate's list is emptied before the entries are released, so it does not hold released
    // entries.
    const QList<RCTQUserListIcon *> old = delegate->icons;
    delegate->icons.clear();
    for (RCTQUserListIcon *icon : old)
        icon->release();
    for (const QVariant &item : list) {
        const QVariantMap entry = item.toMap();
        const WEXAImageSource source = WEXAImageSource::fromVariant(entry.value(QStringLiteral("icon")));
        const WEXAURLRequest request = source.request();
        // The entry keeps the URL text of the request, the same text passed to the load, because
        // imageLoaderCompletion finds entries by comparing it.
        const QString url = request.URL().toString();
        // The list owns the reference that the new entry starts with; the next setIconList or the
        // list's owner has to give it back.
        delegate->icons.append(new RCTQUserListIcon(entry.value(QStringLiteral("flags")).toInt(), url,
                                                    entry.value(QStringLiteral("tips")).toString()));
        // An entry without a picture takes no place in a row; nothing to load.
        if (!request.isEmpty())
            loadImageForRequest(request, url, true);
    }
    QListView::viewport()->update();
}

int RCTQUserListView::getIconSpace() const { return delegate->iconSpace; }

void RCTQUserListView::setIconSpace(int space) { delegate->iconSpace = space; }

QSize RCTQUserListView::getIconSize() const { return delegate->iconSize; }

void RCTQUserListView::setIconSize(const QSize &size) { delegate->iconSize = size; }

QSize RCTQUserListView::getFaceSize() const { return delegate->faceSize; }

void RCTQUserListView::setFaceSize(const QSize &size) { delegate->faceSize = size; }

// Returns the user whose raised-hand mark is under point, or null when there is no row, no raised
// hand or the point misses the mark. The record is borrowed.
RCTQUserListData *RCTQUserListView::handupAtPos(const QPoint &point) const
{
    const QModelIndex at = indexAt(point);
    RCTQUserListData *record = at.isValid() ? RCTQUserListModel::user(at) : nullptr;
    if (!record || record->handup == 0)
        return nullptr;
    const QRect rect = visualRect(at);
    const QSize size = delegate->handupPixmap.size();
    // QRect's right() is the last pixel inside. For a 100 x 32 row at the origin and a 16 x 16
    // picture, left is 99 - 32 + 8 = 75 and top is 8, so x from 75 to 91 and y from 8 to 24 hit
    // the mark.
    const QRect mark(rect.right() - SlotWidth + (SlotWidth - size.width()) / 2,
                     rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
    // Edges included, also for a mark without a picture.
    const bool inside = point.x() >= mark.left() && point.x() <= mark.left() + size.width()
                        && point.y() >= mark.top() && point.y() <= mark.top() + size.height();
    return inside ? record : nullptr;
}

RCTQUserListData *RCTQUserListView::updateCursorShape(const QPoint &point)
{
    RCTQUserListData *record = handupAtPos(point);
    setCursor(record ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return record;
}

void RCTQUserListView::setPressedUser(RCTQUserListData *user)
{
    // The new reference is taken before the old one is dropped, so pressing the same user again
    // cannot free the record. Holding it keeps the pointer valid for the comparison on release.
    if (user)
        user->addRef();
    if (pressedUser)
        pressedUser->release();
    pressedUser = user;
}

void RCTQUserListView::timerEvent(QTimerEvent *event)
{
    if (sortTimerId && event->timerId() == sortTimerId) {
        // Qt timers repeat, so this one is stopped after its first tick; the zeroed id lets
        // sortLater start the next.
        killTimer(sortTimerId);
        sortTimerId = 0;
        // Search results are not sorted here: they keep the order userModel had when the search
        // was posted.
        userModel->sort(0, Qt::AscendingOrder);
        return;
    }
    QListView::timerEvent(event);
}

void RCTQUserListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setPressedUser(updateCursorShape(event->pos()));
    QListView::mousePressEvent(event);
}

void RCTQUserListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a quick pair as a double click, so without this a fast
    // second click on the mark would go unnoticed.
    if (event->button() == Qt::LeftButton)
        setPressedUser(updateCursorShape(event->pos()));
    QListView::mouseDoubleClickEvent(event);
}

void RCTQUserListView::mouseMoveEvent(QMouseEvent *event)
{
    // While a mark is held down the cursor keeps its shape, even when the mouse leaves the mark.
    if (!pressedUser)
        updateCursorShape(event->pos());
    QListView::mouseMoveEvent(event);
}

void RCTQUserListView::mouseReleaseEvent(QMouseEvent *event)
{
    RCTQUserListData *record = updateCursorShape(event->pos());
    // Both ends of the click must be on the same user's mark; moving off before letting go cancels
    // it.
    const bool same = record && record == pressedUser;
    // The uid is copied while the record is still held, and the press is cleared before the
    // signal, so a handler may remove the user.
    const int uid = same ? record->uid : 0;
    setPressedUser(nullptr);
    if (same)
        Q_EMIT onHandup(uid);
    QListView::mouseReleaseEvent(event);
}

void RCTQUserListView::enterEvent(QEvent *event) { QListView::enterEvent(event); }

void RCTQUserListView::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    QListView::leaveEvent(event);
}
