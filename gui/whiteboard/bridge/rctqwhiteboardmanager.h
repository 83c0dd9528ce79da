#ifndef RCTQWHITEBOARDMANAGER_H
#define RCTQWHITEBOARDMANAGER_H

#include "voguiglobal.h"
#include "whiteboard/qwbdataprovider.h"

#include <wexaview.h>

class QThread;

// View manager of the whiteboard, and the data provider of its boards: it
// owns the courseware services that every board and courseware view of one
// runtime shares, made on first use.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread, where its data-provider operations are called.
class RCTQWhiteBoardManager : public ViewManager, public QWBDataProvider
{
    Q_OBJECT
public:
    RCTQWhiteBoardManager();
    // Ends the courseware worker thread (waiting for the load or render it
    // runs), then deletes the courseware manager and the document factory.
    ~RCTQWhiteBoardManager() override;

    MlDocFactory *documentFactory() override;
    // Made on the first call with its worker thread, started at once at the
    // inherited priority; every later call answers the same one.
    QCWareManager *courseWareManager() override;

private:
    QThread *m_cwareThread = nullptr;
    MlDocFactory *m_docFactory = nullptr;
    QCWareManager *m_cwareManager = nullptr;
};

#endif // RCTQWHITEBOARDMANAGER_H
