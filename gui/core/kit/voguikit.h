#ifndef VOGUIKIT_H
#define VOGUIKIT_H

#include "voguiglobal.h"

#include <wexabridge.h>
#include <wexalog.h>
#include <wexaview.h>

#include <QtCore/QSize>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

class QPainter;
class QWidget;

// The view-manager kit: what every view manager and view of libvogui writes
// the same way. Use it for each new control (see controls/rctqlabelmanager.*
// and controls/rctqlineedit.* for the pattern):
//
//   1. The view: a Qt widget that also derives from WEXAView, or from
//      VoControlView when it sends events about its values. A value that
//      the user edits and the script also sets (a controlled value) keeps a
//      VoControlledValue and writes the script's value only when accepts()
//      holds, through voSetQuietly so that it does not come back as an event.
//   2. The manager: a ViewManager (or a manager base) whose propConfig() is
//          static const WEXAPropTable table{
//              {QStringLiteral("wordWrap"), voProp("bool")},
//              {QStringLiteral("alignment"), voEnumProp("Qt::Alignment")},
//              {QStringLiteral("text"), voManagerProp("QString")},
//              {QStringLiteral("onTextChanged"), voEvent("2textChanged(const QString&)", VoProp::ControlledChange)},
//          };
//          return voChainProps<ViewManager>(table, this, key, list);
//      The table is built once, on first use, and shared by every view.
//   3. Log lines use the tags of VoTag; script options are read with
//      voHasOption and voOption.
//   4. A view that shows script images keeps one VoImageHandler per kind of
//      image (core/kit/voimagehandler.h); a plain widget that style sheets
//      may style paints voPaintWidgetBackground first; a style object shared
//      by the views of one bridge is found or made with voSharedChild.
//
// Everything here runs on the GUI thread, as the views and managers do.

// The kinds and flags of a prop table entry (WEXAPropConfig), as the runtime
// reads them.
namespace VoProp {
enum Kind {
    ViewProperty = 1,      // a Qt property of the view widget with the prop's name
    ManagerProperty = 2,   // a Qt property of the manager, acting on ViewManager::currentView
    NamedViewProperty = 3, // a Qt property of the view under another name
    Event = 4,             // an event bound to a signal of the view
};
enum Flag {
    NoFlags = 0,
    ControlledChange = 1, // on events: raises the view's event count (see VoControlledValue)
    EnumValue = 2,        // on properties: the value is an enum or flags of typeName
    Frequent = 4,         // on events: a pending event of the same name may be replaced
    // The value events of sliders and progress bars: both of the above.
    ControlledFrequent = ControlledChange | Frequent,
};
} // namespace VoProp

// The type name that marks events in a table.
constexpr char VoEventTypeName[] = "ZUDDirectEventBlock";

// A Qt property of the view widget.
constexpr WEXAPropConfig voProp(const char *typeName)
{
    return {VoProp::ViewProperty, VoProp::NoFlags, 0, typeName, nullptr};
}

// A Qt property of the view widget holding an enum or flags value.
constexpr WEXAPropConfig voEnumProp(const char *typeName)
{
    return {VoProp::ViewProperty, VoProp::EnumValue, 0, typeName, nullptr};
}

// A Qt property of the manager, forwarded to the view being updated.
constexpr WEXAPropConfig voManagerProp(const char *typeName)
{
    return {VoProp::ManagerProperty, VoProp::NoFlags, 0, typeName, nullptr};
}

// A Qt property of the view widget whose type is given by its type id
// (QMetaType::QColor and the like) instead of a type name.
constexpr WEXAPropConfig voTypedProp(int metaType)
{
    return {VoProp::ViewProperty, VoProp::NoFlags, metaType, nullptr, nullptr};
}

// A Qt property of the view named viewProperty.
constexpr WEXAPropConfig voNamedProp(const char *typeName, const char *viewProperty)
{
    return {VoProp::NamedViewProperty, VoProp::NoFlags, 0, typeName, viewProperty};
}

// An event sent when the view emits signal (SIGNAL() text, "2name(args)").
constexpr WEXAPropConfig voEvent(const char *signal, int flags = VoProp::NoFlags)
{
    return {VoProp::Event, flags, 0, VoEventTypeName, signal};
}

