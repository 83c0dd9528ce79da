#ifndef WEXAIMAGE_P_H
#define WEXAIMAGE_P_H

#include <QtCore/QSize>

class QIODevice;

// The size the XBM at device's position declares, as Qt's reader takes it
// from the first line that starts with '#' and the next, looked for in its
// first 4 KiB; invalid for anything else. Qt's reader finds out whether
// bytes are an XBM by decoding them whole (32767 x 32767 at most), so an
// XBM is judged by this before Qt is asked for its format. The device keeps
// its position.
QSize wexaXbmDeclaredSize(QIODevice *device);

#endif // WEXAIMAGE_P_H
