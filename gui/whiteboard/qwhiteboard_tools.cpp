// The board's tool actions: the tool-button mask turned into the tool bar's
// actions, the current tool with its cursor and drag mode, and the buttons
// kept in step with the tool. GUI thread only: the properties are written
// by the board's view there and the actions' signals arrive there.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/undo/qwbundostack.h"

#include "core/services/rctqsysutils.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QActionGroup>

#include <cmath>


// Turns a bit mask into the tool bar's actions and keeps the current tool, its cursor, the drag
// mode and the buttons in agreement. A new mask enters through setToolButton(), which ends running
// work, takes the bar down, settles the tool, and then rebuilds the actions before the bar. A
// chosen tool enters through setCurrentTool(), which updates the scene and the cursor and emits
// toolChanged() last. setToolCursor() also remembers the last tool of each group, and
// setupActions() reads these to pick pictures and check marks. An action pointer is null while its
// button is absent, so its users test it first.
static QString trBoard(const char *text)
{
    return QCoreApplication::translate("QWhiteBoard", text);
}

// Holds source text that is merely marked for translation. setLook() translates it when an action
// receives it, since these static tables are filled before a translator can be installed.
struct ToolLook
{
    int tool;
    const char *icon;
    const char *toolTip;
};

// The pictures and tooltips of the tools of the Lines and Shapes buttons, in
// the order of their sub-actions.
static const ToolLook kLineTools[] = {
    { QWBTool::Pencil, ":/wbres/pen.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Pencil") },
    { QWBTool::Line, ":/wbres/line.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Line") },
    { QWBTool::DashLine, ":/wbres/dash.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Dash line") },
    { QWBTool::Arrow, ":/wbres/arrow.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Arrow") },
};
// The first entry doubles as the fallback of lookOf(), so reordering this table also changes the
// picture shown for an unknown tool.
static const ToolLook kShapeTools[] = {
    { QWBTool::Rectangle, ":/wbres/rect.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Rectangle") },
    { QWBTool::Ellipse, ":/wbres/ellipse.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Ellipse") },
    { QWBTool::IsoTriangle, ":/wbres/itrian.png",
      QT_TRANSLATE_NOOP("QWhiteBoard", "Isosceles triangle") },
    { QWBTool::RightTriangle, ":/wbres/rtrian.png",
      QT_TRANSLATE_NOOP("QWhiteBoard", "Right triangle") },
};
// Shared by the cursor button and its Select entry, and used again by updateToolActions() when the
// tool changes.
static const char *const kCursorTip = QT_TRANSLATE_NOOP("QWhiteBoard", "Cursor");
static const char *const kLaserTip = QT_TRANSLATE_NOOP("QWhiteBoard", "Laser pointer");
static const char kCursorIcon[] = ":/wbres/cursor.png";
static const char kLaserIcon[] = ":/wbres/laser.png";

// The look of a group's tool; the first entry for a tool not in the group.
template <size_t N>
static const ToolLook &lookOf(const ToolLook (&table)[N], int tool)
{
    // Asked for Arrow, the line table returns its fourth entry; asked for Rectangle, it returns
    // Pencil. The reference points into a static table, so callers may keep it.
    for (const ToolLook &look : table) {
        if (look.tool == tool)
            return look;
    }
    return table[0];
}

static void setLook(QAction *action, const char *icon, const char *toolTip)
{
    action->setIcon(QIcon(QLatin1String(icon)));
    action->setToolTip(trBoard(toolTip));
}

static void setCheckedIf(QAction *action, bool checked)
{
    // Comes first because only a checkable action can be checked.
    action->setCheckable(true);
    action->setChecked(checked);
}

// The sub-actions of a tool group, one per tool, each checked when it is
// the group's last tool.
template <size_t N>
static void addToolSubActions(QWBAction *button, const ToolLook (&table)[N], int groupTool,
                              QWhiteBoard *board, void (QWhiteBoard::*slot)())
{
    for (const ToolLook &look : table) {
        QWBAction *sub = button->addAction();
        // The command carries the tool, which lets one slot serve the whole group by reading its
        // sender.
        sub->setCommand(look.tool);
        setLook(sub, look.icon, look.toolTip);
        // If the group's tool is not in the table, no entry is checked, although the button shows
        // the first entry's picture.
        setCheckedIf(sub, look.tool == groupTool);
        QObject::connect(sub, &QAction::triggered, board, slot);
    }
}