// A manager's propConfig() over its own table and its base manager's: with a
// list, appends the table and lets the base append its own; without, the
// table's entry for key, else the base's.
template<class Base>
const WEXAPropConfig *voChainProps(const WEXAPropTable &table, Base *manager, const QString &key,
                                   WEXAPropTableList *list)
{
    if (list) {
        list->append(&table);
        return manager->Base::propConfig(key, list);
    }
    const auto it = table.constFind(key);
    return it != table.constEnd() ? &it.value() : manager->Base::propConfig(key, list);
}

// The view a manager property acts on (the runtime sets currentView before
// it reads or writes one), or null when it is not a View.
template<class View>
View *voCurrentView(const ViewManager *manager)
{
    return dynamic_cast<View *>(manager->currentView);
}

// The view of a script's tag when its widget is a View; otherwise null after
// the warning "invalid view: %d" under tag (a manager's method given a tag
// of no view, or of another kind of view).
template<class View>
View *voFindView(const ViewManager *manager, int reactTag, const char *tag)
{
    WEXABridge *bridge = manager->bridge();
    UIManager *ui = bridge ? bridge->uiManager() : nullptr;
    WEXAView *view = ui ? ui->findView(reactTag) : nullptr;
    auto *found = view ? qobject_cast<View *>(view->widget()) : nullptr;
    if (!found)
        wexa_warning(tag, "invalid view: %d", reactTag);
    return found;
}

// Runs set with the object's signals blocked: a script's value written into a
// widget does not come back to the script as a user change.
template<class Set>
void voSetQuietly(QObject *object, Set set)
{
    const bool blocked = object->blockSignals(true);
    set();
    object->blockSignals(blocked);
}

// The runtime's event-count rule for a controlled value. Each user change
// that the view reports through a ControlledChange event raises the view's
// eventCount; the script answers with the count it had seen
// ("mostRecentEventCount", written before the other props of an update).
// A script value written while the script is behind the user's changes is
// dropped, so that it cannot undo an edit the script has not seen yet.
// A change that the script's own children or items cause as they go in is
// reported and counted the same way, but it is no user's change: the script
// does not have to have heard it (see runScriptChange).
class VoControlledValue
{
public:
    int mostRecentEventCount() const { return m_mostRecentEventCount; }
    void setMostRecentEventCount(int count) { m_mostRecentEventCount = count; }

    // True when the script has seen the view's latest user change.
    bool accepts(const WEXAView *view) const { return m_mostRecentEventCount >= userCount(view); }

    // Runs change, a change of the view that the script's own call causes
    // (the pages or items it puts in choosing the value). Its events go out
    // and raise the view's count as ever; the count the script must have
    // heard stays where it was, so that the script's next value, sent before
    // those events reach it, is still taken. A user's change after it is
    // again one the script must have heard.
    template<class Change>
    void runScriptChange(const WEXAView *view, Change change)
    {
        const int before = userCount(view);
        change();
        m_userCount = before;
        m_scriptCount = view->eventCount;
    }

    // The two ways a view applies an accepted script value after the view
    // was made (the values it is made with never send an event: see
    // VoControlView); a value that is not accepted is dropped, not kept for
    // later. Which one a view uses is part of its contract with the scripts:
    //   quietly (line edit, text edit, combo box, tab bar, slider, progress
    //   bars): the widget's signals are blocked, so the value never comes
    //   back as a change event;
    //   live (buttons' check state, spin box, date and time edits, stacked
    //   and tab widgets): a change comes back as its change event, once,
    //   like a user's change.
    // Both return whether the value was accepted.
    template<class Set>
    bool applyQuietly(const WEXAView *view, QObject *widget, Set set) const
    {
        if (!accepts(view))
            return false;
        voSetQuietly(widget, set);
        return true;
    }
    template<class Set>
    bool applyLive(const WEXAView *view, Set set) const
    {
        if (!accepts(view))
            return false;
        set();
        return true;
    }

private:
    // The view's count at its latest change the script did not cause itself:
    // the view's own count, unless the script's changes were the last ones.
    int userCount(const WEXAView *view) const
    {
        return view->eventCount == m_scriptCount ? m_userCount : view->eventCount;
    }

    int m_mostRecentEventCount = 0;
    int m_userCount = 0;   // userCount() while the view's count is m_scriptCount
    int m_scriptCount = -1; // the view's count after the script's last own change
};

