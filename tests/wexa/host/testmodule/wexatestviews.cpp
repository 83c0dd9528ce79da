/*
 * Provides two views, a box and a line edit, with the managers that create them and describe their
 * props. A prop lookup tries the manager's own table and then falls back to ViewManager. Text from
 * the script passes through the edit manager's text property into setEditTextJS(), which decides
 * whether it still applies.
 */
#include "wexatestviews.h"

namespace {

// A manager's own table first; the base's behind it.
const WEXAPropConfig *ownEntry(const WEXAPropTable &table, const QString &key, WEXAPropTableList *list)
{
    // With a list the call gathers tables rather than looking up key; the null result sends the
    // caller on to the base with the same list.
    if (list) {
        list->append(&table);
        return nullptr;
    }
    const auto it = table.constFind(key);
    return it != table.constEnd() ? &it.value() : nullptr;
}

} // namespace

// ---- box ------------------------------------------------------------------------

WexaTestBox::WexaTestBox()
    : WEXAView("WexaTestBox", this, 0x100)
{
}

QSize WexaTestBox::sizeHint() const { return QSize(120, 40); }

void WexaTestBox::didCloseView() { wexa_info("wtest", "view closed: %d", reactTag); }

WexaTestBoxManager::WexaTestBoxManager()
    : ViewManager("WexaTestBoxManager")
{
}

WEXAView *WexaTestBoxManager::createView() { return new WexaTestBox; }

WEXAShadowView *WexaTestBoxManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *WexaTestBoxManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Static because the list keeps the table's address and callers get pointers to its entries.
    static const WEXAPropTable table{
        {QStringLiteral("toolTip"), {1, 0, 0, "QString", nullptr}},
    };
    const WEXAPropConfig *entry = ownEntry(table, key, list);
    return entry ? entry : ViewManager::propConfig(key, list);
}

// ---- edit -----------------------------------------------------------------------

WexaTestEdit::WexaTestEdit()
    : WEXAView("WexaTestEdit", this, 0x100)
{
}

void WexaTestEdit::setEditTextJS(const QString &text)
{
    // With a count of 4 against an eventCount of 5 the text is dropped; 5 against 5 passes. The
    // count must therefore be set before the text.
    if (m_mostRecentEventCount < eventCount)
        return; // the script has not seen the user's last change
    // Setting equal text would still move the cursor and clear the undo history.
    if (this->text() == text)
        return;
    // Keeps textChanged from reporting the script's own text as an edit; restoring the earlier
    // state respects a block already in place.
    const bool blocked = blockSignals(true);
    setText(text);
    blockSignals(blocked);
}

void WexaTestEdit::poke(const QVariant &value)
{
    if (m_onPoke)
        sendPropEvent(QStringLiteral("onPoke"), "value", value);
}

void WexaTestEdit::didCloseView() { wexa_info("wtest", "view closed: %d", reactTag); }

WexaTestEditManager::WexaTestEditManager()
    : ViewManager("WexaTestEditManager")
{
}

WEXAView *WexaTestEditManager::createView() { return new WexaTestEdit; }

WEXAShadowView *WexaTestEditManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

const WEXAPropConfig *WexaTestEditManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // The leading "2" is the prefix Qt's SIGNAL() macro adds. onPoke names no signal, since poke()
    // sends it.
    static const WEXAPropTable table{
        {QStringLiteral("placeholderText"), {1, 0, 0, "QString", nullptr}},
        {QStringLiteral("text"), {2, 0, 0, "QString", nullptr}},
        {QStringLiteral("mostRecentEventCount"), {1, 0, 0, "int", nullptr}},
        {QStringLiteral("onTextChanged"), {4, 1, 0, "ZUDDirectEventBlock", "2textChanged(const QString&)"}},
        {QStringLiteral("onReturnPressed"), {4, 0, 0, "ZUDDirectEventBlock", "2returnPressed()"}},
        {QStringLiteral("onPoke"), {1, 0, 0, "ZUDDirectEventBlock", nullptr}},
    };
    const WEXAPropConfig *entry = ownEntry(table, key, list);
    return entry ? entry : ViewManager::propConfig(key, list);
}

QString WexaTestEditManager::editText() const
{
    // A null or different current view reads as an empty string.
    auto *edit = dynamic_cast<WexaTestEdit *>(currentView);
    return edit ? edit->text() : QString();
}

void WexaTestEditManager::setEditText(const QString &text)
{
    if (auto *edit = dynamic_cast<WexaTestEdit *>(currentView))
        edit->setEditTextJS(text);
}
