#ifndef WEXAIMAGE_P_H
#define WEXAIMAGE_P_H

#include "wexaimage.h"

#include <QtCore/QSize>

class QIODevice;

// The size the XBM at device's position declares, as Qt's reader takes it
// from the first line that starts with '#' and the next, looked for in its
// first 4 KiB; invalid for anything else. Qt's reader finds out whether
// bytes are an XBM by decoding them whole (32767 x 32767 at most): bytes
// that declare one past the bound are refused by this before Qt is asked
// for their format, whatever they turn out to be (the bytes of another
// format that declare an XBM too are made for that). The device keeps its
// position.
QSize wexaXbmDeclaredSize(QIODevice *device);

// Whether a picture of size is beyond the decoding bound.
inline bool wexaPastBound(const QSize &size)
{
    return size.isValid() && qint64(size.width()) * size.height() > wexa_max_decoded_pixels();
}

#endif // WEXAIMAGE_P_H
