/*
 * Connects script calls and view props to the whiteboard views, and holds the services those views
 * share. A script method turns its tag into a view, then into that view's board or form area,
 * converts the QVariant arguments where needed and forwards the call; when the lookup finds
 * nothing the call ends there, except in measureForm, which still answers. The document factory,
 * the courseware manager with its worker thread, and the HTTP client are made on first request and
 * kept as raw pointers. Their getters take no lock, so they must be called from one thread.
 * Teardown stops the worker before deleting what it uses.
 */
#include "whiteboard/bridge/rctqwhiteboardmanager.h"
#include "core/kit/voguikit.h"
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "whiteboard/courseware/qcwaremanager.h"
#include "whiteboard/forms/qwbformarea.h"
#include "whiteboard/qwhiteboard.h"

#include <mldocument.h>
#include <wexahttp.h>
#include <wexautils.h>

#include <QtCore/QThread>

namespace {
// The longest the manager's end waits, on the GUI thread, for the courseware
// worker. A render there gives up within milliseconds of its stop (the
// drawing itself goes on in the document library, whose end deals with
// it); a document's load or a picture's decode cannot be stopped and may
// take seconds. A worker left running is inside the document library or
// about to end: should it still be inside when the process exits, the
// library ends the process without the libraries' destructors.
const int kWorkerEndWaitMs = 500;
} // namespace

RCTQWhiteBoardManager::RCTQWhiteBoardManager()
    : ViewManager("RCTQWhiteBoardManager")
{
    // Set before a factory can exist here, since documentFactory() makes it only on request. The
    // destructor tests the same flag before it dumps the library's objects.
    MlObject::enableDebug(wexa_enable_debug != 0);
}

RCTQWhiteBoardManager::~RCTQWhiteBoardManager()
{
    // The manager's loads and the renderers run on the worker: it ends
    // first, so nothing there still uses the manager or the factory. The
    // manager reads its thread as it goes, so the thread object goes after.
    // A worker still busy after the wait keeps all three, left running
    // until the process ends.
    if (m_cwareThread) {
        // quit() only asks the thread's event loop to end. Work already running there carries on
        // until it returns to the loop, which is why the bounded wait follows.
        m_cwareThread->quit();
        if (!m_cwareThread->wait(kWorkerEndWaitMs)) {
            wexa_warning(VoTag::WhiteBdMgr, "courseware thread still busy after %d ms; left running",
                         kWorkerEndWaitMs);
            // Nulling the three pointers turns their deletes below into no-ops. Deleting a QThread
            // that still runs aborts the program, and the worker may still be using the manager
            // and the factory. The HTTP client is not part of this set and is deleted either way.
            m_cwareThread = nullptr;
            m_cwareManager = nullptr;
            m_docFactory = nullptr;
        }
    }
    // Services that were never requested are still null, and deleting null does nothing, so no
    // checks are needed. The factory goes after the courseware manager, which was given a pointer
    // to it.
    delete m_httpClient;
    delete m_cwareManager;
    delete m_cwareThread;
    delete m_docFactory;
    // Comes after the deletes, so that what they release is gone by the time of the dump. After a
    // timed-out wait the manager and the factory still exist at this point.
    if (wexa_enable_debug)
        MlObject::dumpObjects();
}

// Each call makes a new view and hands it this manager, which is also the data provider for the
// shared services.
WEXAView *RCTQWhiteBoardManager::createView() { return new RCTQWhiteBoard(this); }

