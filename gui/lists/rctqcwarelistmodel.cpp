/*
 * Keeps the rows of a courseware list for a Qt view and answers its requests for data, flags and
 * drag contents. An entry sits in courseWareList for display order and in courseWareMap for lookup
 * by md5, and each place holds its own reference: adopt takes them, and removing or clearing gives
 * them back. Model indexes carry the entry's address, so changes to the rows are announced with
 * begin and end calls around them. Drag data names its model by a token, which canDropMimeData
 * compares with its own. When the manager reports a loaded document, rows showing it are announced
 * as changed so that views paint them again.
 */
#include "lists/rctqcwarelistmodel.h"
#include "lists/rctqcwarelistdata.h"
#include "core/kit/voguikit.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QAtomicInteger>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>

namespace {

// The random part of every drag token of this process; the low 20 bits
// number the models.
qint64 processDragToken()
{
    // Drawn once, on first use, then the same until the process ends. Clearing the low 20 bits
    // leaves the room that nextDragToken fills with a serial.
    static const qint64 token = qint64(QRandomGenerator::system()->generate64() & ~quint64(0xfffff));
    return token;
}

qint64 nextDragToken()
{
    // The first model gets serial 1, the second 2. The mask keeps the serial out of the random
    // bits, so it wraps to 0 at model 1048576.
    static QAtomicInteger<quint32> serial;
    return processDragToken() | qint64((serial.fetchAndAddRelaxed(1) + 1) & 0xfffff);
}

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

RCTQCWareListModel::RCTQCWareListModel(QCWareManager *cwareManager, QObject *parent)
    : QAbstractItemModel(parent),
      WEXAObject("RCTQCWareListModel"),
      cwareManager(cwareManager),
      m_dragToken(nextDragToken())
{
    // A null manager is accepted; the model then simply gets no load reports.
    if (cwareManager)
        connect(cwareManager, &QCWareManager::loadFinish, this, &RCTQCWareListModel::courseWareLoadFinish);
}

RCTQCWareListModel::~RCTQCWareListModel()
{
    // True leaves out the reset signals, as views must not query a model that is being destroyed.
    // The references are still given back.
    clearCourseWares(true);
}

QString RCTQCWareListModel::mimeType()
{
    return QStringLiteral("application/x-qcoursewarelist");
}

QModelIndex RCTQCWareListModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex refuses a row or column out of range, and a valid parent too, since rowCount is 0
    // there. The unchecked at(row) below relies on it.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column, courseWareList.at(row));
}

QModelIndex RCTQCWareListModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int RCTQCWareListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : courseWareList.size();
}

int RCTQCWareListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant RCTQCWareListModel::data(const QModelIndex &index, int role) const
{
    const RCTQCWareListData *entry = courseWare(index);
    if (!entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
    case Qt::UserRole + 2:
        return entry->title;
    case Qt::UserRole:
        return entry->md5;
    case Qt::UserRole + 1:
        return entry->type;
    default:
        return QVariant();
    }
}

QStringList RCTQCWareListModel::mimeTypes() const
{
    // With no types listed, Qt's own dropMimeData refuses the data and inserts nothing. Whether a
    // drop is acceptable is decided in canDropMimeData, which doesn't consult this list.
    return QStringList();
}

QMimeData *RCTQCWareListModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList md5s;
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes) {
        const RCTQCWareListData *entry = courseWare(index);
        // An entry without an md5 can't be named in the drag data, so it is left out, just as
        // flags doesn't let it be dragged.
        if (!entry || entry->md5.isEmpty())
            continue;
        md5s.append(entry->md5);
        if (!entry->srcPath.isEmpty())
            urls.append(QUrl::fromLocalFile(entry->srcPath));
    }
    // Null makes the view's startDrag return without starting a drag.
    if (md5s.isEmpty())
        return nullptr;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The token goes first so that readDragData can stop after it when the md5s aren't wanted.
    stream << m_dragToken << md5s;
    auto *data = new QMimeData;
    data->setData(mimeType(), bytes);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

// Reads what mimeData wrote, in the same order. With a null md5s only the token is read and
// checked. On false the outputs may already be partly filled, so callers must test the result
// before using them.
bool RCTQCWareListModel::readDragData(const QByteArray &bytes, qint64 *token, QStringList *md5s)
{
    // Another process may hand over any bytes under this type. QDataStream
    // reserves the count a list declares before it reads one text, so the
    // list is read here: a count beyond what the bytes left can hold (each
    // text takes 4 at least, its size) is refused before anything is made
    // for it. A text's own size is read in steps of the bytes there.
    QDataStream stream(bytes);
    stream >> *token;
    if (!md5s)
        return stream.status() == QDataStream::Ok;
    quint32 count = 0;
    stream >> count;
    // With 12 bytes left a count of 3 passes and 4 is refused. The status is tested first because
    // a failed read leaves no usable count.
    if (stream.status() != QDataStream::Ok || count > quint64(stream.device()->bytesAvailable()) / 4)
        return false;
    md5s->clear();
    md5s->reserve(int(count));
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString md5;
        stream >> md5;
        md5s->append(md5);
    }
    return stream.status() == QDataStream::Ok;
}

