#include "whiteboard/upload/qwbuploadwait.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "controls/qelidelabel.h"
#include "whiteboard/wbtags.h"

#include <mlimagereader.h>
#include <wexabridge.h>
#include <wexahttp.h>
#include <wexalog.h>
#include <wexanetworking.h>
#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>


static QString boardTr(const char *text)
{
    return QCoreApplication::translate("QWhiteBoard", text);
}

QWBUploadWait::QWBUploadWait(QWhiteBoard *board)
    : QWidget(board ? board->viewport() : nullptr), WEXAObject("QWBUploadWait"), m_board(board)
{
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("UpWaitPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral(
        "QWidget#UpWaitPanel {background-color: rgb(240,240,240); border-radius: 3px;}"));
    auto *rows = new QVBoxLayout(m_panel);

    auto *caption = new QLabel(boardTr("Image uploading, please wait...."), m_panel);
    caption->setAlignment(Qt::AlignCenter);
    rows->addWidget(caption);

    m_progressBar = new QProgressBar(m_panel);
    m_progressBar->setTextVisible(false);
    rows->addWidget(m_progressBar);

    auto *info = new QHBoxLayout;
    info->addStretch();
    m_nameLabel = new QElideLabel(m_panel);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel->setElided(true);
    info->addWidget(m_nameLabel);
    m_progressLabel = new QLabel(QStringLiteral("0% / 0B"), m_panel);
    m_progressLabel->setAlignment(Qt::AlignCenter);
    info->addWidget(m_progressLabel);
    m_errorLabel = new QLabel(m_panel);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setStyleSheet(QStringLiteral("color: rgb(221,19,3);"));
    m_errorLabel->hide();
    info->addWidget(m_errorLabel);
    info->addStretch();
    rows->addLayout(info);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_retryButton = new QPushButton(boardTr("Retry"), m_panel);
    m_retryButton->hide();
    connect(m_retryButton, &QPushButton::clicked, this, &QWBUploadWait::retryUpload);
    buttons->addWidget(m_retryButton);
    m_cancelButton = new QPushButton(boardTr("Cancel"), m_panel);
    connect(m_cancelButton, &QPushButton::clicked, this, &QWBUploadWait::cancel);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    rows->addLayout(buttons);

    QSize size = m_panel->sizeHint();
    size.setWidth(qMax(size.width(), 280));
    m_panel->setFixedSize(size);
}

QWBUploadWait::~QWBUploadWait()
{
    dropReply();
}

// Reads a picture file once: the bytes read are the ones hashed, decoded
// and sent, so a file that changes meanwhile cannot give an id that names
// other bytes. Only the picture files the image tool takes go out, and a
// picture is decoded within the board's size before any byte is sent.
bool QWBUploadWait::readFile(const QString &path)
{
    if (!QWhiteBoardPrivate::isSupportedImage(path) || !QFileInfo(path).isFile()) {
        wexa_debug(VoTag::UploadWait, "not a picture file: %s", qUtf8Printable(path));
        return false;
    }
    // Opened without waiting: a FIFO put at the name after the check above
    // is refused, not waited on.
    QFile file;
    QString reason;
    if (!wexa_open_regular_file(&file, path, QIODevice::ReadOnly, &reason)) {
        wexa_debug(VoTag::UploadWait, "get file md5 error: %s: %s", qUtf8Printable(path), qUtf8Printable(reason));
        return false;
    }
    if (file.size() > maxFileBytes()) {
        wexa_debug(VoTag::UploadWait, "picture file too large: %s: %lld", qUtf8Printable(path),
                   static_cast<long long>(file.size()));
        return false;
    }
    const QByteArray bytes = file.read(maxFileBytes() + 1);
    if (bytes.size() > maxFileBytes()) {
        wexa_debug(VoTag::UploadWait, "picture file too large: %s", qUtf8Printable(path));
        return false;
    }
    if (bytes.isEmpty()) {
        wexa_debug(VoTag::UploadWait, "invalid file size: %d", 0);
        return false;
    }
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QString why;
    m_image = MlImageReader::read(&source, maxImagePixels(), &why);
    if (m_image.isNull()) {
        wexa_debug(VoTag::UploadWait, "invalid picture: %s: %s", qUtf8Printable(path), qUtf8Printable(why));
        return false;
    }
    m_buffer.setData(bytes);
    QString type = QMimeDatabase().mimeTypeForFileNameAndData(path, bytes).name();
    m_contentType = type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
    return true;
}

bool QWBUploadWait::startUpload(const QString &path, const QImage &image)
{
    dropReply();
    m_filePath = path;
    m_image = QImage();
    m_buffer.close();
    m_buffer.setData(QByteArray());
    if (!path.isEmpty()) {
        if (!readFile(path))
            return false;
        m_nameLabel->setText(QFileInfo(path).fileName());
    } else {
        m_image = image;
        m_buffer.open(QIODevice::ReadWrite);
        if (!image.isNull())
            image.save(&m_buffer, "PNG");
        m_buffer.close();
        m_contentType = QStringLiteral("image/png");
    }
    m_fileId = QString::fromLatin1(hbDataMd5(m_buffer.data()));
    m_uploadSize = m_buffer.size();
    if (path.isEmpty())
        m_nameLabel->setText(m_fileId);
    m_progressBar->setRange(0, int(qMin<qint64>(m_uploadSize, INT_MAX)));
    if (m_uploadSize < 1) {
        wexa_debug(VoTag::UploadWait, "invalid file size: %d", int(m_uploadSize));
        return false;
    }
    // Without the runtime's networking there is nowhere to send to: say so
    // and show no panel rather than fail on a null module later.
    m_uploadUrl = m_board ? m_board->makeUploadUrl(m_fileId) : QString();
    if (m_uploadUrl.isEmpty() || !m_board->httpClient()) {
        wexa_warning(VoTag::UploadWait, "no networking module to upload: %s", qUtf8Printable(m_fileId));
        return false;
    }
    m_buffer.open(QIODevice::ReadOnly);
    retryUpload();
    return true;
}

