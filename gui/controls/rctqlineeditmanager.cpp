/*
 * Creates line edits, describes their props and carries the text between script and widget. The
 * other props are plain table entries, but `text` is a property of this manager: a write arrives
 * in setEditText, goes to whichever view is currentView and ends in RCTQLineEdit::setEditTextJS.
 * currentView therefore has to be the intended line edit before the property is read or written.
 */
#include "controls/rctqlineeditmanager.h"
#include "controls/rctqlineedit.h"
#include "core/kit/voguikit.h"

RCTQLineEditManager::RCTQLineEditManager()
    : ViewManager("RCTQLineEditManager")
{
}

RCTQLineEditManager::~RCTQLineEditManager() = default;

WEXAView *RCTQLineEditManager::createView() { return new RCTQLineEdit(bridge()); }

WEXAShadowView *RCTQLineEditManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// `text` is a manager prop because QLineEdit's own `text` property would bypass the event count
// check in setEditTextJS. Qt emits textChanged for any change but textEdited only for the user's.
const WEXAPropConfig *RCTQLineEditManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every line edit.
    static const WEXAPropTable table{
        {QStringLiteral("alignment"), voEnumProp("Qt::Alignment")},
        {QStringLiteral("cursorMoveStyle"), voEnumProp("Qt::CursorMoveStyle")},
        {QStringLiteral("cursorPosition"), voProp("int")},
        {QStringLiteral("dragEnabled"), voProp("bool")},
        {QStringLiteral("echoMode"), voEnumProp("EchoMode")},
        {QStringLiteral("frame"), voProp("bool")},
        {QStringLiteral("inputMask"), voProp("QString")},
        {QStringLiteral("maxLength"), voProp("int")},
        {QStringLiteral("modified"), voProp("bool")},
        {QStringLiteral("placeholderText"), voProp("QString")},
        {QStringLiteral("readOnly"), voProp("bool")},
        {QStringLiteral("text"), voManagerProp("QString")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
        {QStringLiteral("onCursorPositionChanged"), voEvent("2cursorPositionChanged(int, int)")},
        {QStringLiteral("onEditingFinished"), voEvent("2editingFinished()")},
        {QStringLiteral("onReturnPressed"), voEvent("2returnPressed()")},
        {QStringLiteral("onSelectionChanged"), voEvent("2selectionChanged()")},
        {QStringLiteral("onTextChanged"), voEvent("2textChanged(const QString&)", VoProp::ControlledChange)},
        {QStringLiteral("onTextEdited"), voEvent("2textEdited(const QString&)")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

QString RCTQLineEditManager::getEditText() const
{
    // The cast gives null both for no view and for a view of another kind, so either reads as an
    // empty string.
    auto *edit = dynamic_cast<RCTQLineEdit *>(currentView);
    return edit ? edit->editTextJS() : QString();
}

// The text can be dropped without notice: when no line edit is current, or when the script is
// behind the user's edits. Sending "abc" to an edit that already shows "abc" stops before setText,
// which would move the cursor to the end.
void RCTQLineEditManager::setEditText(const QString &text)
{
    if (auto *edit = dynamic_cast<RCTQLineEdit *>(currentView))
        edit->setEditTextJS(text);
}
