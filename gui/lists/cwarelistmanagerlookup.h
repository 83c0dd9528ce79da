#ifndef CWARELISTMANAGERLOOKUP_H
#define CWARELISTMANAGERLOOKUP_H

#include "voguiglobal.h"

class QCWareManager;
class WEXABridge;

// The courseware manager that courseware lists load their documents with:
// the whiteboard manager module's (one per runtime, shared with the boards),
// found through the bridge. Without a bridge or without that module (a
// list made outside a runtime) the lists share one whiteboard manager of
// their own, made on the first such call and ended when the application
// object goes, after its worker thread has stopped. GUI thread; never null
// while the application lives. Defined beside the library's entry
// (gui/cwarelistmanagerlookup.cpp), which sees the whiteboard's bridge.
QCWareManager *cwareListCourseWareManager(WEXABridge *bridge);

#endif // CWARELISTMANAGERLOOKUP_H
