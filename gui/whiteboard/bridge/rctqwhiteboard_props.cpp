// The whiteboard view's props: most go to the board of the same name, a few
// also to the form area or the dispatcher. GUI thread.
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "whiteboard/forms/qwbformarea.h"
#include "whiteboard/qwhiteboard.h"

#include <wexautils.h>

// Used while there is no board. Writing penWidth 3, penColor red and penWidth 5 leaves penColor
// red, then penWidth 5, and reactCreated replays them in that order.
void RCTQWhiteBoard::keep(const char *name, const QVariant &value)
{
    // The latest write of a prop counts, at the place it was last written.
    const QByteArray key(name);
    for (int i = 0; i < m_kept.size(); ++i) {
        if (m_kept.at(i).first == key) {
            m_kept.remove(i);
            // One match is enough: each write removes the earlier entry before appending, so a
            // name occurs at most once. Leaving here also avoids going on with an index that the
            // removal has shifted.
            break;
        }
    }
    m_kept.append(qMakePair(key, value));
}

// A prop that was not written gives an invalid QVariant, which the callers turn into the type's
// default: 0, false, an empty string, an invalid colour. Before reactCreated a getter therefore
// does not show the default the board will start with.
QVariant RCTQWhiteBoard::kept(const char *name) const
{
    for (const auto &prop : m_kept) {
        if (prop.first == name)
            return prop.second;
    }
    return QVariant();
}

// T comes from the board getter's return type, and the kept value is converted to it. Once the
// board exists its current value is returned, which may differ from what the script last wrote.
template<class T>
T RCTQWhiteBoard::fromBoard(const char *name, T (QWhiteBoard::*get)() const) const
{
    return m_board ? (m_board->*get)() : kept(name).value<T>();
}

// The name must be the one in Q_PROPERTY: reactCreated replays it with setProperty, and an unknown
// name would only create a dynamic property and never reach the board. Arg is separate from T
// because some board setters take a plain value and others a const reference.
template<class T, class Arg>
void RCTQWhiteBoard::toBoard(const char *name, void (QWhiteBoard::*set)(Arg), const T &value)
{
    if (m_board)
        (m_board->*set)(value);
    else
        keep(name, QVariant::fromValue(value));
}

