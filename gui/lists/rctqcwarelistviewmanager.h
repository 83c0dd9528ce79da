#ifndef RCTQCWARELISTVIEWMANAGER_H
#define RCTQCWARELISTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

class RCTQCWareListData;
class RCTQCWareListView;

// View manager of courseware thumbnail lists: their props, their events and
// the script methods that fill, reorder, update and empty a list, select,
// scroll, feed annotations and end pending moves and drops.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread, where every method runs.
class RCTQCWareListViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQCWareListViewManager();
    ~RCTQCWareListViewManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    Q_INVOKABLE WEXA_METHOD_UI void setItems(const QVariant &reactTag, const QVariant &items);
    Q_INVOKABLE WEXA_METHOD_UI void insertItems(const QVariant &reactTag, const QVariant &index,
                                                const QVariant &items);
    Q_INVOKABLE WEXA_METHOD_UI void sortItems(const QVariant &reactTag, const QVariant &md5s);
    Q_INVOKABLE WEXA_METHOD_UI void addItem(const QVariant &reactTag, const QVariant &item);
    Q_INVOKABLE WEXA_METHOD_UI void insertItem(const QVariant &reactTag, const QVariant &index,
                                               const QVariant &item);
    Q_INVOKABLE WEXA_METHOD_UI void removeItem(const QVariant &reactTag, const QVariant &md5);
    Q_INVOKABLE WEXA_METHOD_UI void removeItems(const QVariant &reactTag, const QVariant &md5s);
    Q_INVOKABLE WEXA_METHOD_UI void selectItems(const QVariant &reactTag, const QVariant &md5s);
    Q_INVOKABLE WEXA_METHOD_UI void updateItem(const QVariant &reactTag, const QVariant &item);
    Q_INVOKABLE WEXA_METHOD_UI void setAnnot(const QVariant &reactTag, const QVariant &md5, const QVariant &page,
                                             const QVariant &annots);
    Q_INVOKABLE WEXA_METHOD_UI void updateAnnot(const QVariant &reactTag, const QVariant &md5,
                                                const QVariant &page, const QVariant &msg);
    Q_INVOKABLE WEXA_METHOD_UI void selectAll(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void clearSelection(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void scrollToTop(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void scrollToBottom(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void restorePendingAction(const QVariant &reactTag);

    // The list view of a tag, or null after the warning "invalid view: %d".
    RCTQCWareListView *getCourseWareList(int tag) const;

    // One script item map as a new entry, holding one reference for the caller.
    static RCTQCWareListData *itemToData(WEXABridge *bridge, const QVariantMap &item);
    QList<RCTQCWareListData *> itemsToData(const QVariant &items) const;

private:
    RCTQCWareListView *listOf(const QVariant &reactTag) const { return getCourseWareList(reactTag.toInt()); }
};

#endif // RCTQCWARELISTVIEWMANAGER_H
