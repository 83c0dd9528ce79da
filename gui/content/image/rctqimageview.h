#ifndef RCTQIMAGEVIEW_H
#define RCTQIMAGEVIEW_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtWidgets/QScrollArea>

class QLabel;
class ImageLoaderHandler;
class WEXABridge;
class RCTQImageThumb;

// A script's image in a scroll area. The image comes from the runtime's image
// loader; it is fitted to the view until the script sets a zoom `scale`,
// turned by `rotate` degrees, panned by dragging, and a navigator (a
// thumbnail with the visible part marked) shows for four seconds after each
// scroll while the image is larger than the view.
// Only the latest `image` request is shown: a new source or null cancels the
// load still running.
// Made by RCTQImageViewManager and owned by the runtime; GUI thread.
class RCTQImageView : public QScrollArea, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QVariant image READ getImageJS WRITE setImageJS)
    Q_PROPERTY(double scale READ scale WRITE setScale)
    Q_PROPERTY(int rotate READ rotate WRITE setRotate)
    Q_PROPERTY(QPoint thumbOffset READ thumbOffset WRITE setThumbOffset)
    Q_PROPERTY(QSize thumbSize READ thumbSize WRITE setThumbSize)
public:
    // The largest picture a zoom may ask for, in pixels: 8192 x 8192.
    static constexpr double MaxScaledPixels = 8192.0 * 8192.0;

    explicit RCTQImageView(WEXABridge *bridge);
    ~RCTQImageView() override;

    QVariant getImageJS() const { return m_imageValue; }
    void setImageJS(const QVariant &value);
    double scale() const { return m_scale; }
    // Zooms by factor; refused when not above 0, not finite, or when the
    // picture would exceed MaxScaledPixels.
    void setScale(double factor);
    int rotate() const { return m_rotate; }
    void setRotate(int degrees);
    QPoint thumbOffset() const { return m_thumbOffset; }
    void setThumbOffset(const QPoint &offset) { m_thumbOffset = offset; }
    QSize thumbSize() const { return m_thumbSize; }
    void setThumbSize(const QSize &size) { m_thumbSize = size; }

    // The current image: the loaded one turned by `rotate`.
    QImage image() const { return m_currentImage; }
    void setImage(const QImage &image);
    QImage scaledImage(const QSize &size) const;
    // Fits the current image into the view, never enlarging it.
    void fitToWindow();
    QSize displaySize() const { return m_displaySize; }
    QLabel *label() const { return m_label; }
    RCTQImageThumb *navigator() const { return m_navigator; }

Q_SIGNALS:
    void loadFinished(int error, const QString &errorString);
    void scaleChanged(double factor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    void hvalueChanged(int value);
    void hrangeChanged(int minVal, int maxVal);
    void vvalueChanged(int value);
    void vrangeChanged(int minVal, int maxVal);
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    void updateThumbnailPos();
    void updateThumbnailView();
    bool prepareMove(QMouseEvent *event);
    void showScaled(const QSize &size);
    void stopHideTimer();
    QImage turned(const QImage &image) const;

    WEXABridge *m_bridge;
    ImageLoaderHandler *m_loadHandler = nullptr; // one reference held
    QLabel *m_label;
    RCTQImageThumb *m_navigator;
    QImage m_loadedImage;
    QImage m_currentImage;
    QVariant m_imageValue;
    QPoint m_thumbOffset;
    QSize m_displaySize{-1, -1};
    QSize m_thumbSize{-1, -1};
    QPoint m_dragOrigin{-1, -1};
    int m_dragStartH = 0;
    int m_dragStartV = 0;
    int m_hideTimer = 0;
    double m_scale = 1.0;
    double m_hRatio = 0.5;
    double m_vRatio = 0.5;
    int m_rotate = 0;
    bool m_manualScale = false;
    bool m_fitting = false;
    bool m_loadPending = false;
};

#endif // RCTQIMAGEVIEW_H
