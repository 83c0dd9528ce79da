#include "rctqlineeditmanager.h"
#include "rctqlineedit.h"

RCTQLineEditManager::RCTQLineEditManager()
    : ViewManager("RCTQLineEditManager")
{
}

RCTQLineEditManager::~RCTQLineEditManager() = default;

WEXAView *RCTQLineEditManager::createView() { return new RCTQLineEdit(bridge()); }

WEXAShadowView *RCTQLineEditManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *RCTQLineEditManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every line edit.
    static const WEXAPropTable table{
        {QStringLiteral("alignment"), {1, 2, 0, "Qt::Alignment", nullptr}},
        {QStringLiteral("cursorMoveStyle"), {1, 2, 0, "Qt::CursorMoveStyle", nullptr}},
        {QStringLiteral("cursorPosition"), {1, 0, 0, "int", nullptr}},
        {QStringLiteral("dragEnabled"), {1, 0, 0, "bool", nullptr}},
        {QStringLiteral("echoMode"), {1, 2, 0, "EchoMode", nullptr}},
        {QStringLiteral("frame"), {1, 0, 0, "bool", nullptr}},
        {QStringLiteral("inputMask"), {1, 0, 0, "QString", nullptr}},
        {QStringLiteral("maxLength"), {1, 0, 0, "int", nullptr}},
        {QStringLiteral("modified"), {1, 0, 0, "bool", nullptr}},
        {QStringLiteral("placeholderText"), {1, 0, 0, "QString", nullptr}},
        {QStringLiteral("readOnly"), {1, 0, 0, "bool", nullptr}},
        {QStringLiteral("text"), {2, 0, 0, "QString", nullptr}},
        {QStringLiteral("mostRecentEventCount"), {1, 0, 0, "int", nullptr}},
        {QStringLiteral("onCursorPositionChanged"), {4, 0, 0, "ZUDDirectEventBlock", "2cursorPositionChanged(int, int)"}},
        {QStringLiteral("onEditingFinished"), {4, 0, 0, "ZUDDirectEventBlock", "2editingFinished()"}},
        {QStringLiteral("onReturnPressed"), {4, 0, 0, "ZUDDirectEventBlock", "2returnPressed()"}},
        {QStringLiteral("onSelectionChanged"), {4, 0, 0, "ZUDDirectEventBlock", "2selectionChanged()"}},
        {QStringLiteral("onTextChanged"), {4, 1, 0, "ZUDDirectEventBlock", "2textChanged(const QString&)"}},
        {QStringLiteral("onTextEdited"), {4, 0, 0, "ZUDDirectEventBlock", "2textEdited(const QString&)"}},
    };
    if (list) {
        list->append(&table);
        return ViewManager::propConfig(key, list);
    }
    const auto it = table.constFind(key);
    return it != table.constEnd() ? &it.value() : ViewManager::propConfig(key, list);
}

QString RCTQLineEditManager::getEditText() const
{
    auto *edit = dynamic_cast<RCTQLineEdit *>(currentView);
    return edit ? edit->editTextJS() : QString();
}

void RCTQLineEditManager::setEditText(const QString &text)
{
    if (auto *edit = dynamic_cast<RCTQLineEdit *>(currentView))
        edit->setEditTextJS(text);
}
