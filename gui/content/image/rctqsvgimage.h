#ifndef RCTQSVGIMAGE_H
#define RCTQSVGIMAGE_H

#include "voguiglobal.h"

#include <wexaimage.h>
#include <wexaview.h>

#include <QtCore/QScopedPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

class QSvgRenderer;
class ImageLoaderHandler;
class WEXABridge;

// A script's SVG document drawn as vector graphics at the view's size. The
// document comes from `source` (an image source, or a list whose first entry
// is one, through the runtime's image loader) or as text in `svgXmlData`,
// whichever arrived last; a document beyond the runtime's decoding bound
// (wexa_svg_within_bound) is not drawn. It is fitted by `resizeMode` and
// clipped to the view's border shape. The load events go out only while the
// script handles them.
// Made by RCTQSvgImageManager and owned by the runtime; GUI thread.
class RCTQSvgImage : public QWidget, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QVariant source READ getImageSource WRITE setImageSource)
    Q_PROPERTY(QString svgXmlData READ getSvgXmlData WRITE setSvgXmlData)
    Q_PROPERTY(VOResizeMode resizeMode READ getResizeMode WRITE setResizeMode)
    Q_PROPERTY(bool onLoadStart READ getOnLoadStart WRITE setOnLoadStart)
    Q_PROPERTY(bool onProgress READ getOnProgress WRITE setOnProgress)
    Q_PROPERTY(bool onError READ getOnError WRITE setOnError)
    Q_PROPERTY(bool onPartialLoad READ getOnPartialLoad WRITE setOnPartialLoad)
    Q_PROPERTY(bool onLoad READ getOnLoad WRITE setOnLoad)
    Q_PROPERTY(bool onLoadEnd READ getOnLoadEnd WRITE setOnLoadEnd)
public:
    enum VOResizeMode : int {
        VOResizeModeContain = 0, // whole document inside, aspect kept, centred
        VOResizeModeCover = 1,   // view covered, aspect kept, centred
        VOResizeModeStretch = 2, // stretched over the view
        VOResizeModeCenter = 3,  // natural size when it fits, else as Contain
        VOResizeModeRepeat = 4,  // drawn as Stretch
    };
    Q_ENUM(VOResizeMode)

    explicit RCTQSvgImage(WEXABridge *bridge);
    ~RCTQSvgImage() override;

    QVariant getImageSource() const { return m_sourceValue; }
    void setImageSource(const QVariant &value);
    QString getSvgXmlData() const;
    void setSvgXmlData(const QString &text);
    VOResizeMode getResizeMode() const { return m_resizeMode; }
    void setResizeMode(VOResizeMode mode);

    bool getOnLoadStart() const { return m_onLoadStart; }
    void setOnLoadStart(bool on) { m_onLoadStart = on; }
    bool getOnProgress() const { return m_onProgress; }
    void setOnProgress(bool on) { m_onProgress = on; }
    bool getOnError() const { return m_onError; }
    void setOnError(bool on) { m_onError = on; }
    bool getOnPartialLoad() const { return m_onPartialLoad; }
    void setOnPartialLoad(bool on) { m_onPartialLoad = on; }
    bool getOnLoad() const { return m_onLoad; }
    void setOnLoad(bool on) { m_onLoad = on; }
    bool getOnLoadEnd() const { return m_onLoadEnd; }
    void setOnLoadEnd(bool on) { m_onLoadEnd = on; }

    void clearImage();
    void reloadImage();
    void cancelImageLoad();

    QSvgRenderer *renderer() const { return m_renderer.data(); }
    // Where the document is drawn in a view of size view (the viewport given
    // to the renderer).
    static QRect targetRect(VOResizeMode mode, const QSize &document, const QRect &view);

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void imageLoaderProgress(qlonglong progress, qlonglong total);
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    QVariant m_sourceValue;
    WEXAImageSource m_imageSource;
    WEXABridge *m_bridge;
    ImageLoaderHandler *m_loadHandler = nullptr; // one reference held
    QScopedPointer<QSvgRenderer> m_renderer;
    VOResizeMode m_resizeMode = VOResizeModeContain;
    QByteArray m_svgBytes;
    bool m_onLoadStart = false;
    bool m_onProgress = false;
    bool m_onError = false;
    bool m_onPartialLoad = false;
    bool m_onLoad = false;
    bool m_onLoadEnd = false;
    bool m_pending = false;
};

#endif // RCTQSVGIMAGE_H
