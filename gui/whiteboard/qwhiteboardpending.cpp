// Bodies that the board's peer side calls and whose owners are built apart:
// the scene's interaction (ending what is in progress), the undo stacks per
// whiteboard id, and the laser state. Each is the least that keeps their
// callers right until the owner's full body replaces it; this file goes
// away then.
#include "whiteboard/qwhiteboard_p.h"

#include "core/services/rctqsysutils.h"

#include <wexalog.h>

// Without undo stacks a switch only changes the whiteboard id.
void QWhiteBoardPrivate::switchUndoStack(int id)
{
    wid = id;
}

void QWhiteBoardPrivate::ensureLaserPixmap()
{
    if (!laserPixmap.isNull())
        return;
    QPixmap pixmap(QStringLiteral(":/wbres/laser_red.png"));
    if (pixmap.isNull()) {
        wexa_warning("qwhitebd", "load laser_red.png error!!!");
        return;
    }
    const double s = RCTQSysUtils::cursorImageScale();
    if (s > 0 && s != 1.0)
        pixmap = pixmap.scaled(int(pixmap.width() * s), int(pixmap.height() * s),
                               Qt::IgnoreAspectRatio, Qt::FastTransformation);
    laserPixmap = pixmap;
}
