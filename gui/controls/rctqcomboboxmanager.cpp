/*
 * Supplies the script runtime with combo boxes, their layout shadow and their prop table, and
 * carries three props to the box through accessors of its own. Those accessors hold no value: each
 * finds the current view first, then reads or writes it, and without a view a getter gives a
 * default and a setter does nothing.
 */
#include "controls/rctqcomboboxmanager.h"
#include "controls/rctqcombobox.h"
#include "core/kit/voguikit.h"

RCTQComboBoxManager::RCTQComboBoxManager()
    : ViewManager("RCTQComboBoxManager")
{
}

RCTQComboBoxManager::~RCTQComboBoxManager() = default;

WEXAView *RCTQComboBoxManager::createView() { return new RCTQComboBox(bridge()); }

WEXAShadowView *RCTQComboBoxManager::createShadowView() { return ViewManager::createSizeHintShadowView(false); }

// The manager props currentIndex, editText and editable have their accessors below, which lead to
// the box's own JS methods or state. The two ControlledChange events name the box's "2" signals,
// since Qt's currentIndexChanged lacks the entry's data.
const WEXAPropConfig *RCTQComboBoxManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every combo box.
    static const WEXAPropTable table{
        {QStringLiteral("items"), voProp("QVariant")},
        {QStringLiteral("currentIndex"), voManagerProp("int")},
        {QStringLiteral("autoCompletion"), voProp("bool")},
        {QStringLiteral("duplicatesEnabled"), voProp("bool")},
        {QStringLiteral("editable"), voManagerProp("bool")},
        {QStringLiteral("editText"), voManagerProp("QString")},
        {QStringLiteral("frame"), voProp("bool")},
        {QStringLiteral("insertPolicy"), voEnumProp("QComboBox::InsertPolicy")},
        {QStringLiteral("maxCount"), voProp("int")},
        {QStringLiteral("maxVisibleItems"), voProp("int")},
        {QStringLiteral("minimumContentsLength"), voProp("int")},
        {QStringLiteral("modelColumn"), voProp("int")},
        {QStringLiteral("sizeAdjustPolicy"), voEnumProp("QComboBox::SizeAdjustPolicy")},
        {QStringLiteral("onActivated"), voEvent("2activated(int)")},
        {QStringLiteral("onCurrentIndexChanged"),
         voEvent("2currentIndexChanged2(int,const QVariant&)", VoProp::ControlledChange)},
        {QStringLiteral("onEditTextChanged"), voEvent("2editTextChanged2(const QString&)", VoProp::ControlledChange)},
        {QStringLiteral("onHighlighted"), voEvent("2highlighted(int)")},
        {QStringLiteral("mostRecentEventCount"), voProp("int")},
        {QStringLiteral("maxLength"), voProp("int")},
        {QStringLiteral("alignCenter"), voProp("bool")},
        {QStringLiteral("placeholderText"), voProp("QString")},
        {QStringLiteral("itemButton"), voProp("QVariant")},
        {QStringLiteral("onButtonClicked"), voEvent("2buttonClicked(int,const QVariant&)")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

// Gives the index the script last had accepted, not the one shown: with no items yet, a written 3
// reads back as 3 while Qt's index is still -1.
int RCTQComboBoxManager::currentIndex() const
{
    const RCTQComboBox *view = voCurrentView<RCTQComboBox>(this);
    return view ? view->currentIndexJS() : 0;
}

void RCTQComboBoxManager::setCurrentIndex(int index)
{
    if (RCTQComboBox *view = voCurrentView<RCTQComboBox>(this))
        view->setCurrentIndexJS(index);
}

QString RCTQComboBoxManager::editText() const
{
    const RCTQComboBox *view = voCurrentView<RCTQComboBox>(this);
    return view ? view->editTextJS() : QString();
}

// The box keeps the text even while it has no line edit, and setEditableJS puts it in later.
void RCTQComboBoxManager::setEditText(const QString &text)
{
    if (RCTQComboBox *view = voCurrentView<RCTQComboBox>(this))
        view->setEditTextJS(text);
}

// Unlike the other two getters, this reads Qt's live state.
bool RCTQComboBoxManager::editable() const
{
    const RCTQComboBox *view = voCurrentView<RCTQComboBox>(this);
    return view && view->isEditable();
}

// Goes through setEditableJS because Qt makes a new line edit on switching on, which needs the
// stored placeholder, length limit and text again.
void RCTQComboBoxManager::setEditable(bool editable)
{
    if (RCTQComboBox *view = voCurrentView<RCTQComboBox>(this))
        view->setEditableJS(editable);
}