// In each of the following pairs the getter and the setter must use the same name, or a value
// written before the board exists cannot be read back.
int RCTQWhiteBoard::toolBarPos() const { return fromBoard("toolBarPos", &QWhiteBoard::toolBarPos); }
void RCTQWhiteBoard::setToolBarPos(int pos) { toBoard("toolBarPos", &QWhiteBoard::setToolBarPos, pos); }
int RCTQWhiteBoard::toolButton() const { return fromBoard("toolButton", &QWhiteBoard::toolButton); }
void RCTQWhiteBoard::setToolButton(int mask) { toBoard("toolButton", &QWhiteBoard::setToolButton, mask); }
int RCTQWhiteBoard::currentTool() const { return fromBoard("currentTool", &QWhiteBoard::currentTool); }
void RCTQWhiteBoard::setCurrentTool(int tool) { toBoard("currentTool", &QWhiteBoard::setCurrentTool, tool); }
// The value is itself a QVariant; fromValue and value pass it through without wrapping it in
// another one.
QVariant RCTQWhiteBoard::toolboxItems() const { return fromBoard("toolboxItems", &QWhiteBoard::toolboxItems); }
void RCTQWhiteBoard::setToolboxItems(const QVariant &items)
{
    toBoard("toolboxItems", &QWhiteBoard::setToolboxItems, items);
}
int RCTQWhiteBoard::penWidth() const { return fromBoard("penWidth", &QWhiteBoard::penWidth); }
void RCTQWhiteBoard::setPenWidth(int width) { toBoard("penWidth", &QWhiteBoard::setPenWidth, width); }
QColor RCTQWhiteBoard::penColor() const { return fromBoard("penColor", &QWhiteBoard::penColor); }
void RCTQWhiteBoard::setPenColor(const QColor &color) { toBoard("penColor", &QWhiteBoard::setPenColor, color); }
int RCTQWhiteBoard::textSize() const { return fromBoard("textSize", &QWhiteBoard::textSize); }
void RCTQWhiteBoard::setTextSize(int size) { toBoard("textSize", &QWhiteBoard::setTextSize, size); }
QColor RCTQWhiteBoard::textColor() const { return fromBoard("textColor", &QWhiteBoard::textColor); }
void RCTQWhiteBoard::setTextColor(const QColor &color) { toBoard("textColor", &QWhiteBoard::setTextColor, color); }
int RCTQWhiteBoard::maxItem() const { return fromBoard("maxItem", &QWhiteBoard::maxItem); }
void RCTQWhiteBoard::setMaxItem(int count) { toBoard("maxItem", &QWhiteBoard::setMaxItem, count); }
int RCTQWhiteBoard::maxUndoStack() const { return fromBoard("maxUndoStack", &QWhiteBoard::maxUndoStack); }
void RCTQWhiteBoard::setMaxUndoStack(int count) { toBoard("maxUndoStack", &QWhiteBoard::setMaxUndoStack, count); }
int RCTQWhiteBoard::undoLimit() const { return fromBoard("undoLimit", &QWhiteBoard::undoLimit); }
void RCTQWhiteBoard::setUndoLimit(int limit) { toBoard("undoLimit", &QWhiteBoard::setUndoLimit, limit); }
int RCTQWhiteBoard::roomId() const { return fromBoard("roomId", &QWhiteBoard::roomId); }
void RCTQWhiteBoard::setRoomId(int id) { toBoard("roomId", &QWhiteBoard::setRoomId, id); }
int RCTQWhiteBoard::userId() const { return fromBoard("userId", &QWhiteBoard::userId); }
void RCTQWhiteBoard::setUserId(int id) { toBoard("userId", &QWhiteBoard::setUserId, id); }
int RCTQWhiteBoard::courseStep() const { return fromBoard("courseStep", &QWhiteBoard::courseStep); }
void RCTQWhiteBoard::setCourseStep(int step) { toBoard("courseStep", &QWhiteBoard::setCourseStep, step); }
int RCTQWhiteBoard::pageCount() const { return fromBoard("pageCount", &QWhiteBoard::pageCount); }
void RCTQWhiteBoard::setPageCount(int count) { toBoard("pageCount", &QWhiteBoard::setPageCount, count); }
bool RCTQWhiteBoard::autoSceneSize() const { return fromBoard("autoSceneSize", &QWhiteBoard::autoSceneSize); }
void RCTQWhiteBoard::setAutoSceneSize(bool on) { toBoard("autoSceneSize", &QWhiteBoard::setAutoSceneSize, on); }
bool RCTQWhiteBoard::enableScroll() const { return fromBoard("enableScroll", &QWhiteBoard::enableScroll); }
void RCTQWhiteBoard::setEnableScroll(bool on) { toBoard("enableScroll", &QWhiteBoard::setEnableScroll, on); }
bool RCTQWhiteBoard::enableLaser() const { return fromBoard("enableLaser", &QWhiteBoard::enableLaser); }
void RCTQWhiteBoard::setEnableLaser(bool enable) { toBoard("enableLaser", &QWhiteBoard::setEnableLaser, enable); }
bool RCTQWhiteBoard::lockToolBar() const { return fromBoard("lockToolBar", &QWhiteBoard::lockToolBar); }
void RCTQWhiteBoard::setLockToolBar(bool lock) { toBoard("lockToolBar", &QWhiteBoard::setLockToolBar, lock); }
bool RCTQWhiteBoard::showNaviBar() const { return fromBoard("showNaviBar", &QWhiteBoard::showNaviBar); }
void RCTQWhiteBoard::setShowNaviBar(bool show) { toBoard("showNaviBar", &QWhiteBoard::setShowNaviBar, show); }
bool RCTQWhiteBoard::hideOnSShot() const { return fromBoard("hideOnSShot", &QWhiteBoard::hideOnSShot); }
void RCTQWhiteBoard::setHideOnSShot(bool hide) { toBoard("hideOnSShot", &QWhiteBoard::setHideOnSShot, hide); }
// The board's accessors have another name here, but the key stays that of the view's property.
QString RCTQWhiteBoard::courseWare() const { return fromBoard("courseWare", &QWhiteBoard::courseWarePath); }
void RCTQWhiteBoard::setCourseWare(const QString &path)
{
    toBoard("courseWare", &QWhiteBoard::setCourseWarePath, path);
}
QSize RCTQWhiteBoard::hsceneSize() const { return fromBoard("hsceneSize", &QWhiteBoard::hsceneSize); }
void RCTQWhiteBoard::setHSceneSize(const QSize &size) { toBoard("hsceneSize", &QWhiteBoard::setHSceneSize, size); }
QSize RCTQWhiteBoard::vsceneSize() const { return fromBoard("vsceneSize", &QWhiteBoard::vsceneSize); }
void RCTQWhiteBoard::setVSceneSize(const QSize &size) { toBoard("vsceneSize", &QWhiteBoard::setVSceneSize, size); }
double RCTQWhiteBoard::scaleFactor() const { return fromBoard("scaleFactor", &QWhiteBoard::scaleFactor); }
void RCTQWhiteBoard::setScaleFactor(double scale) { toBoard("scaleFactor", &QWhiteBoard::setScaleFactor, scale); }

