#ifndef VOGUIENTRY_H
#define VOGUIENTRY_H

#include "voguiglobal.h"
#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>

class QWidget;
class WEXAModule;

// The library's entry: appends one new instance of each of its 44 modules,
// in a fixed order, to the runtime's list. Call it on the GUI thread: every
// module takes the calling thread as its own.
extern "C" VOGUI_EXPORT void wexa_load_module(QList<WEXAModule *> *modules);

// A parentless, never shown widget that parks widgets which left their
// window. Re-created when something deleted it. GUI thread only.
VOGUI_EXPORT QWidget *vogui_get_dummy_widget();

// Top-left point for a rectangle of popup's size asked for at popup's
// position: inside the available area of widget's screen and, where it can,
// off skip. Global coordinates in widget geometry units.
VOGUI_EXPORT QPoint vogui_calc_popup_pos(QWidget *widget, const QRect &popup, const QRect &skip);

#endif // VOGUIENTRY_H
