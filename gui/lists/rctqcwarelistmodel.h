#ifndef RCTQCWARELISTMODEL_H
#define RCTQCWARELISTMODEL_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

class QCWareManager;
class RCTQCWareListData;

// The entries of one courseware list, in display order and by md5, with the
// format lists the painting classifies types by, the drop filter, and the
// list's drag data ("application/x-qcoursewarelist").
//
// Lives on the GUI thread, a child of its view. The courseware manager's
// loadFinish comes from its worker thread and arrives queued.
class RCTQCWareListModel : public QAbstractItemModel, public WEXAObject
{
    Q_OBJECT
public:
    RCTQCWareListModel(QCWareManager *cwareManager, QObject *parent);
    ~RCTQCWareListModel() override;

    static QString mimeType();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex index(RCTQCWareListData *entry, int column = 0) const;
    QModelIndex index(const QString &md5, int column = 0) const;

    QStringList docfmts() const { return docFmts; }
    void setDocFmts(const QStringList &list);
    QStringList imgfmts() const { return imgFmts; }
    void setImgFmts(const QStringList &list);
    QStringList audiofmts() const { return audioFmts; }
    void setAudioFmts(const QStringList &list);
    QStringList videofmts() const { return videoFmts; }
    void setVideoFmts(const QStringList &list);
    void setCWareDropFilter(const QStringList &list) { cwareDropFilter = list; }
    bool isDocFmt(const QString &type) const { return docFmtSet.contains(type); }
    bool isImgFmt(const QString &type) const { return imgFmtSet.contains(type); }
    bool isAudioFmt(const QString &type) const { return audioFmtSet.contains(type); }
    bool isVideoFmt(const QString &type) const { return videoFmtSet.contains(type); }

    void insertCourseWares(int row, const QList<RCTQCWareListData *> &entries);
    void addCourseWares(const QList<RCTQCWareListData *> &entries) { insertCourseWares(rowCount(), entries); }
    void addCourseWare(RCTQCWareListData *entry);
    void updateCourseWare(const QString &md5, const QString &type, const QString &title, const QString &srcPath,
                          const QString &docPath, int page, int step, int state, int flags, int progress);
    void removeCourseWare(const QString &md5);
    void clearCourseWares(bool destroying);
    void sortCourseWares(const QStringList &md5s);
    QList<RCTQCWareListData *> courseWares() const { return courseWareList; }
    RCTQCWareListData *courseWareAtRow(int row) const;
    RCTQCWareListData *courseWare(const QModelIndex &index) const;
    RCTQCWareListData *findCourseWare(const QString &md5) const { return courseWareMap.value(md5); }

    void beginChangeLayout();
    void endChangeLayout();

    void setAnnotations(const QString &md5, int page, const QVariant &items);
    void updateAnnotations(const QString &md5, int page, const QVariant &message);

    // Announces a change of the entry's row (nothing when it is no row).
    void rowChanged(RCTQCWareListData *entry);

    // What this model's drag data carries in place of an address: a token
    // made of a random per-process part and the model's serial number. It
    // names the model only inside this process.
    qint64 dragToken() const { return m_dragToken; }
    // The token and md5s of drag data, false when the data is not ours in form.
    static bool readDragData(const QByteArray &bytes, qint64 *token, QStringList *md5s);

private Q_SLOTS:
    void courseWareLoadFinish(const QString &path, const QString &errorString);

private:
    void adopt(RCTQCWareListData *entry);

    QPointer<QCWareManager> cwareManager;
    QStringList docFmts;
    QSet<QString> docFmtSet;
    QStringList imgFmts;
    QSet<QString> imgFmtSet;
    QStringList audioFmts;
    QSet<QString> audioFmtSet;
    QStringList videoFmts;
    QSet<QString> videoFmtSet;
    QStringList cwareDropFilter;
    QList<RCTQCWareListData *> courseWareList;
    QMap<QString, RCTQCWareListData *> courseWareMap;
    qint64 m_dragToken;
};

#endif // RCTQCWARELISTMODEL_H
