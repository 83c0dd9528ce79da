#ifndef QCOURSEWARE_H
#define QCOURSEWARE_H

#include <wexaobject.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

class MlDocument;
class MlPagedRenderCache;
class QCWareManager;

// One step of a courseware: what the board shows as one page, the document
// pages firstPage to lastPage (0-based, both included).
class QCoursePage
{
public:
    QCoursePage(int firstPage = 0, int lastPage = 0) : firstPage(firstPage), lastPage(lastPage) {}

    int firstPage;
    int lastPage;
};

// One courseware file: a picture or a PDF document with its step table.
// Created and loaded by QCWareManager on its worker thread; once cached it
// belongs to the GUI thread, where its consumers read it. Reference-counted:
// nobody deletes it, every holder drops its reference with release().
class QCourseWare : public QObject, public WEXASharedObject
{
    Q_OBJECT
public:
    explicit QCourseWare(QCWareManager *manager);
    ~QCourseWare() override;

    // Loads the file once (worker thread); true on success.
    bool load(const QString &path);
    // The picture downscaling rule: at most 1300 x 1300 pixels' worth.
    static QImage toNormalSizeImage(const QImage &image);

    int pageCount() const;
    // Takes a document page and answers the step that holds it (or the next
    // step when the page lies between two), -1 when there is none.
    int stepToPage(int page) const;
    // Takes a step and answers its first document page, -1 when out of range.
    int pageToStep(int step) const;
    QSize pageSize(int page) const;
    bool isPageVertical(int page) const;
    // The picture of a picture courseware (GUI thread: makes a QPixmap).
    QPixmap pixmap();
    // A new render cache over the document, owned by the caller and living on
    // the manager's worker thread; null for a picture or without a manager.
    MlPagedRenderCache *createRenderCache(bool perStep);
    // Ends a consumer's render cache before the consumer lets the courseware
    // go: no renderFinished reaches consumer afterwards, its work is stopped
    // and waited for (at most 3 s, else a warning under logTag), then it is
    // cleared and deleted on its thread.
    static void dropRenderCache(MlPagedRenderCache *cache, QObject *consumer, const char *logTag);

    QString filePath() const { return m_filePath; }
    MlDocument *document() const { return m_document; }
    QList<QCoursePage> coursePages() const { return m_pages; }
    QString errorString() const { return m_errorString; }
    // Null once the manager has ended.
    QCWareManager *manager() const { return m_manager; }

private:
    friend class QCWareManager;
    bool loadPdf(const QString &path);

    QCWareManager *m_manager;
    MlDocument *m_document = nullptr;
    QList<QCoursePage> m_pages;
    QString m_filePath;
    QString m_errorString;
    QImage m_image;
    QPixmap m_pixmap;
};

#endif // QCOURSEWARE_H
