#ifndef RCTQIMAGEEDIT_H
#define RCTQIMAGEEDIT_H

#include "voguiglobal.h"

#include "controls/hbfaceeditwidget.h"

#include <wexaview.h>

#include <QtCore/QVariant>

class ImageLoaderHandler;
class WEXABridge;

// A script's square crop editor. The image comes from the runtime's image
// loader; each crop the user makes goes into the runtime's image cache, and
// its key reaches the script as onImageChanged {url}, an image URL any view
// can load. The cache holds only the latest crop of each view.
// Only the latest `image` request is shown: a new source cancels the load
// still running.
// Made by RCTQImageEditManager and owned by the runtime; GUI thread.
class RCTQImageEdit : public HbFaceEditWidget, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(bool editable READ editable WRITE setEditable)
    Q_PROPERTY(QVariant image READ getImageJS WRITE setImageJS)
    Q_PROPERTY(QSize minRectSize READ minRectSize WRITE setMinRectSize)
    Q_PROPERTY(QSize maxRectSize READ maxRectSize WRITE setMaxRectSize)
public:
    explicit RCTQImageEdit(WEXABridge *bridge);
    ~RCTQImageEdit() override;

    QVariant getImageJS() const { return m_imageValue; }
    void setImageJS(const QVariant &value);
    // The image-cache key of the latest crop (empty before the first).
    QString cacheKey() const { return m_cacheKey; }

Q_SIGNALS:
    void imageChanged(const QString &url);

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void onPreviewChanged();
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    WEXABridge *m_bridge;
    ImageLoaderHandler *m_loadHandler = nullptr; // one reference held
    QVariant m_imageValue;
    QString m_cacheKey;
    bool m_loadPending = false;
};

#endif // RCTQIMAGEEDIT_H