WEXAShadowView *RCTQWhiteBoardManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// The voEvent strings are signal signatures in the form that Qt's SIGNAL() macro yields: the digit
// 2, then the signature. The compiler does not check them, so a signal that is renamed or given
// other arguments must be changed here by hand too.
const WEXAPropConfig *RCTQWhiteBoardManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every whiteboard view. The kind-1
    // events are the view's gates: the view sends them itself.
    static const WEXAPropTable table{
        {QStringLiteral("toolBarPos"), voProp("int")},
        {QStringLiteral("toolButton"), voProp("int")},
        {QStringLiteral("currentTool"), voProp("int")},
        {QStringLiteral("toolboxItems"), voProp("QVariant")},
        {QStringLiteral("penWidth"), voProp("int")},
        {QStringLiteral("penColor"), voTypedProp(QMetaType::QColor)},
        {QStringLiteral("textSize"), voProp("int")},
        {QStringLiteral("textColor"), voTypedProp(QMetaType::QColor)},
        {QStringLiteral("maxItem"), voProp("int")},
        {QStringLiteral("maxUndoStack"), voProp("int")},
        {QStringLiteral("undoLimit"), voProp("int")},
        {QStringLiteral("roomId"), voProp("int")},
        {QStringLiteral("userId"), voProp("int")},
        {QStringLiteral("socketId"), voProp("int")},
        {QStringLiteral("courseStep"), voProp("int")},
        {QStringLiteral("pageCount"), voProp("int")},
        {QStringLiteral("autoSceneSize"), voProp("bool")},
        {QStringLiteral("enableScroll"), voProp("bool")},
        {QStringLiteral("enableCoalesce"), voProp("bool")},
        {QStringLiteral("isSpeaker"), voProp("bool")},
        {QStringLiteral("enableLaser"), voProp("bool")},
        {QStringLiteral("lockToolBar"), voProp("bool")},
        {QStringLiteral("showNaviBar"), voProp("bool")},
        {QStringLiteral("hideOnSShot"), voProp("bool")},
        {QStringLiteral("courseWare"), voProp("QString")},
        {QStringLiteral("viewSize"), voTypedProp(QMetaType::QSize)},
        {QStringLiteral("hsceneSize"), voTypedProp(QMetaType::QSize)},
        {QStringLiteral("vsceneSize"), voTypedProp(QMetaType::QSize)},
        {QStringLiteral("viewport"), voTypedProp(QMetaType::QRect)},
        {QStringLiteral("sceneColor"), voTypedProp(QMetaType::QColor)},
        {QStringLiteral("viewportColor"), voTypedProp(QMetaType::QColor)},
        {QStringLiteral("scaleFactor"), voProp("qreal")},
        {QStringLiteral("onEvent"), voProp(VoEventTypeName)},
        {QStringLiteral("onError"), voProp(VoEventTypeName)},
        {QStringLiteral("onCourseWare"), voProp(VoEventTypeName)},
        {QStringLiteral("onCoursePage"), voProp(VoEventTypeName)},
        {QStringLiteral("onPageList"), voProp(VoEventTypeName)},
        {QStringLiteral("onFormUpdate"), voProp(VoEventTypeName)},
        {QStringLiteral("onFormRaise"), voProp(VoEventTypeName)},
        {QStringLiteral("onViewport"), voEvent("2viewportChanged(int, const QRect&, qreal)", VoProp::Frequent)},
        {QStringLiteral("onUndoRedoState"), voEvent("2onUndoRedoState(bool, bool)")},
        {QStringLiteral("onScaleFactor"), voEvent("2onScaleFactor(qreal)")},
        {QStringLiteral("onEnableLaser"), voEvent("2onEnableLaser(bool)")},
        {QStringLiteral("onScreenShot"), voEvent("2onScreenShot(bool)")},
        {QStringLiteral("onHideOnSShot"), voEvent("2onHideOnSShot(bool)")},
        {QStringLiteral("onZoomFit"), voEvent("2onZoomFit()")},
        {QStringLiteral("onZoomIn"), voEvent("2onZoomIn()")},
        {QStringLiteral("onZoomOut"), voEvent("2onZoomOut()")},
        {QStringLiteral("onToolbox"), voEvent("2onToolbox(const QRect&)")},
        {QStringLiteral("onTool"), voEvent("2onTool(const QString&)")},
    };
    // The table holds nothing of the instance that first built it, so one static copy can serve a
    // later manager as well. The instance is passed separately on each call, with ViewManager
    // named as the class to chain to.
    return voChainProps<ViewManager>(table, this, key, list);
}

MlDocFactory *RCTQWhiteBoardManager::documentFactory()
{
    if (!m_docFactory) {
        m_docFactory = new MlDocFactory;
        // The plugins are registered once, in the same step that makes the factory, so a caller is
        // not handed one without them. The factory stays owned by this object.
        m_docFactory->registerAllPlugins();
    }
    return m_docFactory;
}

