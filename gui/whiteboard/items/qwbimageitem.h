#ifndef QWBIMAGEITEM_H
#define QWBIMAGEITEM_H

#include "whiteboard/items/qgraphicspixmapitemex.h"
#include "whiteboard/items/qwbrectbase.h"

#include <QtCore/QPointer>

class ImageLoader;
class ImageLoaderHandler;
class QGraphicsSceneMouseEvent;

// Kind 10: a picture on the board, known to peers only by its file id (the
// MD5 of the uploaded bytes). Every board that shows the item downloads the
// picture itself through the runtime's image loader; until it is there the
// item shows a black box with the loading percentage, and after a failure a
// box that retries on a click. Keeps the picture's proportions when resized
// (four corner marks), turns in quarter steps (record key "ro") and is never
// erased. A peer's "ro" off the quarter turns is kept as it came and sent
// back so; only the nearest quarter turn is drawn. Outside a board, its host's "update" is invoked when the picture
// arrives. GUI thread only; the loader's signals arrive on it.
class QWBImageItem : public QGraphicsPixmapItemEx, public QWBRectBase
{
    Q_OBJECT
public:
    enum LoadState { Loaded = 0, Loading = 1, Failed = 2 };

    explicit QWBImageItem(WEXABridge *bridge);
    ~QWBImageItem() override;
    static QWBItem *createItem(WEXABridge *bridge);

    QPainterPath createShapePath() override;
    bool hitShapePath(const QPointF &pt) override;
    bool disableErase() const override;
    QVariantMap itemProps(int flags) const override;
    bool changeProps(const QVariantMap &props) override;
    double resizeRatio() const override;
    void setShapeRect(const QRectF &rect) override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Starts (again) the download of the file id.
    void retryDownload();
    void setLoadState(int state);
    void setError(const QString &text);
    // A picture that is already here (the board's own upload): shown at
    // once, no download.
    void setLocalPicture(const QString &fileId, const QPixmap &pixmap);

    int loadState() const { return m_loadState; }
    QString fileId() const { return m_fileId; }
    QString errorText() const { return m_errorText; }
    // The quarter turn drawn (0, 90, 180 or 270).
    int rotation() const { return m_rotation; }
    // The record's "ro", as the author wrote it.
    double rotationValue() const { return m_rotationValue; }
    QPixmap sourcePixmap() const { return m_sourcePixmap; }
    // The text the loading and failed boxes show (empty when loaded).
    QString stateText() const;

public Q_SLOTS:
    void imageLoaderProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void updateShownPixmap();
    void drawText(QPainter *painter, const QString &text);
    void cancelDownload();

    ImageLoaderHandler *m_loadHandler = nullptr;   // one reference held
    // The loader that runs the current download; the runtime may go first.
    QPointer<ImageLoader> m_loader;
    QString m_fileId;
    QString m_errorText;
    QPixmap m_sourcePixmap;
    int m_loadState = Loaded;
    int m_rotation = 0;
    double m_rotationValue = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesTotal = 0;
};

#endif // QWBIMAGEITEM_H