bool RCTQCWareListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                         const QModelIndex &) const
{
    if (!data)
        return false;
    // Data with this model's token is accepted at once. Data from another list falls through to
    // the file test, since mimeData also adds the source paths as URLs.
    if (data->hasFormat(mimeType())) {
        qint64 token = 0;
        if (readDragData(data->data(mimeType()), &token, nullptr) && token == m_dragToken)
            return true;
    }
    if (data->hasFormat(QStringLiteral("text/uri-list")))
        return !ZUDDropUrlToFileName(data->urls(), cwareDropFilter).isEmpty();
    return false;
}

Qt::DropActions RCTQCWareListModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions RCTQCWareListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

Qt::ItemFlags RCTQCWareListModel::flags(const QModelIndex &index) const
{
    // The root takes drops and nothing else (Qt's rule for a list's root).
    const RCTQCWareListData *entry = courseWare(index);
    if (!entry)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsSelectable;
    if (!entry->md5.isEmpty())
        result |= Qt::ItemIsDragEnabled;
    return result;
}

void RCTQCWareListModel::sort(int, Qt::SortOrder)
{
    // The scripts order the rows (sortCourseWares); a view's sort request
    // keeps them and only re-points the persistent indexes.
    emit layoutAboutToBeChanged();
    // The persistent indexes are looked up again by entry rather than by row number, so each one
    // ends on the row that holds its entry.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(this->index(courseWare(index), 0));
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

QModelIndex RCTQCWareListModel::index(RCTQCWareListData *entry, int column) const
{
    // The search compares addresses only and never reads the entry, so a pointer that has left the
    // rows just yields an invalid index.
    const int row = entry ? courseWareList.indexOf(entry) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, column, entry);
}

QModelIndex RCTQCWareListModel::index(const QString &md5, int column) const
{
    // The rows are scanned because the map knows no row numbers. With a repeated md5 the first row
    // wins.
    for (int row = 0; row < courseWareList.size(); ++row) {
        if (courseWareList.at(row)->md5 == md5)
            return createIndex(row, column, courseWareList.at(row));
    }
    return QModelIndex();
}

void RCTQCWareListModel::setDocFmts(const QStringList &list)
{
    // The list keeps the caller's order for the getter, the set serves the quick isDocFmt test;
    // both must be replaced together. The other three format setters work the same way.
    docFmts = list;
    docFmtSet = toSet(list);
}

void RCTQCWareListModel::setImgFmts(const QStringList &list)
{
    imgFmts = list;
    imgFmtSet = toSet(list);
}

void RCTQCWareListModel::setAudioFmts(const QStringList &list)
{
    audioFmts = list;
    audioFmtSet = toSet(list);
}

void RCTQCWareListModel::setVideoFmts(const QStringList &list)
{
    videoFmts = list;
    videoFmtSet = toSet(list);
}

// One new row's references and links; the caller inserts it into the rows.
void RCTQCWareListModel::adopt(RCTQCWareListData *entry)
{
    entry->model = this;
    entry->cwareManager = cwareManager.data();
    // This reference belongs to the row. A new md5 gets a second one for the map; a repeated md5
    // gets a row only, and the map keeps the entry it had.
    entry->addRef();
    if (!courseWareMap.contains(entry->md5)) {
        entry->addRef();
        courseWareMap.insert(entry->md5, entry);
    } else {
        wexa_warning(VoTag::CWareList, "course ware already exists: %s", qPrintable(entry->md5));
    }
}

void RCTQCWareListModel::insertCourseWares(int row, const QList<RCTQCWareListData *> &entries)
{
    QList<RCTQCWareListData *> valid;
    // Null entries are dropped beforehand because beginInsertRows must announce exactly the number
    // of rows that follow.
    for (RCTQCWareListData *entry : entries) {
        if (entry)
            valid.append(entry);
    }
    if (valid.isEmpty())
        return;
    // A negative row means the front and one past the end means the end: with 5 rows, row 9 and
    // two entries, position is 5 and rows 5 to 6 are announced.
    int position = row < 0 ? 0 : std::min(row, int(courseWareList.size()));
    beginInsertRows(QModelIndex(), position, position + valid.size() - 1);
    for (RCTQCWareListData *entry : qAsConst(valid)) {
        adopt(entry);
        courseWareList.insert(position++, entry);
    }
    endInsertRows();
}

void RCTQCWareListModel::addCourseWare(RCTQCWareListData *entry)
{
    if (!entry)
        return;
    const int count = courseWareList.size();
    beginInsertRows(QModelIndex(), count, count);
    adopt(entry);
    courseWareList.append(entry);
    endInsertRows();
}

void RCTQCWareListModel::updateCourseWare(const QString &md5, const QString &type, const QString &title,
                                          const QString &srcPath, const QString &docPath, int page, int step,
                                          int state, int flags, int progress)
{
    RCTQCWareListData *entry = courseWareMap.value(md5);
    if (!entry) {
        wexa_warning(VoTag::CWareList, "invalid fileid: %s", qPrintable(md5));
        return;
    }
    entry->update(type, title, srcPath, docPath, page, step, state, flags, progress);
    rowChanged(entry);
}