// Ends a move, a resize, a drawing and an edit before the tools change.
void QWhiteBoardPrivate::endAllAction()
{
    // Also called when the tool bar moves to another edge, and does nothing while there is no
    // scene.
    if (scene)
        scene->endAllAction();
}

QWBAction *QWhiteBoardPrivate::makeButton(const char *icon, const char *toolTip)
{
    // The group is the parent and so the owner, which is what clearActions() relies on. It must
    // exist before the first button is made.
    QWBAction *action = new QWBAction(actionGroup);
    // Cursor, Color and Lock pass null because their look depends on state; setupActions() sets it
    // after this call.
    if (icon)
        setLook(action, icon, toolTip);
    return action;
}

void QWhiteBoardPrivate::setupActions(int mask)
{
    using namespace QWBTool;
    // Each block below runs when its bit is set and its pointer is null, so a call adds just the
    // buttons that are absent. The order of the blocks is the order of the list toolActions()
    // returns.
    if (!actionGroup)
        actionGroup = new QActionGroup(board);
    // Buttons alone enter the list. Sub-actions are connected where they are made and are reached
    // through their button.
    auto append = [this](QWBAction *button, void (QWhiteBoard::*slot)()) {
        QObject::connect(button, &QAction::triggered, board, slot);
        actions.append(button);
    };

    if ((mask & CursorButton) && !cursorAction) {
        const bool withLaser = mask & LaserSubAction;
        // The group may still remember Laser from an earlier mask, and without the sub-action that
        // tool has no entry to come from.
        if (!withLaser)
            cursorGroupTool = Select;
        cursorAction = makeButton(nullptr, nullptr);
        if (withLaser && cursorGroupTool == Laser)
            setLook(cursorAction, kLaserIcon, kLaserTip);
        else
            setLook(cursorAction, kCursorIcon, kCursorTip);
        cursorAction->setCheckable(true);
        // With the laser the button stands for a group, and toolTriggered() looks up its checked
        // entry. Without it there are no entries, so the button carries Select itself.
        cursorAction->setCommand(withLaser ? 0 : Select);
        if (withLaser) {
            QWBAction *cursor = cursorAction->addAction();
            cursor->setCommand(Select);
            setLook(cursor, kCursorIcon, kCursorTip);
            setCheckedIf(cursor, cursorGroupTool == Select);
            QObject::connect(cursor, &QAction::triggered, board, &QWhiteBoard::toolTriggered);
            laserAction = cursorAction->addAction();
            laserAction->setCommand(Laser);
            // Gives the new action its icon and tooltip from enableLaser, so the state outlives a
            // rebuild. The pointer has to be assigned before this call.
            updateLaserState();
            QObject::connect(laserAction, &QAction::triggered, board, &QWhiteBoard::laserTriggered);
        }
        append(cursorAction, &QWhiteBoard::toolTriggered);
    }
    if ((mask & LinesButton) && !linesAction) {
        const ToolLook &look = lookOf(kLineTools, lineGroupTool);
        // The picture is that of the tool last used in the group, so a rebuild does not set the
        // button back to Pencil.
        linesAction = makeButton(look.icon, look.toolTip);
        linesAction->setCheckable(true);
        addToolSubActions(linesAction, kLineTools, lineGroupTool, board, &QWhiteBoard::toolTriggered);
        append(linesAction, &QWhiteBoard::toolTriggered);
    }
    if ((mask & ShapesButton) && !shapesAction) {
        const ToolLook &look = lookOf(kShapeTools, shapeGroupTool);
        shapesAction = makeButton(look.icon, look.toolTip);
        shapesAction->setCheckable(true);
        addToolSubActions(shapesAction, kShapeTools, shapeGroupTool, board,
                          &QWhiteBoard::toolTriggered);
        append(shapesAction, &QWhiteBoard::toolTriggered);
    }
    if ((mask & ScreenShotButton) && !screenShotAction) {
        screenShotAction = makeButton(":/wbres/screenshot.png",
                                      QT_TRANSLATE_NOOP("QWhiteBoard", "ScreenShot"));
        screenShotAction->setUseMenu(true);
        // closePopup() reads this mark and hides the toggle button along with the popup.
        screenShotAction->setIsScreenShot(true);
        QWBAction *shot = screenShotAction->addAction();
        shot->setText(trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "ScreenShot")));
        QObject::connect(shot, &QAction::triggered, board, &QWhiteBoard::screenshotTriggered);
        hideOnSShotAction = screenShotAction->addAction();
        hideOnSShotAction->setText(
                trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Hide Window On ScreenShot")));
        // The mark is not set here, because openPopup() copies it from hideOnSShot before the menu
        // shows.
        hideOnSShotAction->setCheckable(true);
        QObject::connect(hideOnSShotAction, &QAction::triggered, board,
                         &QWhiteBoard::hideOnSShotTriggered);
        append(screenShotAction, &QWhiteBoard::screenshotTriggered);
    }
    if ((mask & ImageButton) && !imageAction) {
        imageAction = makeButton(":/wbres/image.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Image"));
        imageAction->setUseMenu(true);
        // The menu finds its entries by position (the separator is 2).
        QWBAction *local = imageAction->addAction();
        local->setText(trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Local Image")));
        // Queued, so the slot runs from the event loop after the click has been handled, not
        // inside the triggered signal.
        QObject::connect(local, &QAction::triggered, board, &QWhiteBoard::imageTriggered,
                         Qt::QueuedConnection);
        QWBAction *paste = imageAction->addAction();
        paste->setText(trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Paste From Clipboard")));
        QObject::connect(paste, &QAction::triggered, board, &QWhiteBoard::pasteImageTriggered,
                         Qt::QueuedConnection);
        // Takes position 2, after Local Image at 0 and Paste at 1, which puts the rotations at 3
        // and 4. openPopup() enables entries by these numbers, so inserting or moving one means
        // changing its constants too.
        imageAction->addAction()->setSeparator(true);
        QWBAction *left = imageAction->addAction();
        left->setText(trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Rotate Left")));
        QObject::connect(left, &QAction::triggered, board, &QWhiteBoard::rotateLeftTriggered);
        QWBAction *right = imageAction->addAction();
        right->setText(trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Rotate Right")));
        QObject::connect(right, &QAction::triggered, board, &QWhiteBoard::rotateRightTriggered);
        append(imageAction, &QWhiteBoard::imageTriggered);
    }
    if ((mask & TextButton) && !textAction) {
        static const char *const names[] = {
            QT_TRANSLATE_NOOP("QWhiteBoard", "Small"), QT_TRANSLATE_NOOP("QWhiteBoard", "Middle"),
            QT_TRANSLATE_NOOP("QWhiteBoard", "Large"), QT_TRANSLATE_NOOP("QWhiteBoard", "XLarge")
        };
        // Sizes of the menu labels alone. The entry drawn at 15 pixels is choice 3, which sets the
        // board's text to 38.
        static const int shownSizes[] = { 9, 12, 15, 18 };
        textAction = makeButton(":/wbres/text.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Text"));
        textAction->setCheckable(true);
        for (int i = 0; i < 4; ++i) {
            QWBAction *sub = textAction->addAction();
            // Starts at 1 because textTriggered() takes 0 for the button itself.
            sub->setCommand(i + 1);
            sub->setText(trBoard(names[i]));
            QFont font = sub->font();
            font.setPixelSize(shownSizes[i]);
            sub->setFont(font);
            setCheckedIf(sub, i + 1 == textSizeIndex);
            QObject::connect(sub, &QAction::triggered, board, &QWhiteBoard::textTriggered);
        }
        append(textAction, &QWhiteBoard::textTriggered);
    }
    // Delete is an entry of the Erase button, so a mask with Delete alone still makes Erase.
    if ((mask & (EraseButton | DeleteButton)) && !eraseAction) {
        eraseAction = makeButton(":/wbres/erase.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Erase"));
        eraseAction->setCheckable(true);
        eraseAction->setCommand(Erase);
        append(eraseAction, &QWhiteBoard::eraseTriggered);
    }
    if ((mask & DeleteButton) && !deleteAction && eraseAction) {
        deleteAction = eraseAction->addAction();
        setLook(deleteAction, ":/wbres/delete.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Delete"));
        QObject::connect(deleteAction, &QAction::triggered, board, &QWhiteBoard::deleteTriggered);
    }
    if ((mask & ClearButton) && !clearAction) {
        const char *tip = QT_TRANSLATE_NOOP("QWhiteBoard", "Clear");
        // Clear becomes an entry of Erase when that button exists, and a button of its own
        // otherwise. This block must therefore stay after the one that makes Erase.
        if (eraseAction) {
            clearAction = eraseAction->addAction();
            setLook(clearAction, ":/wbres/clear.png", tip);
            QObject::connect(clearAction, &QAction::triggered, board, &QWhiteBoard::clearTriggered);
        } else {
            clearAction = makeButton(":/wbres/clear.png", tip);
            append(clearAction, &QWhiteBoard::clearTriggered);
        }
    }
    if ((mask & ColorButton) && !colorAction) {
        static const char *const icons[] = { ":/wbres/color_black.png", ":/wbres/color_red.png",
                                             ":/wbres/color_green.png", ":/wbres/color_yellow.png" };
        colorAction = makeButton(nullptr, nullptr);
        // A remembered index outside the four choices leaves the button without a picture instead
        // of reading past the list.
        if (penColorIndex >= 1 && penColorIndex <= 4)
            colorAction->setIcon(QIcon(QLatin1String(icons[penColorIndex - 1])));
        colorAction->setToolTip(trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Color")));
        for (int i = 0; i < 4; ++i) {
            QWBAction *sub = colorAction->addAction();
            sub->setCommand(i + 1);
            sub->setIcon(QIcon(QLatin1String(icons[i])));
            setCheckedIf(sub, i + 1 == penColorIndex);
            QObject::connect(sub, &QAction::triggered, board, &QWhiteBoard::colorTriggered);
        }
        append(colorAction, &QWhiteBoard::colorTriggered);
    }
    if ((mask & ThicknessButton) && !thickAction) {
        thickAction = makeButton(":/wbres/thick.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Thickness"));
        for (int i = 0; i < 4; ++i) {
            QWBAction *sub = thickAction->addAction();
            sub->setCommand(i + 1);
            // The file number equals the command: i = 0 loads thick_1.png for choice 1.
            sub->setIcon(QIcon(QStringLiteral(":/wbres/thick_%1.png").arg(i + 1)));
            setCheckedIf(sub, i + 1 == penSizeIndex);
            QObject::connect(sub, &QAction::triggered, board, &QWhiteBoard::thickTriggered);
        }
        append(thickAction, &QWhiteBoard::thickTriggered);
    }
    if ((mask & ToolboxButton) && !toolboxAction) {
        toolboxAction = makeButton(":/wbres/toolbox.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Toolbox"));
        append(toolboxAction, &QWhiteBoard::toolboxTriggered);
    }
    if ((mask & UndoButton) && !undoAction) {
        undoAction = makeButton(":/wbres/undo.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Undo"));
        append(undoAction, &QWhiteBoard::undoTriggered);
    }
    if ((mask & RedoButton) && !redoAction) {
        redoAction = makeButton(":/wbres/redo.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Redo"));
        append(redoAction, &QWhiteBoard::redoTriggered);
    }
    if ((mask & ZoomButton) && !zoomAction) {
        // A click on the button itself fits the window; zooming out and in are its two entries.
        zoomAction = makeButton(":/wbres/zoomfit.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Fit Window"));
        QWBAction *out = zoomAction->addAction();
        setLook(out, ":/wbres/zoomout.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Zoom Out"));
        QObject::connect(out, &QAction::triggered, board, &QWhiteBoard::zoomOutTriggered);
        QWBAction *in = zoomAction->addAction();
        setLook(in, ":/wbres/zoomin.png", QT_TRANSLATE_NOOP("QWhiteBoard", "Zoom In"));
        QObject::connect(in, &QAction::triggered, board, &QWhiteBoard::zoomInTriggered);
        append(zoomAction, &QWhiteBoard::zoomFitTriggered);
    }
    if ((mask & LockButton) && !lockAction) {
        lockAction = makeButton(nullptr, nullptr);
        // Called directly to give the new button its icon and tooltip. It returns early on a null
        // lockAction, so the assignment has to come first.
        board->onLockChanged();
        append(lockAction, &QWhiteBoard::lockTriggered);
    }

    // New actions know nothing of the history, so the state is read from the stack again. Without
    // a stack both count as disabled.
    setUndoEnabled(undoStack && undoStack->canUndo());
    setRedoEnabled(undoStack && undoStack->canRedo());
    updateUndoRedoState();
    board->onToolChanged();
}

