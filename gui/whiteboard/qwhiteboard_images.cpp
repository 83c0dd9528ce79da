#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/items/qwbrecord.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/upload/qwbuploadwait.h"
#include "whiteboard/wbtags.h"

#include <wexabridge.h>
#include <wexalog.h>
#include <wexanetworking.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>

#include <cmath>

// Image insertion and rotation. A picture dropped, pasted, chosen in the
// open dialog or named by a script goes through one routine: it is uploaded
// through the upload panel first, and only an upload that succeeded becomes
// an image item, with one undo step and one add message, so that every
// peer downloads the same picture by its file id. GUI thread only.


static QString boardTr(const char *text)
{
    return QCoreApplication::translate("QWhiteBoard", text);
}

static QString openImageFile(QWidget *parent)
{
    return QFileDialog::getOpenFileName(parent, boardTr("Open Image"), QString(),
                                        boardTr("Image File (*.png *.jpg *.jpeg *.gif)"));
}

QString (*QWhiteBoardPrivate::openImageDialog)(QWidget *parent) = openImageFile;

bool QWhiteBoardPrivate::isSupportedImage(const QString &path)
{
    const QString name = path.toLower();
    for (const char *suffix : { ".png", ".gif", ".jpg", ".jpeg" }) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

QString QWhiteBoardPrivate::mimeImageFilePath(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(QStringLiteral("text/uri-list")))
        return QString();
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty())
        return QString();
    // Only the first URL counts, whatever follows it.
    const QString path = urls.first().toLocalFile();
    return isSupportedImage(path) ? path : QString();
}

bool QWhiteBoardPrivate::hasClipboardImage()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return false;
    return !mimeImageFilePath(mime).isEmpty() || mime->hasImage();
}

void QWhiteBoardPrivate::addImageItem(const QString &path, const QImage &image)
{
    if (uploadWait) {
        wexa_warning(VoTag::WhiteBd, "pending image upload: %s", qUtf8Printable(uploadWait->filePath()));
        return;
    }
    // Peers refuse items of user 0: nothing is uploaded before the board
    // has a user id.
    if (m_userId < 1) {
        wexa_warning(VoTag::WhiteBd, "no user id: image waits: %s", qUtf8Printable(path));
        return;
    }
    endAllAction();
    hidePopup();
    auto *panel = new QWBUploadWait(board);
    uploadWait = panel;
    QObject::connect(panel, &QWBUploadWait::uploaded, board, &QWhiteBoard::imageUploaded);
    QObject::connect(panel, &QWBUploadWait::cancel, board, &QWhiteBoard::uploadCancel);
    if (!panel->startUpload(path, image)) {
        wexa_warning(VoTag::WhiteBd, "start upload failed: %s", qUtf8Printable(path));
        uploadWait = nullptr;
        delete panel;
        return;
    }
    board->updateUploadWait();
    panel->show();
}

void QWhiteBoardPrivate::dismissUpload()
{
    QWBUploadWait *panel = uploadWait;
    if (!panel)
        return;
    uploadWait = nullptr;
    // Whatever the panel still says (an answer arriving before it is gone)
    // is no longer the board's business.
    QObject::disconnect(panel, nullptr, board, nullptr);
    panel->hide();
    panel->deleteLater();
}

void QWhiteBoard::addImageItem(const QString &path)
{
    d->addImageItem(path, QImage());
}

void QWhiteBoard::imageTriggered()
{
    if (!(d->toolButton & QWBTool::ImageButton))
        return;
    // The dialog runs its own event loop: the board may go meanwhile.
    QPointer<QWhiteBoard> self(this);
    const QString path = QWhiteBoardPrivate::openImageDialog(this);
    if (self && !path.isEmpty())
        d->addImageItem(path, QImage());
}

void QWhiteBoard::pasteImageTriggered()
{
    if (!(d->toolButton & QWBTool::ImageButton))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *mime = clipboard->mimeData();
    if (!mime)
        return;
    const QString path = QWhiteBoardPrivate::mimeImageFilePath(mime);
    if (!path.isEmpty()) {
        d->addImageItem(path, QImage());
        return;
    }
    const QImage image = clipboard->image();
    if (!image.isNull())
        d->addImageItem(QString(), image);
}

void QWhiteBoard::imageUploaded(const QString &fileid)
{
    QWBUploadWait *panel = d->uploadWait;
    if (!panel)
        return;
    const QString path = panel->filePath();
    // The picture decoded from the very bytes sent, not the file read again:
    // the file may have changed since, and peers get what was sent.
    const QImage image = panel->image();
    d->dismissUpload();

    const QRectF area = mapToScene(viewport()->rect()).boundingRect();
    QWBItem *item = d->scene->addImageItem(fileid, path, image, area);
    if (!item) {
        // The panel is gone, so the user must hear of it here; at the item
        // limit the scene has said so already.
        const bool full = d->m_maxItem > 0 && d->scene->itemCount() >= d->m_maxItem;
        if (!full)
            emit errorMessage(boardTr("Load image failed"));
        return;
    }
    updateItemFlags(item);
    const QWBItemInfo info = item->info(QWBRecord::All);
    addAddCommand(info);
    dispatchAddEvent(info, nullptr);
}

