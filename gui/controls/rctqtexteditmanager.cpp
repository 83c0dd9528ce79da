/*
 * Creates text edits for scripts and describes which of their properties and events a script may
 * use. Most table entries name properties or signals of the edit itself; the two content entries
 * go through this manager's own accessors, which look up the view being updated and hand the call
 * to RCTQTextEdit. That detour leads script content into the edit's quiet setters, so it is not
 * reported back as if the user had typed it.
 */
#include "controls/rctqtexteditmanager.h"
#include "controls/rctqtextedit.h"
#include "core/kit/voguikit.h"

RCTQTextEditManager::RCTQTextEditManager()
    : ViewManager("RCTQTextEditManager")
{
}

RCTQTextEditManager::~RCTQTextEditManager() = default;

WEXAView *RCTQTextEditManager::createView() { return new RCTQTextEdit(bridge()); }

WEXAShadowView *RCTQTextEditManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// Names, types and signatures in the table are plain text, so a spelling slip still compiles. The
// leading 2 in an event such as "2textChanged(const QString&)" is the prefix that Qt's SIGNAL()
// macro puts before a signal signature.
const WEXAPropConfig *RCTQTextEditManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every text edit.
    static const WEXAPropTable table{
        {QStringLiteral("horizontalScrollBarPolicy"), voEnumProp("Qt::ScrollBarPolicy")},
        {QStringLiteral("verticalScrollBarPolicy"), voEnumProp("Qt::ScrollBarPolicy")},
        {QStringLiteral("frameShape"), voEnumProp("QFrame::Shape")},
        {QStringLiteral("lineWidth"), voProp("int")},
        {QStringLiteral("midLineWidth"), voProp("int")},
        {QStringLiteral("acceptRichText"), voProp("bool")},
        {QStringLiteral("autoFormatting"), voEnumProp("QTextEdit::AutoFormatting")},
        {QStringLiteral("cursorWidth"), voProp("int")},
        {QStringLiteral("documentTitle"), voProp("QString")},
        {QStringLiteral("lineWrapColumnOrWidth"), voProp("int")},
        {QStringLiteral("lineWrapMode"), voEnumProp("QTextEdit::LineWrapMode")},
        {QStringLiteral("overwriteMode"), voProp("bool")},
        {QStringLiteral("readOnly"), voProp("bool")},
        {QStringLiteral("tabChangesFocus"), voProp("bool")},
        {QStringLiteral("tabStopWidth"), voProp("int")},
        {QStringLiteral("textInteractionFlags"), voEnumProp("Qt::TextInteractionFlags")},
        {QStringLiteral("undoRedoEnabled"), voProp("bool")},
        {QStringLiteral("wordWrapMode"), voEnumProp("QTextOption::WrapMode")},
        {QStringLiteral("plainText"), voManagerProp("QString")},
        {QStringLiteral("html"), voManagerProp("QString")},
        {QStringLiteral("documentMargin"), voProp("int")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
        {QStringLiteral("onCopyAvailable"), voEvent("2copyAvailable(bool)")},
        // The edit's own signal with the position; QTextEdit's carries none.
        {QStringLiteral("onCursorPositionChanged"), voEvent("2cursorPositionChanged(int)")},
        {QStringLiteral("onRedoAvailable"), voEvent("2redoAvailable(bool)")},
        {QStringLiteral("onSelectionChanged"), voEvent("2selectionChanged()")},
        {QStringLiteral("onTextChanged"), voEvent("2textChanged(const QString&)", VoProp::ControlledChange)},
        {QStringLiteral("onUndoAvailable"), voEvent("2undoAvailable(bool)")},
    };
    // The template argument links this table to the props of the base class.
    return voChainProps<ViewManager>(table, this, key, list);
}

QString RCTQTextEditManager::getPlainText() const
{
    // With no current text edit the answer is an empty string, which a caller cannot tell from an
    // edit without text.
    auto *edit = voCurrentView<RCTQTextEdit>(this);
    return edit ? edit->plainTextJS() : QString();
}

void RCTQTextEditManager::setPlainText(const QString &text)
{
    // Without a current text edit the text is dropped; nothing here keeps it for later.
    if (auto *edit = voCurrentView<RCTQTextEdit>(this))
        edit->setPlainTextJS(text);
}

QString RCTQTextEditManager::getHtml() const
{
    auto *edit = voCurrentView<RCTQTextEdit>(this);
    return edit ? edit->htmlJS() : QString();
}

void RCTQTextEditManager::setHtml(const QString &html)
{
    if (auto *edit = voCurrentView<RCTQTextEdit>(this))
        edit->setHtmlJS(html);
}