void QWhiteBoardPrivate::clearActions()
{
    // Every button is a child of the group and owns its sub-actions: the
    // group takes them all, each once.
    delete actionGroup;
    // setupActions() tests this pointer to decide whether to make a new group.
    actionGroup = nullptr;
    // Must name every action field. setupActions() skips a button whose pointer is set, so a field
    // left out would keep pointing at a deleted action and its button would not come back.
    for (QWBAction **field :
         { &cursorAction, &laserAction, &linesAction, &shapesAction, &screenShotAction,
           &hideOnSShotAction, &imageAction, &textAction, &eraseAction, &deleteAction,
           &clearAction, &colorAction, &thickAction, &toolboxAction, &undoAction, &redoAction,
           &zoomAction, &lockAction })
        *field = nullptr;
    actions.clear();
}

void QWhiteBoardPrivate::updateToolActions()
{
    using namespace QWBTool;
    QWBAction *button = nullptr;
    const int tool = m_currentTool;
    switch (tool) {
    case Select:
    case Laser:
        // The assignment is meant: the look changes if the button exists, and a null pointer falls
        // through to the return below.
        if ((button = cursorAction)) {
            if (tool == Select)
                setLook(button, kCursorIcon, kCursorTip);
            else
                setLook(button, kLaserIcon, kLaserTip);
        }
        break;
    case Pencil:
    case Line:
    case DashLine:
    case Arrow:
        if ((button = linesAction)) {
            const ToolLook &look = lookOf(kLineTools, tool);
            setLook(button, look.icon, look.toolTip);
        }
        break;
    case Rectangle:
    case Ellipse:
    case IsoTriangle:
    case RightTriangle:
        if ((button = shapesAction)) {
            const ToolLook &look = lookOf(kShapeTools, tool);
            setLook(button, look.icon, look.toolTip);
        }
        break;
    case Text:
        // Text and Erase have a fixed picture, so the button just needs its check mark.
        button = textAction;
        break;
    case Erase:
        button = eraseAction;
        break;
    default:
        break;
    }
    // Reached with no button for the tool, either because the mask leaves it out or because the
    // tool is None. The check marks then stay as they are.
    if (!button)
        return;
    button->setChecked(true);
    // The commands under Text are size choices 1 to 4, not tools, so searching them for a tool
    // number could check the wrong entry. Erase's entries carry no tool either.
    if (tool != Text && tool != Erase) {
        // Null when the group has no entry for the tool, as with a cursor button built without the
        // laser.
        if (QWBAction *sub = button->actionByCommand(tool))
            sub->setChecked(true);
    }
}