void RCTQCWareListModel::removeCourseWare(const QString &md5)
{
    int row = -1;
    for (int i = 0; i < courseWareList.size(); ++i) {
        if (courseWareList.at(i)->md5 == md5) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    RCTQCWareListData *entry = courseWareList.takeAt(row);
    // The link to the model is cut before the release, which may be the entry's last. The map's
    // reference is given back separately below.
    entry->model = nullptr;
    entry->release();
    if (RCTQCWareListData *indexed = courseWareMap.take(md5))
        indexed->release();
    endRemoveRows();
}

void RCTQCWareListModel::clearCourseWares(bool destroying)
{
    if (!destroying)
        beginResetModel();
    // Copies are taken and both containers emptied first, so that code run by a release finds no
    // entry left in the model.
    const QList<RCTQCWareListData *> rows = courseWareList;
    const QList<RCTQCWareListData *> indexed = courseWareMap.values();
    courseWareList.clear();
    courseWareMap.clear();
    // Entries still held elsewhere (a script converter's reference) must not
    // reach back into a model that let them go.
    for (RCTQCWareListData *entry : rows)
        entry->model = nullptr;
    for (RCTQCWareListData *entry : indexed)
        entry->model = nullptr;
    // Releases start only after all links are cut: an entry in both lists is visited twice, and
    // its map reference keeps it alive until the last loop.
    for (RCTQCWareListData *entry : rows)
        entry->release();
    for (RCTQCWareListData *entry : indexed)
        entry->release();
    if (!destroying)
        endResetModel();
}

void RCTQCWareListModel::sortCourseWares(const QStringList &md5s)
{
    // A reset makes views drop their selection and persistent indexes, so a caller that wants the
    // selection kept must restore it.
    beginResetModel();
    const QList<RCTQCWareListData *> old = courseWareList;
    courseWareList.clear();
    // An md5 the map doesn't know is passed over: rows A, B sorted with B, X, A become B, A. New
    // row references are taken before the old ones are released.
    for (const QString &md5 : md5s) {
        if (RCTQCWareListData *entry = courseWareMap.value(md5)) {
            entry->addRef();
            courseWareList.append(entry);
        }
    }
    for (RCTQCWareListData *entry : old)
        entry->release();
    endResetModel();
}

RCTQCWareListData *RCTQCWareListModel::courseWareAtRow(int row) const
{
    return row >= 0 && row < courseWareList.size() ? courseWareList.at(row) : nullptr;
}

RCTQCWareListData *RCTQCWareListModel::courseWare(const QModelIndex &index) const
{
    // The model test guards the cast below: the internal pointer of another model's index need not
    // be an entry.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<RCTQCWareListData *>(index.internalPointer());
}

// Must be followed by endChangeLayout. Neither call adjusts persistent indexes, so the rows must
// keep their order in between.
void RCTQCWareListModel::beginChangeLayout()
{
    emit layoutAboutToBeChanged();
}

void RCTQCWareListModel::endChangeLayout()
{
    emit layoutChanged();
}

void RCTQCWareListModel::setAnnotations(const QString &md5, int page, const QVariant &items)
{
    RCTQCWareListData *entry = courseWareMap.value(md5);
    // Annotations for a page other than the one the entry is on are dropped.
    if (entry && entry->page == page)
        entry->setAnnotations(items);
}

void RCTQCWareListModel::updateAnnotations(const QString &md5, int page, const QVariant &message)
{
    RCTQCWareListData *entry = courseWareMap.value(md5);
    if (entry && entry->page == page)
        entry->updateAnnotations(message);
}

void RCTQCWareListModel::rowChanged(RCTQCWareListData *entry)
{
    const QModelIndex index = this->index(entry, 0);
    // The empty role list tells views that all roles may have changed.
    if (index.isValid())
        emit dataChanged(index, index, QVector<int>());
}

void RCTQCWareListModel::courseWareLoadFinish(const QString &path, const QString &errorString)
{
    const bool loaded = errorString.isEmpty();
    if (!loaded)
        wexa_warning(VoTag::CWareList, "course ware load error: %s: %s", qPrintable(path), qPrintable(errorString));
    // Every row that waits for this document takes the report and, on
    // success, is repainted to query it (each one's waiting mark holds the
    // courseware for it). Without such a row the first one showing the
    // document is repainted: rows that gave their document back while far
    // out of view share paths with the others.
    RCTQCWareListData *showing = nullptr;
    bool waited = false;
    // Walking a copy keeps the loop valid should a call made from it change courseWareList.
    const QList<RCTQCWareListData *> rows = courseWareList;
    for (RCTQCWareListData *entry : rows) {
        if (entry->docPath != path)
            continue;
        if (entry->isLoadPending()) {
            waited = true;
            entry->courseWareReported(loaded);
            if (loaded)
                rowChanged(entry);
        } else if (!showing) {
            showing = entry;
        }
    }
    // After a failed load no row is repainted from here; the waiting ones have only been told of
    // it.
    if (loaded && !waited && showing)
        rowChanged(showing);
}
