#ifndef MLPAGEDRENDERCACHE_H
#define MLPAGEDRENDERCACHE_H

#include "mlobject.h"

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QVector>
#include <QtGui/QPixmap>

class MlDocument;
class MlPagedRenderCachePrivate;

// Renders the pages of one document in the background and keeps them within
// a byte budget. The object lives on a worker thread (its owner moves it
// there) and renders there one page per event, so a stop() or a new request
// takes effect between pages, and stop() also ends the page being rendered.
// The setters, pixmap(), stop(), wait() and clear() are called from the GUI
// thread; a mutex guards the shared state, the worker never waits for the
// GUI thread, and pictures become QPixmaps only in pixmap(), on the GUI
// thread. The cache holds its own reference of the document.
//
// Indices are document pages, or, after setPageMapper(), positions in the
// mapper (each naming a document page). A range asks for the pages first to
// last (both included, clamped to the document); current renders first, then
// the rest of the range, then up to maxPreloadPages pages after it.
class MLDOC_EXPORT MlPagedRenderCache : public QObject, public MlObject
{
    Q_OBJECT
public:
    explicit MlPagedRenderCache(MlDocument *document, QObject *parent = nullptr);
    ~MlPagedRenderCache() override;

    MlDocument *document() const;
    // Index n stands for the document page firstPages[n] from now on.
    void setPageMapper(const QVector<int> &firstPages);
    // Bytes of rendered pages kept at most; the current page is kept even
    // when it alone is larger.
    void setMaxSize(int bytes);
    int maxSize() const;
    void setMaxPreloadPages(int pages);
    // Pages render at that scale (1.0: one pixel per point) and rotation.
    void setScaleRotation(double scale, int rotation);
    void setPageRange(int first, int last, int current);
    // Number of indices: the mapper's size, else the document's page count.
    int pageCount() const;

    // The rendered page, null until it has been rendered. A page rendered at
    // an earlier scale stays available until its new rendering replaces it.
    // GUI thread.
    QPixmap pixmap(int index);
    // Whether the page is rendered at the current scale and rotation.
    bool isRendered(int index) const;
    qint64 cachedBytes() const;
    int cachedPages() const;

    // Drops the pending work and ends the page being rendered. A later
    // setPageRange() starts again.
    void stop();
    // Waits until no page is being rendered; msecs < 0: no time limit. True
    // when the renderer is idle. Bounded by how fast a render ends after
    // stop(), never by other work on the worker thread.
    bool wait(int msecs = -1);
    // Drops every rendered page.
    void clear();

Q_SIGNALS:
    // A page was rendered (emitted on the worker thread).
    void renderFinished(int index);

private:
    friend class MlPagedRenderCachePrivate;
    void renderNext();
    QScopedPointer<MlPagedRenderCachePrivate> d;
};

#endif // MLPAGEDRENDERCACHE_H