QCWareManager *RCTQWhiteBoardManager::courseWareManager()
{
    // The manager is the last thing made below, so when it exists its thread and factory have been
    // set too.
    if (m_cwareManager)
        return m_cwareManager;
    if (!m_cwareThread) {
        m_cwareThread = new QThread;
        m_cwareThread->setObjectName(QStringLiteral("whiteboard courseware"));
        // The thread is running before the manager receives it. With no run() override it just
        // serves its event loop, idle until work is posted to it.
        m_cwareThread->start(QThread::InheritPriority);
    }
    // It has no parent and is deleted by hand in the destructor, once the worker has ended.
    m_cwareManager = new QCWareManager;
    m_cwareManager->setWorkThread(m_cwareThread);
    // Makes the factory now if nobody has asked for it yet, so it exists before the first
    // courseware is loaded. QCourseWare::loadPdf() fails every PDF when the manager has no factory
    // to give.
    m_cwareManager->setDocFactory(documentFactory());
    return m_cwareManager;
}

WEXAHttpClient *RCTQWhiteBoardManager::httpClient()
{
    // The same client is returned until the destructor deletes it, so callers must neither delete
    // it nor keep it beyond this manager.
    if (!m_httpClient)
        m_httpClient = new WEXAHttpClient;
    return m_httpClient;
}

QWhiteBoard *RCTQWhiteBoardManager::findBoard(const QVariant &reactTag) const
{
    // A tag that does not convert to a number becomes 0 and is looked up as 0. The log tag is
    // passed along for the lookup's own message.
    RCTQWhiteBoard *view = voFindView<RCTQWhiteBoard>(this, reactTag.toInt(), VoTag::WhiteBdMgr);
    // Null means either no such view or a view without a board; callers need just this one test
    // before they use the result.
    return view ? view->board() : nullptr;
}

QWBFormArea *RCTQWhiteBoardManager::findFormArea(const QVariant &reactTag) const
{
    // The same lookup as in findBoard(), but it answers the view's form area, on which the form
    // methods below act instead of on the board.
    RCTQWhiteBoard *view = voFindView<RCTQWhiteBoard>(this, reactTag.toInt(), VoTag::WhiteBdMgr);
    return view ? view->formArea() : nullptr;
}

void RCTQWhiteBoardManager::setCurrentTool(const QVariant &reactTag, const QVariant &button)
{
    // A button that is not a number arrives as 0, because toInt() answers 0 when it cannot
    // convert.
    if (QWhiteBoard *board = findBoard(reactTag))
        board->setCurrentTool(button.toInt());
}

void RCTQWhiteBoardManager::gotoPrevPage(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->gotoPrevPage();
}

void RCTQWhiteBoardManager::gotoNextPage(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->gotoNextPage();
}

void RCTQWhiteBoardManager::gotoFirstPage(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->gotoFirstPage();
}

void RCTQWhiteBoardManager::gotoLastPage(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->gotoLastPage();
}

void RCTQWhiteBoardManager::setCourseWare(const QVariant &reactTag, const QVariant &courseWare,
                                          const QVariant &courseStep, const QVariant &pageCount)
{
    // One lookup serves the three setters, so path, step and count reach the same board. A missing
    // or non-numeric step or count is passed as 0.
    QWhiteBoard *board = findBoard(reactTag);
    if (!board)
        return;
    board->setCourseWarePath(courseWare.toString());
    board->setCourseStep(courseStep.toInt());
    board->setPageCount(pageCount.toInt());
}

void RCTQWhiteBoardManager::annotMessage(const QVariant &reactTag, const QVariant &data)
{
    // The message goes on as the raw variant; nothing is unpacked here.
    if (QWhiteBoard *board = findBoard(reactTag))
        board->annotMessage(data);
}

void RCTQWhiteBoardManager::enableScroll(const QVariant &reactTag, const QVariant &enabled)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->setEnableScroll(enabled.toBool());
}

void RCTQWhiteBoardManager::setViewport(const QVariant &reactTag, const QVariant &value)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->setViewportRect(wexa_variant_to_rect(value));
}

