#ifndef RCTQWHITEBOARDMANAGER_H
#define RCTQWHITEBOARDMANAGER_H

#include "voguiglobal.h"
#include "whiteboard/qwbdataprovider.h"

#include <wexaview.h>

class QThread;
class QWBFormArea;
class QWhiteBoard;
class RCTQWhiteBoard;

// View manager of the whiteboard view (RCTQWhiteBoard): its prop table, the
// scripts' methods on a view's board and forms, and the data provider of its
// boards: it owns the services that every board and courseware view of one
// runtime shares, made on first use.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread, where its methods and data-provider operations run.
class RCTQWhiteBoardManager : public ViewManager, public QWBDataProvider
{
    Q_OBJECT
public:
    RCTQWhiteBoardManager();
    // Ends the courseware worker thread (waiting a moment for the load or
    // render it runs), then deletes the network manager, the courseware
    // manager and the document factory. A worker still busy then is left
    // running with the courseware manager and the factory, said in a warning.
    ~RCTQWhiteBoardManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    MlDocFactory *documentFactory() override;
    // Made on the first call with its worker thread, started at once at the
    // inherited priority; every later call answers the same one.
    QCWareManager *courseWareManager() override;
    // Made on the first call, on the GUI thread.
    WEXAHttpClient *httpClient() override;

    // Handed to each board made afterwards.
    bool isOpenGLEnabled() const { return m_openGL; }

    // Each method acts on the whiteboard view of reactTag; a tag of no such
    // view logs "invalid view: %d" and does nothing else.
    Q_INVOKABLE WEXA_METHOD_UI void setCurrentTool(const QVariant &reactTag, const QVariant &button);
    Q_INVOKABLE WEXA_METHOD_UI void gotoPrevPage(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void gotoNextPage(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void gotoFirstPage(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void gotoLastPage(const QVariant &reactTag);
    // The path first, then the step and the page count.
    Q_INVOKABLE WEXA_METHOD_UI void setCourseWare(const QVariant &reactTag, const QVariant &courseWare,
                                                  const QVariant &courseStep, const QVariant &pageCount);
    // One peer message {wid, msg, data}; the board checks it.
    Q_INVOKABLE WEXA_METHOD_UI void annotMessage(const QVariant &reactTag, const QVariant &data);
    Q_INVOKABLE WEXA_METHOD_UI void enableScroll(const QVariant &reactTag, const QVariant &enabled);
    Q_INVOKABLE WEXA_METHOD_UI void setViewport(const QVariant &reactTag, const QVariant &value);
    Q_INVOKABLE WEXA_METHOD_UI void setScaleFactor(const QVariant &reactTag, const QVariant &scale);
    Q_INVOKABLE WEXA_METHOD_UI void ensureVisible(const QVariant &reactTag, const QVariant &rect);
    Q_INVOKABLE WEXA_METHOD_UI void setAnnotations(const QVariant &reactTag, const QVariant &whiteboardId,
                                                   const QVariant &annots);
    Q_INVOKABLE WEXA_METHOD_UI void undo(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void redo(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void clearUndoStack(const QVariant &reactTag, const QVariant &whiteboardId);
    Q_INVOKABLE WEXA_METHOD_UI void deleteSelected(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void clearAllItems(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void addImageItem(const QVariant &reactTag, const QVariant &fileName);
    Q_INVOKABLE WEXA_METHOD_UI void pasteImageItem(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void addForm(const QVariant &reactTag, const QVariant &info);
    Q_INVOKABLE WEXA_METHOD_UI void updateForm(const QVariant &reactTag, const QVariant &info);
    Q_INVOKABLE WEXA_METHOD_UI void raiseForm(const QVariant &reactTag, const QVariant &info);
    Q_INVOKABLE WEXA_METHOD_UI void removeForm(const QVariant &reactTag, const QVariant &info);
    Q_INVOKABLE WEXA_METHOD_UI void setForms(const QVariant &reactTag, const QVariant &infos);
    // Answers [x, y, width, height] of the form in the view; [0, 0, 0, 0]
    // for no such form, and also for a tag of no whiteboard view, so that a
    // script's promise always settles.
    Q_INVOKABLE WEXA_METHOD_UI void measureForm(const QVariant &reactTag, const QVariant &info,
                                                const QVariant &callback);
    // Acts on no view.
    Q_INVOKABLE WEXA_METHOD_UI void enableOpenGL(const QVariant &enabled);

private:
    QWhiteBoard *findBoard(const QVariant &reactTag) const;
    QWBFormArea *findFormArea(const QVariant &reactTag) const;

    QThread *m_cwareThread = nullptr;
    MlDocFactory *m_docFactory = nullptr;
    QCWareManager *m_cwareManager = nullptr;
    WEXAHttpClient *m_httpClient = nullptr;
    bool m_openGL = true;
};

#endif // RCTQWHITEBOARDMANAGER_H
