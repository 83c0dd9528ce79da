#ifndef QWBUPLOADWAIT_H
#define QWBUPLOADWAIT_H

#include "whiteboard/scene/qwbscene.h"

#include <wexahttp.h>
#include <wexaobject.h>

#include <QtCore/QBuffer>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QWidget>

class QElideLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class QWhiteBoard;

// The overlay the board shows over its viewport while it uploads one
// picture before the picture becomes an image item: a dark veil and a
// centred panel with progress, the file name (or the file id), an error line
// and Retry and Cancel. The picture's file id is the MD5 of exactly the
// bytes sent; they go with one HTTP POST to the upload address of that id.
// uploaded() follows a transfer that ended with a 2xx answer whose body came
// whole (see WEXAHttpReply; the answer is dropped as it comes, at most
// Networking::MaxLoadBytes of it); cancel() a press on Cancel. The board creates, listens to and destroys it; one per
// board. GUI thread only; the reply's signals arrive on it.
class QWBUploadWait : public QWidget, public WEXAObject
{
    Q_OBJECT
public:
    explicit QWBUploadWait(QWhiteBoard *board);
    ~QWBUploadWait() override;

    // Prepares and starts the upload of a picture file (path not empty) or
    // of a picture from memory (path empty). A file must be a picture the
    // image tool takes (QWhiteBoardPrivate::isSupportedImage), at most
    // maxFileBytes() long,
    // and decode within the board's picture size; it is read once, and the
    // bytes read are hashed, decoded and sent. False, with nothing sent, when
    // there is nothing to send or no networking to send it with.
    bool startUpload(const QString &path, const QImage &image);

    QString filePath() const { return m_filePath; }
    QString fileId() const { return m_fileId; }
    // The picture: the one given, or the one decoded from the file.
    QImage image() const { return m_image; }
    qint64 uploadSize() const { return m_uploadSize; }
    WEXAHttpReply *reply() const { return m_reply; }

    // "51% / 1000B": percent of bytesSent and the size of bytesTotal.
    static QString progressText(qint64 bytesSent, qint64 bytesTotal);
    // Largest picture file uploaded (it is held in memory while it is sent).
    static qint64 maxFileBytes() { return qint64(64) << 20; }
    // Largest picture in pixels decoded for the board (its image size rule).
    static qint64 maxImagePixels() { return QWBScene::maxImagePixels(); }

Q_SIGNALS:
    void uploaded(const QString &fileid);
    void cancel();

public Q_SLOTS:
    void retryUpload();

private Q_SLOTS:
    void error(QNetworkReply::NetworkError code);
    void finished();
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);

protected:
    // The veil takes the pointer: nothing reaches the board beneath.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setError(const QString &text);
    bool readFile(const QString &path);
    void dropReply();

    QPointer<QWhiteBoard> m_board;
    QWidget *m_panel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QElideLabel *m_nameLabel = nullptr;
    QLabel *m_progressLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_retryButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    // Owned; but its client deletes it when it goes first, at shutdown.
    QPointer<WEXAHttpReply> m_reply;
    QImage m_image;
    QBuffer m_buffer;                     // the bytes sent, for every attempt
    qint64 m_uploadSize = 0;
    QString m_filePath;
    QString m_fileId;
    QString m_contentType;
    QString m_uploadUrl;
};

#endif // QWBUPLOADWAIT_H
