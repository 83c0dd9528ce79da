// The board's drawing style (pen, text and laser state), the tool bar's
// choice slots, and the commands that act on the selection. GUI thread only.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/items/qwbitem.h"
#include "whiteboard/scene/qwbscene.h"
#include "whiteboard/scene/qwbtools.h"

#include "core/services/rctqsysutils.h"
#include "whiteboard/wbtags.h"

#include <wexalog.h>
#include <wexautils.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>

#include <cmath>


// The tool bar's choices 1 to 4.
static const int kTextSizes[] = { 16, 26, 38, 56 };
// Read with choice - 1, so choice 3 gives a width of 4. Each of these tables has four entries, the
// same range isChoice() admits; a table of another length needs that check changed too.
static const int kPenWidths[] = { 1, 2, 4, 10 };
static const QRgb kPenColors[] = { qRgb(0, 0, 0), qRgb(200, 0, 0), qRgb(0, 160, 0),
                                   qRgb(250, 210, 0) };
// Same order as kPenColors, so choice 2 pairs qRgb(200, 0, 0) with the red picture. setupActions()
// keeps its own list of these paths for the new button and its entries, and both lists have to
// change together.
static const char *const kColorIcons[] = { ":/wbres/color_black.png", ":/wbres/color_red.png",
                                           ":/wbres/color_green.png", ":/wbres/color_yellow.png" };

// Guards the table lookups. An index of 0 or 5 fails, and the callers then keep the pen, font or
// icon they have.
static bool isChoice(int index)
{
    return index >= 1 && index <= 4;
}

static QString trBoard(const char *text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing
    // and returns the English source text.
    return QCoreApplication::translate("QWhiteBoard", text);
}

void QWhiteBoardPrivate::updateTextSize()
{
    if (isChoice(textSizeIndex))
        drawFont.setPixelSize(kTextSizes[textSizeIndex - 1]);
}

void QWhiteBoardPrivate::updatePenSize()
{
    if (isChoice(penSizeIndex))
        drawPen.setWidth(kPenWidths[penSizeIndex - 1]);
}

void QWhiteBoardPrivate::updatePenColor()
{
    // With an index outside 1 to 4 the pen keeps its colour, and the text pen still takes that
    // colour below.
    if (isChoice(penColorIndex))
        drawPen.setColor(QColor(kPenColors[penColorIndex - 1]));
    // A colour choice colours text as well.
    textPen.setColor(drawPen.color());
}

void QWhiteBoardPrivate::updateLaserState()
{
    // The action exists while the mask has both the cursor button and the laser sub-action. A
    // state set without it is not lost: setupActions() calls this again once it has made the
    // action.
    if (!laserAction)
        return;
    const QString title = trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Laser pointer"));
    if (enableLaser) {
        laserAction->setIcon(QIcon(QStringLiteral(":/wbres/laser_on.png")));
        laserAction->setToolTip(title + QLatin1Char('\n')
                                + trBoard(QT_TRANSLATE_NOOP(
                                        "QWhiteBoard",
                                        "Enabled: Student can see teacher's cursor now")));
    } else {
        laserAction->setIcon(QIcon(QStringLiteral(":/wbres/laser.png")));
        laserAction->setToolTip(title + QLatin1Char('\n')
                                + trBoard(QT_TRANSLATE_NOOP(
                                        "QWhiteBoard",
                                        "Disabled: When Enabled, Student can see teacher's cursor")));
    }
}