QRect RCTQWhiteBoard::viewportRect() const
{
    // Not fromBoard, because the board's getter takes an argument and does not fit the pointer
    // type. The key is the property's name, viewport, not the method's.
    return m_board ? m_board->viewportRect(false) : kept("viewport").toRect();
}

void RCTQWhiteBoard::setViewportRect(const QRect &rect)
{
    toBoard("viewport", &QWhiteBoard::setViewportRect, rect);
}

bool RCTQWhiteBoard::isSpeaker() const { return fromBoard("isSpeaker", &QWhiteBoard::isSpeaker); }

void RCTQWhiteBoard::setIsSpeaker(bool speaker)
{
    // Keeps the prop by hand instead of through toBoard, as two objects need the value. The replay
    // calls this setter again, and then both get it.
    if (!m_board) {
        keep("isSpeaker", speaker);
        return;
    }
    // Floating forms move exactly while the participant is the speaker.
    m_board->setIsSpeaker(speaker);
    // The form area needs no test of its own: it is made before the board and deleted after it, so
    // it exists whenever the board does.
    m_formArea->setEnableMove(speaker);
}

QSize RCTQWhiteBoard::viewSize() const { return fromBoard("viewSize", &QWhiteBoard::viewSize); }

void RCTQWhiteBoard::setViewSize(const QSize &size)
{
    // Returning here is enough, since reactCreated replays the size and queues a layout itself.
    if (!m_board) {
        keep("viewSize", size);
        return;
    }
    // Also an unchanged size: the pass then places the bars again.
    m_formArea->setViewSize(size);
    m_board->setViewSize(size);
    // layoutScene takes the aspect from the board, so the new size has to be set first. In a view
    // of 1200 by 600, a size of 4 by 3 gives scales 300 and 200; the smaller one makes the board
    // 800 by 600, 200 pixels in from the left, unless the size bound cuts it.
    QMetaObject::invokeMethod(this, &RCTQWhiteBoard::layoutScene, Qt::QueuedConnection);
}

QColor RCTQWhiteBoard::sceneColor() const
{
    // The board's background brush is the only store of this colour once the board exists; the
    // view holds no copy.
    return m_board ? m_board->backgroundBrush().color() : kept("sceneColor").value<QColor>();
}

void RCTQWhiteBoard::setSceneColor(const QColor &color)
{
    if (m_board)
        m_board->setBackgroundBrush(QBrush(color, Qt::SolidPattern));
    else
        keep("sceneColor", color);
}

QColor RCTQWhiteBoard::viewportColor() const
{
    if (!m_board)
        return kept("viewportColor").value<QColor>();
    const QWidget *viewport = m_board->viewport();
    // Asks the viewport's palette, under the role the widget uses for its background, as the view
    // does not store the colour.
    return viewport->palette().brush(viewport->backgroundRole()).color();
}

void RCTQWhiteBoard::setViewportColor(const QColor &color)
{
    if (!m_board) {
        keep("viewportColor", color);
        return;
    }
    // Each sheet selects its own widget by name, so that the colour reaches
    // neither the board's bars nor the forms.
    const QString declaration = QStringLiteral("background-color: %1;").arg(wexa_color_to_qt_string(color));
    // Both values go into one arg call, so a percent sign in a name is not taken for a
    // placeholder. For a widget named page the sheet reads #page{background-color: ...;}, so each
    // widget needs an object name for its rule to match. setStyleSheet replaces the previous
    // sheet, so repeated writes do not pile up.
    m_board->setStyleSheet(QStringLiteral("#%1{%2}").arg(m_board->objectName(), declaration));
    QWidget *viewport = m_board->viewport();
    viewport->setStyleSheet(QStringLiteral("#%1{%2}").arg(viewport->objectName(), declaration));
}

void RCTQWhiteBoard::setSocketId(int id)
{
    m_socketId = id;
    // A separate flag, because 0 is also an id the script may give. It is not cleared again.
    m_hasSocketId = true;
    // The fields are set before this call, which reads them. Without a dispatcher it does nothing,
    // and reactCreated hands the stored id over later; that is why the dispatcher's switches do
    // not use the kept props.
    applyDispatchSwitches(DispatchSocket);
}

void RCTQWhiteBoard::setEventEnabled(bool enabled)
{
    m_eventEnabled = enabled;
    // Names its own bit alone, so that a change of this switch does not send the socket id or the
    // coalescing again.
    applyDispatchSwitches(DispatchEnabled);
}

void RCTQWhiteBoard::setEnableCoalesce(bool enable)
{
    // Stored in the view as well, so the getter answers without asking the dispatcher, which lives
    // on another thread.
    m_enableCoalesce = enable;
    applyDispatchSwitches(DispatchCoalesce);
}
