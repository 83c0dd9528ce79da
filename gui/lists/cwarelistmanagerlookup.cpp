/*
 * Gives courseware lists one QCWareManager for the process, whatever bridge is passed. The first
 * call makes a document factory with its plugins, starts a worker thread and hands both to the
 * manager; later calls find that manager through the QPointer. A post routine takes the set apart
 * when the application object goes.
 */
#include "lists/cwarelistmanagerlookup.h"
#include "whiteboard/courseware/qcwaremanager.h"

#include <mldocument.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

namespace {

struct ProcessCourseWare
{
    QThread *worker = nullptr;
    MlDocFactory *factory = nullptr;
    QPointer<QCWareManager> manager;
};

ProcessCourseWare &processCourseWare()
{
    static ProcessCourseWare shared;
    return shared;
}

// Runs when the application object is destroyed, on the GUI thread.
void endProcessCourseWare()
{
    ProcessCourseWare &shared = processCourseWare();
    if (shared.worker) {
        shared.worker->quit();
        shared.worker->wait();
    }
    // Deleted only after wait() has returned, so the worker runs nothing by then, and before the
    // thread and factory the manager was given.
    delete shared.manager.data();
    delete shared.worker;
    delete shared.factory;
    shared = ProcessCourseWare();
}

} // namespace

QCWareManager *cwareListCourseWareManager(WEXABridge *)
{
    ProcessCourseWare &shared = processCourseWare();
    if (shared.manager)
        return shared.manager;
    shared.factory = new MlDocFactory;
    shared.factory->registerAllPlugins();
    shared.worker = new QThread;
    shared.worker->setObjectName(QStringLiteral("cwarelist courseware"));
    shared.worker->start(QThread::InheritPriority);
    auto *manager = new QCWareManager;
    manager->setDocFactory(shared.factory);
    manager->setWorkThread(shared.worker);
    shared.manager = manager;
    qAddPostRoutine(endProcessCourseWare);
    return manager;
}
