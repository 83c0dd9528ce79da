#ifndef RCTQUSERLISTVIEWMANAGER_H
#define RCTQUSERLISTVIEWMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

class RCTQUserListView;

// View manager of user lists: their props, the onHandup event and the script
// methods that add, update, search, locate, remove and clear users and read
// the current one.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread, where every method runs.
class RCTQUserListViewManager : public ViewManager
{
    Q_OBJECT
public:
    RCTQUserListViewManager();
    ~RCTQUserListViewManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    Q_INVOKABLE WEXA_METHOD_UI void addUsers(const QVariant &reactTag, const QVariant &users);
    Q_INVOKABLE WEXA_METHOD_UI void updateUsers(const QVariant &reactTag, const QVariant &users);
    Q_INVOKABLE WEXA_METHOD_UI void findUser(const QVariant &reactTag, const QVariant &text);
    Q_INVOKABLE WEXA_METHOD_UI void locateUser(const QVariant &reactTag, const QVariant &userid);
    Q_INVOKABLE WEXA_METHOD_UI void removeUser(const QVariant &reactTag, const QVariant &userid);
    Q_INVOKABLE WEXA_METHOD_UI void clearUsers(const QVariant &reactTag);
    Q_INVOKABLE WEXA_METHOD_UI void currentUser(const QVariant &reactTag, const QVariant &callback);

    // The user list of a tag, or null after the warning "invalid view: %d".
    RCTQUserListView *getUserList(int reactTag) const;
};

#endif // RCTQUSERLISTVIEWMANAGER_H
