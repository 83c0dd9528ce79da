/*
 * Connects the script to the courseware lists: it creates the views, describes their properties
 * and events, and carries out the script's commands on them. Each command looks up its list by tag
 * first and does nothing further when there is none. Items arrive as loosely typed maps, are
 * turned into entries, handed to the view and then released here, so the view has to hold its own
 * reference to what it keeps. Missing or unconvertible values become empty strings and zeros.
 */
#include "lists/rctqcwarelistviewmanager.h"
#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistview.h"
#include "core/kit/voguikit.h"

#include <wexabridge.h>
#include <wexalog.h>

namespace {

// A view property whose type is given by its Qt type id and that id's name.
constexpr WEXAPropConfig typedProp(int metaType, const char *typeName)
{
    return {VoProp::ViewProperty, VoProp::NoFlags, metaType, typeName, nullptr};
}

// The bool property that tells the view whether the script handles an event.
constexpr WEXAPropConfig eventGate()
{
    return {VoProp::ViewProperty, VoProp::NoFlags, 0, VoEventTypeName, nullptr};
}

// Gives up this side's reference to each entry. Call it once, after the view has received the
// entries, and do not touch them afterwards.
void releaseAll(const QList<RCTQCWareListData *> &entries)
{
    for (RCTQCWareListData *entry : entries)
        entry->release();
}

} // namespace

RCTQCWareListViewManager::RCTQCWareListViewManager()
    : ViewManager("RCTQCWareListViewManager")
{
}

RCTQCWareListViewManager::~RCTQCWareListViewManager() = default;

WEXAView *RCTQCWareListViewManager::createView() { return new RCTQCWareListView(bridge()); }

WEXAShadowView *RCTQCWareListViewManager::createShadowView()
{
    return ViewManager::createSizeHintShadowView(false);
}

// The property names have to match the view's Q_PROPERTY declarations. In the two event entries,
// the leading 2 is the code that Qt's SIGNAL() macro puts before a signature, and the rest must
// match the view's activateItem and deleteItem signals exactly; a renamed signal has to be changed
// here too.
const WEXAPropConfig *RCTQCWareListViewManager::propConfig(const QString &key, WEXAPropTableList *list)
{
    // Built once, on first use; shared by every list.
    static const WEXAPropTable table{
        {QStringLiteral("activeCourseWare"), voProp("QString")},
        {QStringLiteral("hsceneSize"), typedProp(QMetaType::QSize, QVariant::typeToName(QVariant::Size))},
        {QStringLiteral("vsceneSize"), typedProp(QMetaType::QSize, QVariant::typeToName(QVariant::Size))},
        {QStringLiteral("sceneColor"), typedProp(QMetaType::QColor, QVariant::typeToName(QVariant::Color))},
        {QStringLiteral("docfmts"), typedProp(QMetaType::QStringList, QVariant::typeToName(QVariant::StringList))},
        {QStringLiteral("imgfmts"), typedProp(QMetaType::QStringList, QVariant::typeToName(QVariant::StringList))},
        {QStringLiteral("audiofmts"),
         typedProp(QMetaType::QStringList, QVariant::typeToName(QVariant::StringList))},
        {QStringLiteral("videofmts"),
         typedProp(QMetaType::QStringList, QVariant::typeToName(QVariant::StringList))},
        {QStringLiteral("onCWareMenu"), eventGate()},
        {QStringLiteral("onCWareMove"), eventGate()},
        {QStringLiteral("onCWareDrop"), eventGate()},
        {QStringLiteral("cwareDropFilter"),
         typedProp(QMetaType::QStringList, QVariant::typeToName(QVariant::StringList))},
        {QStringLiteral("onActivate"), voEvent("2activateItem(const QString&)")},
        {QStringLiteral("onDelete"), voEvent("2deleteItem(const QString&)")},
    };
    return voChainProps<ViewManager>(table, this, key, list);
}

// Failed lookups are attributed to the same log category that updateItem() uses for its warning.
RCTQCWareListView *RCTQCWareListViewManager::getCourseWareList(int tag) const
{
    return voFindView<RCTQCWareListView>(this, tag, VoTag::CWareListMgr);
}

// The caller owns the returned entry and must release it. A map with only type "pdf", md5 "a1" and
// page 2 gives an empty title, with step, state, flags and progress 0; the delegate paints state 0
// as the bare placeholder.
RCTQCWareListData *RCTQCWareListViewManager::itemToData(WEXABridge *bridge, const QVariantMap &item)
{
    auto text = [&item](const char *key) { return item.value(QLatin1String(key)).toString(); };
    auto number = [&item](const char *key) { return item.value(QLatin1String(key)).toInt(); };
    return new RCTQCWareListData(bridge, text("type"), text("md5"), text("title"), text("srcPath"),
                                 text("docPath"), number("page"), number("step"), number("state"),
                                 number("flags"), number("progress"));
}

// Keeps the order of the items. A value that is not a list gives no entries, while a list element
// that is not a map still gives one, filled with defaults.
QList<RCTQCWareListData *> RCTQCWareListViewManager::itemsToData(const QVariant &items) const
{
    QList<RCTQCWareListData *> entries;
    const QVariantList list = items.toList();
    for (const QVariant &item : list)
        entries.append(itemToData(bridge(), item.toMap()));
    return entries;
}

