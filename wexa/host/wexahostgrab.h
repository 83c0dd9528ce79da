#ifndef WEXAHOSTGRAB_H
#define WEXAHOSTGRAB_H

#include <QtCore/QString>

class QWidget;

// --grab: pictures of what a script built, to look at without a display.
// GUI thread.
namespace WEXAHostGrab {

// Makes the folder when it is missing; false, with the reason printed, when
// it cannot be made or written to.
bool makeFolder(const QString &folder);
// The file name of a window's picture: "ID.png", ID being its native window
// id; a window that is not one of the script's own is named by its kind as
// well: "ID-menu.png", "ID-messagebox.png", "ID-dialog.png", "ID-popup.png",
// "ID-tooltip.png".
QString fileName(QWidget *window);
// Saves every visible top-level window (message boxes and menus too) into
// folder as a PNG. Called while they are still shown: before the run's
// event loops end, for a modal box or a menu ends with its loop; and once
// the events the end waits for have run (see WEXAHostEnd), for it delivers
// no other event than pending layouts.
bool grabWindows(const QString &folder);

} // namespace WEXAHostGrab

#endif // WEXAHOSTGRAB_H
