#ifndef VOIMAGEHANDLER_H
#define VOIMAGEHANDLER_H

#include "voguiglobal.h"

#include <wexaimage.h>

#include <QtCore/QObject>
#include <QtCore/QVariant>

class WEXABridge;

// One image handler of a view for one kind of image (a label's picture, its
// movie, a button's icon). The handler serves one image at a time, is made
// on the first load, and its completion signal goes to the view's slot. The
// view owns this object; when it goes, the signal is disconnected and the
// handler released, so that a load still running (the loader holds its own
// reference) reaches no one. GUI thread, as the views.
class VoImageHandler
{
public:
    VoImageHandler() = default;
    ~VoImageHandler();

    // Asks the bridge's image loader to load a copy of the source's request
    // for this handler;
    // completion runs on receiver when the load ends. A source that is not
    // a valid image still yields a request, which fails like any other.
    template<class Receiver>
    void load(WEXABridge *bridge, const WEXAImageSource &source, Receiver *receiver,
              void (Receiver::*completion)(int, const QString &, const QString &))
    {
        if (!m_handler) {
            m_handler = new ImageLoaderHandler(true);
            m_connection = QObject::connect(m_handler, &ImageLoaderHandler::imageLoaderCompletion, receiver, completion);
        }
        request(bridge, source);
    }

    // The image of the load that ended, with one reference for the caller,
    // or null after a failed load.
    WEXAImage *takeImage();
    ImageLoaderHandler *handler() const { return m_handler; }

private:
    Q_DISABLE_COPY(VoImageHandler)
    void request(WEXABridge *bridge, const WEXAImageSource &source);

    ImageLoaderHandler *m_handler = nullptr; // one reference held
    QMetaObject::Connection m_connection;
};

#endif // VOIMAGEHANDLER_H
