#ifndef RCTQWBPAGELISTMODEL_H
#define RCTQWBPAGELISTMODEL_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QAbstractItemModel>

class QCWareManager;

// The rows of a whiteboard page list: one per step of the courseware shown,
// without data (the painter reads the view's render cache by row).
// GUI thread; a child of its view.
class RCTQWBPageListModel : public QAbstractItemModel, public WEXAObject
{
    Q_OBJECT
public:
    RCTQWBPageListModel(QCWareManager *manager, QObject *parent = nullptr);
    ~RCTQWBPageListModel() override;

    void setPageCount(int count);
    int pageCount() const { return m_pageCount; }
    // Repaints row.
    void rowChanged(int row);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QCWareManager *m_cwareManager;
    int m_pageCount = 0;
};

#endif // RCTQWBPAGELISTMODEL_H
