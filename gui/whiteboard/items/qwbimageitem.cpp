#include "whiteboard/items/qwbimageitem.h"
#include "whiteboard/wbtags.h"

#include <wexabridge.h>
#include <wexahttp.h>
#include <wexaimage.h>
#include <wexalog.h>
#include <wexanetworking.h>

#include <QtCore/QCoreApplication>
#include <cmath>

#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <QtWidgets/QGraphicsSceneMouseEvent>


static QString boardTr(const char *text)
{
    return QCoreApplication::translate("QWhiteBoard", text);
}

QWBImageItem::QWBImageItem(WEXABridge *bridge)
    : QGraphicsPixmapItemEx(nullptr), QWBRectBase(bridge, this, 10, 4, "QWBImageItem")
{
}

QWBImageItem::~QWBImageItem()
{
    if (m_loadHandler) {
        cancelDownload();
        disconnect(m_loadHandler, nullptr, this, nullptr);
        m_loadHandler->release();
        m_loadHandler = nullptr;
    }
}

QWBItem *QWBImageItem::createItem(WEXABridge *bridge)
{
    return new QWBImageItem(bridge);
}

QPainterPath QWBImageItem::createShapePath()
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

// Hits follow the box with its mark margin, not the picture's pixels.
bool QWBImageItem::hitShapePath(const QPointF &pt)
{
    return boundingRect().contains(pt);
}

bool QWBImageItem::disableErase() const
{
    return true;
}

QVariantMap QWBImageItem::itemProps(int flags) const
{
    QVariantMap map = QWBRectBase::itemProps(flags);
    // The author's angle, never the turn drawn: a move here must not
    // rewrite it on every board.
    if (flags & QWBRecord::Geometry)
        map.insert(QWBRecord::KeyRotation, m_rotationValue);
    if (flags & QWBRecord::Content)
        map.insert(QWBRecord::KeyFileId, m_fileId);
    return map;
}

bool QWBImageItem::changeProps(const QVariantMap &props)
{
    // The base refuses the whole map (ids, kind, values, a file id that is
    // not 32 lower-case hex digits) before anything changes.
    if (!QWBRectBase::changeProps(props))
        return false;
    auto it = props.constFind(QWBRecord::KeyRotation);
    if (it != props.constEnd()) {
        // Only quarter turns are drawn, as the board's own rotation makes
        // them: a peer's other angle is drawn as the nearest one in 0..270
        // and kept as it came for the record.
        m_rotationValue = QWBRecord::readReal(*it);
        const double turns = std::round(m_rotationValue / 90.0);
        const int rotation = (int(std::fmod(turns, 4.0)) + 4) % 4 * 90;
        if (rotation != m_rotation) {
            m_rotation = rotation;
            // Without a picture only the number is kept; it applies on arrival.
            if (!m_sourcePixmap.isNull()) {
                updateShownPixmap();
                setBlockPartUpdates();
            }
        }
    }
    it = props.constFind(QWBRecord::KeyFileId);
    if (it != props.constEnd()) {
        m_fileId = it->toString();
        m_sourcePixmap = QPixmap();
        setPixmap(QPixmap());
        setBlockPartUpdates();
        retryDownload();
    }
    return true;
}

double QWBImageItem::resizeRatio() const
{
    const QPixmap shown = pixmap();
    if (shown.width() > 0 && shown.height() > 0)
        return double(shown.width()) / shown.height();
    return -1.0;
}

void QWBImageItem::setShapeRect(const QRectF &rect)
{
    setRect(rect);
    setBlockPartUpdates();
    QWBRectBase::setShapeRect(rect);
}

QRectF QWBImageItem::boundingRect() const
{
    return boundingRectWithMarks(QGraphicsPixmapItemEx::boundingRect());
}

QString QWBImageItem::stateText() const
{
    switch (m_loadState) {
    case Loading: {
        const qint64 percent = m_bytesTotal > 0 ? m_bytesReceived * 100 / m_bytesTotal : 0;
        return boardTr("Loading %1%").arg(percent);
    }
    case Failed:
        return m_errorText + QLatin1Char('\n') + boardTr("Click to retry");
    default:
        return QString();
    }
}

void QWBImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                         QWidget *widget)
{
    switch (m_loadState) {
    case Loaded:
        paintWithSelection<QGraphicsPixmapItemEx>(this, painter, option, widget);
        return;
    case Loading:
    case Failed:
        drawText(painter, stateText());
        break;
    default:
        wexa_warning(VoTag::WBImage, "invalid load state: %d", m_loadState);
        break;
    }
    if (option->state & QStyle::State_Selected)
        qt_graphicsItem_highlightSelected(this, painter, option);
}

void QWBImageItem::drawText(QPainter *painter, const QString &text)
{
    const QRect box = rect().toRect();
    painter->fillRect(box, QColor(0, 0, 0, 255));
    QFont font;
    font.setPixelSize(28);
    painter->setFont(font);
    painter->setPen(QColor(255, 255, 255, 255));
    painter->drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
}

void QWBImageItem::cancelDownload()
{
    if (m_loadHandler && m_loadState == Loading && m_loader)
        m_loader->cancelRequest(m_loadHandler);
}

void QWBImageItem::retryDownload()
{
    // A download still running for an older id must not land on this one.
    cancelDownload();
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    setLoadState(Loading);

    // A file id becomes part of a download address: only an MD5 digest may,
    // never text that could reach another path or query. Only records that
    // name no picture get here: the record checks refuse any other text.
    if (!QWBRecord::isFileId(m_fileId)) {
        setError(boardTr("Load image failed"));
        return;
    }
    WEXABridge *bridge = this->bridge();
    Networking *networking = bridge ? bridge->networking() : nullptr;
    ImageLoader *loader = bridge ? bridge->imageLoader() : nullptr;
    if (!networking || !loader) {
        wexa_warning(VoTag::WBImage, "no networking to load image: %s", qUtf8Printable(m_fileId));
        setError(boardTr("Load image failed"));
        return;
    }
    if (!m_loadHandler) {
        m_loadHandler = new ImageLoaderHandler(true);
        connect(m_loadHandler, &ImageLoaderHandler::imageLoaderProgress, this,
                &QWBImageItem::imageLoaderProgress);
        connect(m_loadHandler, &ImageLoaderHandler::imageLoaderCompletion, this,
                &QWBImageItem::imageLoaderCompletion);
    }
    m_loader = loader;
    // A file server address holding a control character fails the load
    // (see WEXAHttpClient::urlFromText).
    loader->loadImageWithURLRequest(WEXAURLRequest(WEXAHttpClient::urlFromText(networking->makeDownloadUrl(m_fileId))),
                                    m_loadHandler);
}

void QWBImageItem::setLocalPicture(const QString &fileId, const QPixmap &pixmap)
{
    cancelDownload();
    m_fileId = fileId;
    m_sourcePixmap = pixmap;
    setLoadState(Loaded);
    updateShownPixmap();
    setBlockPartUpdates();
}

void QWBImageItem::imageLoaderProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    m_bytesReceived = bytesReceived;
    m_bytesTotal = bytesTotal;
    update();
}

void QWBImageItem::imageLoaderCompletion(int, const QString &, const QString &)
{
    WEXAImage *image = m_loadHandler ? m_loadHandler->queryImage() : nullptr;
    if (!image) {
        setError(boardTr("Load image failed"));
        return;
    }
    setLoadState(Loaded);
    m_sourcePixmap = image->pixmap();
    updateShownPixmap();
    setBlockPartUpdates();
    image->release();
    if (QObject *host = this->host())
        QMetaObject::invokeMethod(host, "update");
}

void QWBImageItem::setLoadState(int state)
{
    m_loadState = state;
    if (state != Failed && !m_errorText.isNull())
        m_errorText = QString();
    update();
}

void QWBImageItem::setError(const QString &text)
{
    m_errorText = text;
    m_loadState = Failed;
    update();
}

void QWBImageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_loadState == Failed)
        retryDownload();
    QGraphicsItem::mousePressEvent(event);
}

void QWBImageItem::updateShownPixmap()
{
    if (m_rotation == 0 || m_sourcePixmap.isNull()) {
        setPixmap(m_sourcePixmap);
        return;
    }
    QTransform turn;
    turn.rotate(m_rotation);
    setPixmap(m_sourcePixmap.transformed(turn, Qt::SmoothTransformation));
}
