// The lists reach the courseware manager from here, beside the library's
// entry: the lists stand above the whiteboard's board, not its script bridge.
#include "lists/cwarelistmanagerlookup.h"
#include "whiteboard/bridge/rctqwhiteboardmanager.h"

#include <wexabridge.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

namespace {

QPointer<RCTQWhiteBoardManager> &processManager()
{
    static QPointer<RCTQWhiteBoardManager> shared;
    return shared;
}

// Runs when the application object is destroyed, on the GUI thread.
void endProcessManager()
{
    delete processManager().data();
}

} // namespace

QCWareManager *cwareListCourseWareManager(WEXABridge *bridge)
{
    if (bridge) {
        if (auto *module = qobject_cast<RCTQWhiteBoardManager *>(
                bridge->findModule(&RCTQWhiteBoardManager::staticMetaObject))) {
            return module->courseWareManager();
        }
    }
    QPointer<RCTQWhiteBoardManager> &shared = processManager();
    if (!shared) {
        shared = new RCTQWhiteBoardManager;
        qAddPostRoutine(endProcessManager);
    }
    return shared->courseWareManager();
}
