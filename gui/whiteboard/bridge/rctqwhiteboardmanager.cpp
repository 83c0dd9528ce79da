#include "whiteboard/bridge/rctqwhiteboardmanager.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <mldocument.h>

#include <QtCore/QThread>

RCTQWhiteBoardManager::RCTQWhiteBoardManager()
    : ViewManager("RCTQWhiteBoardManager")
{
}

RCTQWhiteBoardManager::~RCTQWhiteBoardManager()
{
    // The manager's loads and the renderers run on the worker: it ends
    // first, so nothing there still uses the manager or the factory. The
    // manager reads its thread as it goes, so the thread object goes after.
    if (m_cwareThread) {
        m_cwareThread->quit();
        m_cwareThread->wait();
    }
    delete m_cwareManager;
    delete m_cwareThread;
    delete m_docFactory;
}

MlDocFactory *RCTQWhiteBoardManager::documentFactory()
{
    if (!m_docFactory) {
        m_docFactory = new MlDocFactory;
        m_docFactory->registerAllPlugins();
    }
    return m_docFactory;
}

QCWareManager *RCTQWhiteBoardManager::courseWareManager()
{
    if (m_cwareManager)
        return m_cwareManager;
    if (!m_cwareThread) {
        m_cwareThread = new QThread;
        m_cwareThread->setObjectName(QStringLiteral("whiteboard courseware"));
        m_cwareThread->start(QThread::InheritPriority);
    }
    m_cwareManager = new QCWareManager;
    m_cwareManager->setWorkThread(m_cwareThread);
    m_cwareManager->setDocFactory(documentFactory());
    return m_cwareManager;
}