// The view part of a control: a WEXAView whose widget sends events about
// its values. The props a view is made with are the script's own starting
// values, not changes: the runtime applies them between reactCreated() and
// the view's first didSetProps(), and the widget's signals stay blocked
// meanwhile, so that none of them comes back as an event, whichever order
// the runtime binds the event props and writes the values in, and whether
// the view applies later values quietly or live. The view's event count
// stays 0. A user's change right after creation sends its event as ever.
// A control that listens to its own signals (to keep a part of itself up to
// date) catches up in creationPropsApplied(). GUI thread.
class VoControlView : public WEXAView
{
public:
    VoControlView(const char *viewName, QWidget *widget, int flags);
    ~VoControlView() override;

    void reactCreated() override;
    void didSetProps(const QStringList &changedProps) override;

protected:
    // Once, right after the props of the view's creation, signals live again.
    virtual void creationPropsApplied();

private:
    bool m_creating = false;
    bool m_wasBlocked = false;
};

// The one object of class T under owner (a recursive child search), or a new
// one from make() with owner as its Qt parent when there is none. slot
// guards the answer: the owner (a bridge) may delete the object at any time,
// and the next call then searches again. Styles shared by all the views of
// one bridge live this way.
template<class T, class Make>
T *voSharedChild(QPointer<T> &slot, QObject *owner, Make make)
{
    if (slot)
        return slot;
    if (!owner)
        return nullptr;
    T *found = owner->findChild<T *>(QString(), Qt::FindChildrenRecursively);
    if (!found) {
        found = make();
        found->setParent(owner);
    }
    slot = found;
    return found;
}

// Paints the style's QStyle::PE_Widget primitive for widget with an option
// initialised from it, so that a style sheet's background and border show on
// a plain widget. With a null painter the function opens its own.
void voPaintWidgetBackground(QWidget *widget, QPainter *painter = nullptr);

// The largest widget the screens can hold, as the runtime bounds views
// (wexa_max_view_size: each side at most four times the virtual desktop's).
// A window or view of any larger size only costs memory: its backing store
// and cached pictures grow with it.
QSize voMaxWidgetSize();
// size with each side within 0..voMaxWidgetSize().
QSize voBoundedSize(const QSize &size);

// Log tags of libvogui.
namespace VoTag {
constexpr char Module[] = "module";   // the module entry
constexpr char WinMgr[] = "winmgr";   // the window module and its windows
constexpr char WinBase[] = "winbase"; // the window base (shortcuts)
constexpr char QuiMgr[] = "quimgr";   // the UI services module
constexpr char Platform[] = "platform"; // the desktop's services (session bus)
constexpr char MsgBox[] = "msgbox";   // message boxes
constexpr char AnimMgr[] = "animationmgr"; // the animation module
constexpr char StackWidget[] = "stackwidget"; // stacked pages
constexpr char TabWidget[] = "tabwidget";     // tab widgets
constexpr char Splitter[] = "splitter";       // splitters
constexpr char SoundMgr[] = "soundmgr";         // the sound module
constexpr char VideoViewMgr[] = "videoviewmgr"; // video views
constexpr char WebView[] = "webview";       // web views
constexpr char WebPage[] = "webpage";       // their pages and the page bridge
constexpr char WebViewMgr[] = "webviewmgr"; // the web view manager
constexpr char UrlScheme[] = "urlscheme";   // the resource scheme of web pages
constexpr char ChartView[] = "chartview";   // bar charts
constexpr char ImgViewMgr[] = "imgviewmgr"; // image views
constexpr char ImgEditMgr[] = "imgeditmgr"; // image crop views
constexpr char VecIconMgr[] = "veciconmgr"; // the vector icons module
constexpr char CWareList[] = "cwarelist";       // courseware lists, their entries and model
constexpr char CWareListMgr[] = "cwarelistmgr"; // the courseware list manager
constexpr char WhiteBdMgr[] = "whitebdmgr";     // the whiteboard view manager
constexpr char WBToolBtn[] = "qwbtoolbtn";      // the whiteboard's tool buttons
constexpr char TabBar[] = "tabbar";             // tab bars
} // namespace VoTag

// Script options (a QVariantMap from the script): whether key is given, and
// its value (invalid when not given).
inline bool voHasOption(const QVariantMap &options, const char *key)
{
    return options.contains(QLatin1String(key));
}

inline QVariant voOption(const QVariantMap &options, const char *key)
{
    return options.value(QLatin1String(key));
}

#endif // VOGUIKIT_H
