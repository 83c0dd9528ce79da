/*
 * Serves the pages as a flat list of rows. The model holds only a count, replaced as a whole by
 * setPageCount, and rowChanged announces that one row needs painting again.
 */
#include "lists/rctqwbpagelistmodel.h"

RCTQWBPageListModel::RCTQWBPageListModel(QCWareManager *manager, QObject *parent)
    : QAbstractItemModel(parent),
      WEXAObject("RCTQWBPageListModel"),
      m_cwareManager(manager)
{
}

RCTQWBPageListModel::~RCTQWBPageListModel() = default;

void RCTQWBPageListModel::setPageCount(int count)
{
    // The reset makes attached views drop their selection and current row, even when the count
    // stays the same.
    beginResetModel();
    m_pageCount = qMax(count, 0);
    endResetModel();
}

void RCTQWBPageListModel::rowChanged(int row)
{
    // index gives an invalid index for a row outside the count, so a late call for a page that is
    // gone does nothing.
    const QModelIndex changed = index(row, 0);
    if (changed.isValid())
        Q_EMIT dataChanged(changed, changed);
}

QModelIndex RCTQWBPageListModel::index(int row, int column, const QModelIndex &parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex RCTQWBPageListModel::parent(const QModelIndex &) const { return QModelIndex(); }

int RCTQWBPageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_pageCount;
}

int RCTQWBPageListModel::columnCount(const QModelIndex &) const { return 1; }

QVariant RCTQWBPageListModel::data(const QModelIndex &, int) const { return QVariant(); }

Qt::ItemFlags RCTQWBPageListModel::flags(const QModelIndex &index) const
{
    // The root has no flags (Qt's rule for a list's root).
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