void QWhiteBoardPrivate::ensureLaserPixmap()
{
    // Loaded once and kept. After a failed load the pixmap is still null, so the next choice of
    // the laser tries again.
    if (!laserPixmap.isNull())
        return;
    const double s = RCTQSysUtils::cursorImageScale();
    if (!laserPixmap.load(QStringLiteral(":/wbres/laser_red.png"))) {
        wexa_warning(VoTag::WhiteBd, "load laser_red.png error!!!");
        return;
    }
    // Sizes are cut to whole pixels: at a scale of 1.5 a picture 15 pixels wide becomes 22. A
    // scale of zero or less leaves the picture at its own size.
    if (s > 0 && s != 1)
        laserPixmap = laserPixmap.scaled(int(std::trunc(laserPixmap.width() * s)),
                                         int(std::trunc(laserPixmap.height() * s)),
                                         Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Properties. The style setters leave the choice indices and the selection
// alone.
void QWhiteBoard::setPenColor(const QColor &color)
{
    d->drawPen.setColor(color);
}

void QWhiteBoard::setEnableLaser(bool enable)
{
    // An unchanged value stops here, so switching off twice ends the action for the peers once.
    if (enable == d->enableLaser)
        return;
    d->enableLaser = enable;
    d->updateLaserState();
    // Peers drop this user's pointer.
    if (!enable)
        dispatchEndAction();
}

void QWhiteBoard::setLockToolBar(bool lock)
{
    if (lock == d->lockToolBar)
        return;
    // updateToolBarPos() brings a bar that has slid out at its edge back to its shown place. With
    // the lock set, showHideToolBar() returns early and the bar stays there.
    d->lockToolBar = lock;
    updateToolBarPos();
    updateNaviBarPos();
    emit lockChanged();
}

void QWhiteBoard::onLockChanged()
{
    if (!d->lockAction)
        return;
    // The icon shows the present state, while the tooltip names what a click will do.
    if (d->lockToolBar) {
        d->lockAction->setIcon(QIcon(QStringLiteral(":/wbres/lock.png")));
        d->lockAction->setToolTip(trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Unlock toolbar")));
    } else {
        d->lockAction->setIcon(QIcon(QStringLiteral(":/wbres/unlock.png")));
        d->lockAction->setToolTip(trBoard(QT_TRANSLATE_NOOP("QWhiteBoard", "Lock toolbar")));
    }
}

// Tool slots: each reads the command of the action that sent it.
void QWhiteBoard::toolTriggered()
{
    // sender() is null when the slot is called as a plain function, and the cast then ends the
    // call.
    QWBAction *action = qobject_cast<QWBAction *>(sender());
    if (!action)
        return;
    int tool = action->command();
    // Command 0 marks a button that stands for a group: the tool comes from its checked
    // sub-action. The Lines button with Arrow checked therefore picks Arrow again.
    if (tool == 0) {
        QWBAction *checked = action->checkedAction();
        if (!checked)
            return;
        tool = checked->command();
    }
    setCurrentTool(tool);
}

void QWhiteBoard::penTriggered()
{
    setCurrentTool(QWBTool::Pencil);
}

void QWhiteBoard::laserTriggered()
{
    // Sends the present state without flipping it; the flag itself changes in setEnableLaser().
    // The current tool stays as it is.
    if (d->toolButton & QWBTool::LaserSubAction)
        emit onEnableLaser(d->enableLaser);
}

void QWhiteBoard::lockTriggered()
{
    setLockToolBar(!d->lockToolBar);
}

void QWhiteBoard::textTriggered()
{
    QWBAction *action = qobject_cast<QWBAction *>(sender());
    if (!action)
        return;
    const int choice = action->command();
    // Command 0 is the Text button itself: it selects the tool and keeps the size. A size entry
    // sets the font first, because updateSelectedStyle() reads the new size from drawFont.
    if (choice != 0) {
        d->textSizeIndex = choice;
        d->updateTextSize();
        updateSelectedStyle(QWBRecord::StyleFontSize);
    }
    setCurrentTool(QWBTool::Text);
}

void QWhiteBoard::colorTriggered()
{
    QWBAction *action = qobject_cast<QWBAction *>(sender());
    if (!action || action->command() == 0)
        return;
    const int choice = action->command();
    d->penColorIndex = choice;
    // The button shows the chosen colour. It is null while the mask has no colour button.
    if (isChoice(choice) && d->colorAction)
        d->colorAction->setIcon(QIcon(QLatin1String(kColorIcons[choice - 1])));
    // The pen must have the new colour before the selection is restyled from it. Unlike a text
    // size, a colour leaves the current tool alone.
    d->updatePenColor();
    updateSelectedStyle(QWBRecord::StyleColor);
}

void QWhiteBoard::thickTriggered()
{
    QWBAction *action = qobject_cast<QWBAction *>(sender());
    if (!action || action->command() == 0)
        return;
    d->penSizeIndex = action->command();
    d->updatePenSize();
    updateSelectedStyle(QWBRecord::StylePenWidth);
}

// The current style applied to the selected items that carry it: one undo
// step and one edit message for every item that changed.
void QWhiteBoard::updateSelectedStyle(int styleFlags)
{
    using namespace QWBRecord;
    const int fontSize = d->drawFont.pixelSize();
    const int width = d->drawPen.width();
    // Compared as text with the stored property, so both must have the form this conversion
    // produces.
    const QString color = (styleFlags & StyleColor) ? wexa_color_to_qt_string(d->drawPen.color())
                                                    : QString();
    QList<QWBItemInfo> oldInfos;
    QList<QWBItemInfo> newInfos;
    const QList<QWBItem *> selected = d->scene->selectedWBItems();
    for (QWBItem *item : selected) {
        const QWBItemInfo info = item->info(Style);
        QVariantMap props = info.props;
        bool changed = false;
        // An item is given just the styles it reports, so a mixed selection can be restyled in one
        // pass.
        const int has = item->styleFlags();
        // A missing property counts as a change, while an equal one does not: with width 4, an
        // item already at 4 is passed over.
        if ((styleFlags & StylePenWidth) && (has & StylePenWidth)
            && (!props.contains(KeyPenWidth) || props.value(KeyPenWidth).toInt() != width)) {
            props.insert(KeyPenWidth, width);
            changed = true;
        }
        if ((styleFlags & StyleColor) && (has & StyleColor)
            && (!props.contains(KeyColor) || props.value(KeyColor).toString() != color)) {
            props.insert(KeyColor, color);
            changed = true;
        }
        if ((styleFlags & StyleFontSize) && (has & StyleFontSize)
            && (!props.contains(KeyFontSize) || props.value(KeyFontSize).toInt() != fontSize)) {
            props.insert(KeyFontSize, fontSize);
            changed = true;
        }
        if (!changed)
            continue;
        // A copy, so that info keeps the old properties for undo. Both lists grow together, and
        // entry i of each describes the same item.
        QWBItemInfo newInfo = info;
        newInfo.setProps(props);
        item->changeProps(props);
        oldInfos.append(info);
        newInfos.append(newInfo);
    }
    // Without this, choosing the style the items already have would add an empty undo step and
    // send an empty message.
    if (oldInfos.isEmpty())
        return;
    addEditCommand(-1, Style, oldInfos, newInfos);
    dispatchEditEvent(newInfos, nullptr);
}

// Commands gated by the tool-button mask.
void QWhiteBoard::screenshotTriggered()
{
    if (d->toolButton & QWBTool::ScreenShotButton)
        emit onScreenShot(d->hideOnSShot);
}

void QWhiteBoard::hideOnSShotTriggered()
{
    // Sends the board's flag, not the entry's check mark. openPopup() sets the mark from the same
    // flag each time a popup opens.
    if (d->toolButton & QWBTool::ScreenShotButton)
        emit onHideOnSShot(d->hideOnSShot);
}

void QWhiteBoard::zoomFitTriggered()
{
    if (d->toolButton & QWBTool::ZoomButton)
        emit onZoomFit();
}

void QWhiteBoard::zoomInTriggered()
{
    if (d->toolButton & QWBTool::ZoomButton)
        emit onZoomIn();
}

void QWhiteBoard::zoomOutTriggered()
{
    if (d->toolButton & QWBTool::ZoomButton)
        emit onZoomOut();
}

void QWhiteBoard::eraseTriggered()
{
    // With Erase already current, setCurrentTool() returns at once and the click just deletes the
    // selection.
    deleteSelected();
    setCurrentTool(QWBTool::Erase);
}

void QWhiteBoard::deleteTriggered()
{
    deleteSelected();
}