void QWhiteBoard::uploadCancel()
{
    d->dismissUpload();
}

void QWhiteBoard::updateUploadWait()
{
    if (d->uploadWait)
        d->uploadWait->setGeometry(0, 0, viewport()->width(), viewport()->height());
}

QString QWhiteBoard::mimeTypeOfPath(const QString &path) const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
}

QString QWhiteBoard::makeUploadUrl(const QString &fileId) const
{
    auto *networking = d->bridge ? qobject_cast<Networking *>(
                                       d->bridge->findModule(&Networking::staticMetaObject))
                                 : nullptr;
    if (!networking)
        return QString();
    const QString owner = QStringLiteral("%1-%2").arg(d->roomId).arg(d->m_userId);
    return networking->makeUploadUrl(fileId, QStringLiteral("wbimg"), owner);
}

QString QWhiteBoard::makeDownloadUrl(const QString &fileId) const
{
    Networking *networking = d->bridge ? d->bridge->networking() : nullptr;
    return networking ? networking->makeDownloadUrl(fileId) : QString();
}

void QWhiteBoard::dragEnterEvent(QDragEnterEvent *event)
{
    if (d->uploadWait || !(d->toolButton & QWBTool::ImageButton)) {
        event->ignore();
        return;
    }
    d->dragActive = false;
    d->dragIsImage = false;
    const QMimeData *mime = event->mimeData();
    // Picture data (from a web page, say) wins over the URLs that come with it.
    if (mime && mime->hasImage()) {
        event->acceptProposedAction();
        d->dragActive = true;
        d->dragIsImage = true;
        return;
    }
    if (!QWhiteBoardPrivate::mimeImageFilePath(mime).isEmpty()) {
        event->acceptProposedAction();
        d->dragActive = true;
        return;
    }
    QGraphicsView::dragEnterEvent(event);
}

void QWhiteBoard::dragMoveEvent(QDragMoveEvent *event)
{
    // An accepted enter stands for the whole drag.
    if (!d->uploadWait && !d->dragActive)
        QGraphicsView::dragMoveEvent(event);
}

void QWhiteBoard::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (d->uploadWait)
        return;
    if (!d->dragActive) {
        QGraphicsView::dragLeaveEvent(event);
        return;
    }
    d->dragActive = false;
    d->dragIsImage = false;
}

void QWhiteBoard::dropEvent(QDropEvent *event)
{
    if (d->uploadWait) {
        event->ignore();
        return;
    }
    if (!d->dragActive) {
        QGraphicsView::dropEvent(event);
        return;
    }
    const bool isImage = d->dragIsImage;
    d->dragActive = false;
    d->dragIsImage = false;
    event->acceptProposedAction();
    const QMimeData *mime = event->mimeData();
    if (isImage) {
        const QImage image = mime ? qvariant_cast<QImage>(mime->imageData()) : QImage();
        if (!image.isNull())
            d->addImageItem(QString(), image);
        return;
    }
    const QString path = QWhiteBoardPrivate::mimeImageFilePath(mime);
    if (!path.isEmpty())
        d->addImageItem(path, QImage());
}

void QWhiteBoard::rotateLeftTriggered()
{
    if (d->toolButton & QWBTool::ImageButton)
        rotateSelectedImages(-90);
}

void QWhiteBoard::rotateRightTriggered()
{
    if (d->toolButton & QWBTool::ImageButton)
        rotateSelectedImages(90);
}

void QWhiteBoard::rotateSelectedImages(int angle)
{
    using namespace QWBRecord;
    QList<QWBItemInfo> oldInfos;
    QList<QWBItemInfo> newInfos;
    const QList<QWBItem *> selected = d->scene->selectedWBItems();
    for (QWBItem *item : selected) {
        if (item->itemType() != 10)
            continue;
        const QWBItemInfo oldInfo = item->info(Geometry);
        QVariantMap props = oldInfo.props;
        // The quarter goes onto the author's angle as it is in the record
        // (a peer's may lie between quarter turns), kept within 0..360.
        double ro = std::fmod(readReal(props.value(KeyRotation)) + angle, 360.0);
        if (ro < 0)
            ro += 360;
        // A quarter turn turns the rectangle about its centre too.
        if (angle % 180 != 0) {
            const double x = props.value(KeyX).toDouble();
            const double y = props.value(KeyY).toDouble();
            const double w = props.value(KeyW).toDouble();
            const double h = props.value(KeyH).toDouble();
            props.insert(KeyX, roundCoord(x + w * 0.5 - h * 0.5));
            props.insert(KeyY, roundCoord(y + h * 0.5 - w * 0.5));
            props.insert(KeyW, roundCoord(h));
            props.insert(KeyH, roundCoord(w));
        }
        props.insert(KeyRotation, ro);
        QWBItemInfo newInfo = oldInfo;
        newInfo.setProps(props);
        item->changeProps(props);
        oldInfos.append(oldInfo);
        newInfos.append(newInfo);
    }
    if (oldInfos.isEmpty())
        return;
    addEditCommand(-1, Geometry, oldInfos, newInfos);
    dispatchEditEvent(newInfos, nullptr);
}