void RCTQWhiteBoardManager::setScaleFactor(const QVariant &reactTag, const QVariant &scale)
{
    // A scale that is not a number reaches the board as 0.0.
    if (QWhiteBoard *board = findBoard(reactTag))
        board->setScaleFactor(scale.toDouble());
}

void RCTQWhiteBoardManager::ensureVisible(const QVariant &reactTag, const QVariant &rect)
{
    // Unlike in setViewport(), the rectangle is passed on unconverted, so its form is the board's
    // to read.
    if (QWhiteBoard *board = findBoard(reactTag))
        board->ensureVisibleLater(rect);
}

void RCTQWhiteBoardManager::setAnnotations(const QVariant &reactTag, const QVariant &whiteboardId,
                                           const QVariant &annots)
{
    // Only the id is converted, a non-numeric one to 0; the annotations keep the shape the script
    // gave them.
    if (QWhiteBoard *board = findBoard(reactTag))
        board->setAnnotations(whiteboardId.toInt(), annots);
}

void RCTQWhiteBoardManager::undo(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->undoTriggered();
}

void RCTQWhiteBoardManager::redo(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->redoTriggered();
}

void RCTQWhiteBoardManager::clearUndoStack(const QVariant &reactTag, const QVariant &whiteboardId)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->clearUndoStack(whiteboardId.toInt());
}

void RCTQWhiteBoardManager::deleteSelected(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->deleteSelected();
}

void RCTQWhiteBoardManager::clearAllItems(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->clearTriggered();
}

void RCTQWhiteBoardManager::addImageItem(const QVariant &reactTag, const QVariant &fileName)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->addImageItem(fileName.toString());
}

void RCTQWhiteBoardManager::pasteImageItem(const QVariant &reactTag)
{
    if (QWhiteBoard *board = findBoard(reactTag))
        board->pasteImageTriggered();
}

void RCTQWhiteBoardManager::addForm(const QVariant &reactTag, const QVariant &info)
{
    // A value that is not a map becomes an empty one, and the form area is still called with it.
    // The same holds for the update, raise, remove and measure methods.
    if (QWBFormArea *area = findFormArea(reactTag))
        area->addForm(info.toMap());
}

void RCTQWhiteBoardManager::updateForm(const QVariant &reactTag, const QVariant &info)
{
    if (QWBFormArea *area = findFormArea(reactTag))
        area->updateForm(info.toMap());
}

void RCTQWhiteBoardManager::raiseForm(const QVariant &reactTag, const QVariant &info)
{
    if (QWBFormArea *area = findFormArea(reactTag))
        area->raiseForm(info.toMap());
}

void RCTQWhiteBoardManager::removeForm(const QVariant &reactTag, const QVariant &info)
{
    if (QWBFormArea *area = findFormArea(reactTag))
        area->removeForm(info.toMap());
}

void RCTQWhiteBoardManager::setForms(const QVariant &reactTag, const QVariant &infos)
{
    // A value that is not a list becomes an empty list, which is passed on like any other.
    if (QWBFormArea *area = findFormArea(reactTag))
        area->setForms(infos.toList());
}

void RCTQWhiteBoardManager::measureForm(const QVariant &reactTag, const QVariant &info, const QVariant &callback)
{
    WEXABridge *bridge = this->bridge();
    // Without a bridge there is no way to deliver the callback, so the form is not measured
    // either.
    if (!bridge)
        return;
    QWBFormArea *area = findFormArea(reactTag);
    // A default QRect has its corners at (0, 0) and (-1, -1), so its width is -1 - 0 + 1 = 0 and
    // its height likewise. That gives the answer [0, 0, 0, 0] without a separate branch.
    const QRect rect = area ? area->measureForm(info.toMap()) : QRect();
    // Reached whether or not a form area was found, so the caller is answered in both cases.
    bridge->enqueueCallback(callback, QVariantList{rect.x(), rect.y(), rect.width(), rect.height()});
}

// Only stores the flag; boards that already exist are not told here. By QVariant's rules the
// strings "false", "0" and "" count as false, other strings as true.
void RCTQWhiteBoardManager::enableOpenGL(const QVariant &enabled) { m_openGL = enabled.toBool(); }