// Replaces the whole contents, so an empty or missing items value just clears the list. The lookup
// comes before the conversion, so no entries are created that nobody would release.
void RCTQCWareListViewManager::setItems(const QVariant &reactTag, const QVariant &items)
{
    RCTQCWareListView *list = listOf(reactTag);
    if (!list)
        return;
    const QList<RCTQCWareListData *> entries = itemsToData(items);
    list->clearCourseWares();
    list->addCourseWares(entries);
    releaseAll(entries);
}

// An index that does not convert to a number becomes 0.
void RCTQCWareListViewManager::insertItems(const QVariant &reactTag, const QVariant &index,
                                           const QVariant &items)
{
    RCTQCWareListView *list = listOf(reactTag);
    if (!list)
        return;
    const QList<RCTQCWareListData *> entries = itemsToData(items);
    list->insertCourseWares(index.toInt(), entries);
    releaseAll(entries);
}

// The md5s are passed in the wanted order.
void RCTQCWareListViewManager::sortItems(const QVariant &reactTag, const QVariant &md5s)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->sortCourseWares(md5s.toStringList());
}

void RCTQCWareListViewManager::addItem(const QVariant &reactTag, const QVariant &item)
{
    RCTQCWareListView *list = listOf(reactTag);
    if (!list)
        return;
    RCTQCWareListData *entry = itemToData(bridge(), item.toMap());
    list->addCourseWare(entry);
    entry->release();
}

// The entry travels as a one-element list through the same view method as insertItems(), and is
// released once afterwards.
void RCTQCWareListViewManager::insertItem(const QVariant &reactTag, const QVariant &index, const QVariant &item)
{
    RCTQCWareListView *list = listOf(reactTag);
    if (!list)
        return;
    RCTQCWareListData *entry = itemToData(bridge(), item.toMap());
    list->insertCourseWares(index.toInt(), {entry});
    entry->release();
}

void RCTQCWareListViewManager::removeItem(const QVariant &reactTag, const QVariant &md5)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->removeCourseWare(md5.toString());
}

// A single string is accepted too, because QVariant turns it into a list of one; an invalid value
// gives an empty list.
void RCTQCWareListViewManager::removeItems(const QVariant &reactTag, const QVariant &md5s)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->removeCourseWares(md5s.toStringList());
}

void RCTQCWareListViewManager::selectItems(const QVariant &reactTag, const QVariant &md5s)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->selectCourseWares(md5s.toStringList());
}

// Passes on every field, not just those present in the map. An update of md5 "a1" with only
// progress 40 also sends an empty title and state 0, so the script should send the complete item
// each time.
void RCTQCWareListViewManager::updateItem(const QVariant &reactTag, const QVariant &item)
{
    RCTQCWareListView *list = listOf(reactTag);
    if (!list)
        return;
    // The test below looks for the key, not its value, so an explicit empty md5 passes and does
    // address the blank board.
    const QVariantMap map = item.toMap();
    // A map without md5 would name the blank board (whose md5 is empty) and
    // rewrite it by accident.
    if (!map.contains(QStringLiteral("md5"))) {
        wexa_warning(VoTag::CWareListMgr, "invalid item: no md5");
        return;
    }
    auto text = [&map](const char *key) { return map.value(QLatin1String(key)).toString(); };
    auto number = [&map](const char *key) { return map.value(QLatin1String(key)).toInt(); };
    list->updateCourseWare(text("md5"), text("type"), text("title"), text("srcPath"), text("docPath"),
                           number("page"), number("step"), number("state"), number("flags"), number("progress"));
}

// The annotations go to the view unconverted; only the md5 and page are, and a missing page means
// page 0.
void RCTQCWareListViewManager::setAnnot(const QVariant &reactTag, const QVariant &md5, const QVariant &page,
                                        const QVariant &annots)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->setAnnotations(md5.toString(), page.toInt(), annots);
}

// Takes a message about the page's annotations where setAnnot() takes the annotations themselves.
void RCTQCWareListViewManager::updateAnnot(const QVariant &reactTag, const QVariant &md5, const QVariant &page,
                                           const QVariant &msg)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->updateAnnotations(md5.toString(), page.toInt(), msg);
}

// This and the next three commands use the item view's own methods, which the list class does not
// redefine.
void RCTQCWareListViewManager::selectAll(const QVariant &reactTag)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->selectAll();
}

void RCTQCWareListViewManager::clearSelection(const QVariant &reactTag)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->clearSelection();
}

void RCTQCWareListViewManager::scrollToTop(const QVariant &reactTag)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->scrollToTop();
}

// Qt completes a pending layout before scrolling, so rows added just before are taken into
// account.
void RCTQCWareListViewManager::scrollToBottom(const QVariant &reactTag)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->scrollToBottom();
}

// The script's answer to a reported move or drop. It is needed even when the script leaves the
// order unchanged, because the view refuses drags while an action is pending and no other command
// here calls this.
void RCTQCWareListViewManager::restorePendingAction(const QVariant &reactTag)
{
    if (RCTQCWareListView *list = listOf(reactTag))
        list->restorePendingAction();
}