void QWBUploadWait::dropReply()
{
    WEXAHttpReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    delete reply;
}

void QWBUploadWait::retryUpload()
{
    dropReply();
    setError(QString());
    wexa_debug(VoTag::UploadWait, "start upload image: %s: %s", qUtf8Printable(m_fileId),
               qUtf8Printable(m_filePath));
    WEXAHttpClient *client = m_board ? m_board->httpClient() : nullptr;
    if (!client || m_uploadUrl.isEmpty() || !m_buffer.isOpen()) {
        setError(boardTr("Network error: %1").arg(int(QNetworkReply::UnknownNetworkError)));
        return;
    }
    // Every attempt sends the whole picture: an earlier one may have read
    // the buffer to its end.
    m_buffer.seek(0);
    // An address holding a control character fails the reply at once (see
    // WEXAHttpClient::urlFromText).
    QNetworkRequest request(WEXAHttpClient::urlFromText(m_uploadUrl));
    request.setHeader(QNetworkRequest::ContentTypeHeader, m_contentType);
    // A redirect is the answer, not a place to follow: a POST redirected
    // becomes a GET whose 200 would claim a picture that was never stored.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    m_reply = client->post(request, &m_buffer);
    // The answer's body says nothing the board uses: dropped as it comes,
    // and bounded, so that one without end fails.
    m_reply->setMaxBodySize(Networking::MaxLoadBytes);
    WEXAHttpReply *reply = m_reply;
    connect(reply, &WEXAHttpReply::readyRead, this, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &WEXAHttpReply::errorOccurred, this, &QWBUploadWait::error);
    connect(reply, &WEXAHttpReply::finished, this, &QWBUploadWait::finished);
    connect(reply, &WEXAHttpReply::uploadProgress, this, &QWBUploadWait::uploadProgress);
    uploadProgress(0, m_uploadSize);
}

void QWBUploadWait::setError(const QString &text)
{
    const bool failed = !text.isEmpty();
    m_nameLabel->setVisible(!failed);
    m_progressLabel->setVisible(!failed);
    m_errorLabel->setText(text);
    m_errorLabel->setVisible(failed);
    m_retryButton->setVisible(failed);
}

QString QWBUploadWait::progressText(qint64 bytesSent, qint64 bytesTotal)
{
    if (bytesTotal < 1)
        return QStringLiteral("0% / 0B");
    const qint64 percent = bytesSent * 100 / bytesTotal;
    float value = float(bytesTotal);
    const char *unit = "B";
    if (bytesTotal > 1048576) {
        value = float(bytesTotal) / 1048576;
        unit = "MB";
    } else if (bytesTotal > 1024) {
        value = float(bytesTotal) / 1024;
        unit = "KB";
    }
    QString number = QString::asprintf("%.2f", double(value));
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    return QStringLiteral("%1% / %2%3").arg(percent).arg(number, QLatin1String(unit));
}

void QWBUploadWait::uploadProgress(qlonglong bytesSent, qlonglong bytesTotal)
{
    m_progressLabel->setText(progressText(bytesSent, bytesTotal));
    if (bytesTotal >= 1)
        m_progressBar->setValue(int(qBound<qint64>(0, bytesSent, INT_MAX)));
}

void QWBUploadWait::error(QNetworkReply::NetworkError code)
{
    // A refused peer certificate: the TLS error says why.
    if (code == QNetworkReply::SslHandshakeFailedError && m_reply)
        wexa_warning(VoTag::UploadWait, "sslErrors: 1: %s", qUtf8Printable(m_reply->errorString()));
    wexa_warning(VoTag::UploadWait, "network error: %d", int(code));
    setError(boardTr("Network error: %1").arg(int(code)));
}

void QWBUploadWait::finished()
{
    // Only a 2xx answer that came whole stores the picture: a redirect not
    // followed, an error page, an answer cut, framed or coded badly never
    // count as an upload (the reply's error says which).
    const int code = m_reply ? int(m_reply->error()) : int(QNetworkReply::UnknownNetworkError);
    if (code == QNetworkReply::NoError) {
        Q_EMIT uploaded(m_fileId);
        return;
    }
    setError(boardTr("Network error: %1").arg(code));
}

void QWBUploadWait::mousePressEvent(QMouseEvent *event) { event->accept(); }
void QWBUploadWait::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void QWBUploadWait::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void QWBUploadWait::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void QWBUploadWait::wheelEvent(QWheelEvent *event) { event->accept(); }

void QWBUploadWait::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 160));
}

void QWBUploadWait::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}