void QWhiteBoardPrivate::setToolCursor(int tool)
{
    using namespace QWBTool;
    QWidget *view = board->viewport();
    switch (tool) {
    case Select:
        // Remembered for the next setupActions(), which shows and checks this tool again after the
        // actions are rebuilt.
        cursorGroupTool = Select;
        view->setCursor(Qt::ArrowCursor);
        // Select alone turns the rubber band on; setCurrentTool() has switched dragging off just
        // before this call.
        board->setDragMode(QGraphicsView::RubberBandDrag);
        break;
    case Laser:
        cursorGroupTool = Laser;
        ensureLaserPixmap();
        // Given no hot spot, QCursor uses the centre of the pixmap, so the pointer marks the
        // middle of the picture.
        view->setCursor(QCursor(laserPixmap));
        break;
    case Pencil:
    case Line:
    case DashLine:
    case Arrow:
        lineGroupTool = tool;
        view->setCursor(Qt::CrossCursor);
        break;
    case Rectangle:
    case Ellipse:
    case IsoTriangle:
    case RightTriangle:
        shapeGroupTool = tool;
        view->setCursor(Qt::CrossCursor);
        break;
    case Text:
        view->setCursor(Qt::IBeamCursor);
        break;
    case Erase: {
        const double s = RCTQSysUtils::cursorImageScale();
        // Loaded and scaled on first use, then kept. A failed load leaves it null and is tried
        // again next time.
        if (eraseCursorPixmap.isNull()) {
            if (!eraseCursorPixmap.load(QStringLiteral(":/wbres/erase_cur.png")))
                wexa_warning(VoTag::WhiteBd, "load erase_cur.png error!!!");
            else if (s > 0 && s != 1)
                eraseCursorPixmap = eraseCursorPixmap.scaled(
                        int(std::trunc(eraseCursorPixmap.width() * s)),
                        int(std::trunc(eraseCursorPixmap.height() * s)), Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
        }
        // The hot spot scales with the picture to stay on the same detail: (6, 18) at scale 1
        // becomes (7, 22) at 1.25, cut to whole pixels.
        view->setCursor(QCursor(eraseCursorPixmap, int(std::trunc(6 * s)), int(std::trunc(18 * s))));
        break;
    }
    default:
        // The view keeps its previous cursor and no group tool is changed. None ends up here as
        // well.
        wexa_warning(VoTag::WhiteBd, "invalid tool: %d", tool);
        break;
    }
}

QList<QWBAction *> QWhiteBoard::toolActions() const
{
    // The list is a copy, but the actions are not: its pointers are good until the next
    // clearActions().
    return d->actions;
}

void QWhiteBoard::setToolButton(int mask)
{
    using namespace QWBTool;
    if (mask == d->toolButton)
        return;
    d->endAllAction();
    // Done while the old mask still stands, since takeDownToolBar() asks sideMode(), which reads
    // toolButton. It also removes the bar before clearActions() deletes the actions made for it.
    d->takeDownToolBar();
    d->toolButton = mask;
    // Tools and buttons share one set of bits, so a plain AND tells whether the new mask still
    // offers the current tool. If not, the tool falls back to None and the view to a plain arrow
    // without dragging.
    if (d->m_currentTool != None && !(d->m_currentTool & mask)) {
        d->m_currentTool = None;
        viewport()->setCursor(Qt::ArrowCursor);
        d->scene->updateItemFlags();
        dispatchEndAction();
        setDragMode(QGraphicsView::NoDrag);
    }
    // Also reached when the tool was dropped just above. PencilDefault wins over the cursor
    // button, and with neither bit the board stays without a tool.
    if (d->m_currentTool == None) {
        if (mask & PencilDefault) {
            d->m_currentTool = Pencil;
            d->scene->updateItemFlags();
            dispatchEndAction();
            setDragMode(QGraphicsView::NoDrag);
            viewport()->setCursor(Qt::CrossCursor);
        } else if (mask & CursorButton) {
            d->m_currentTool = Select;
            d->scene->updateItemFlags();
            dispatchEndAction();
            setDragMode(QGraphicsView::RubberBandDrag);
        }
    }
    // The old actions must go first, because setupActions() skips any button whose pointer is
    // still set. The tool is already settled here, and the bar is built last from the new mask.
    d->clearActions();
    d->setupActions(mask);
    d->putUpToolBar();
}

void QWhiteBoard::setCurrentTool(int tool)
{
    // Choosing the current tool again does nothing, so it does not interrupt a running edit.
    if (tool == d->m_currentTool)
        return;
    // Runs before the tool changes, so a drawing or edit in progress finishes under the tool that
    // began it.
    d->endAllAction();
    d->m_currentTool = tool;
    d->scene->updateItemFlags();
    dispatchEndAction();
    // Must precede setToolCursor(), which turns the rubber band on for Select; the other way
    // round, that mode would be lost.
    setDragMode(QGraphicsView::NoDrag);
    d->setToolCursor(tool);
    // Emitted last, so handlers find the new tool, its cursor and the remembered group tool
    // already in place.
    emit toolChanged();
}
