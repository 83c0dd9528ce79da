#ifndef CWARELISTMANAGERLOOKUP_H
#define CWARELISTMANAGERLOOKUP_H

#include "voguiglobal.h"

class QCWareManager;
class WEXABridge;

// The courseware manager that courseware lists load their documents with.
//
// The whiteboard manager module does not hand out its courseware manager
// yet, so the lists share one of their own: made on the first call (GUI
// thread) with its worker thread started at the inherited priority and a
// document factory of every format, and ended when the application object
// goes (worker quit and waited for, then the manager deleted on the GUI
// thread). Every later call answers the same object. Never null while the
// application lives. Once the whiteboard offers its manager, this is the one
// place to ask it instead.
QCWareManager *cwareListCourseWareManager(WEXABridge *bridge);

#endif // CWARELISTMANAGERLOOKUP_H
