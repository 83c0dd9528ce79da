#ifndef RCTQUSERLISTVIEW_H
#define RCTQUSERLISTVIEW_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QSet>
#include <QtCore/QVariant>
#include <QtWidgets/QListView>

class ImageLoaderHandler;
class RCTQFindUserThread;
class RCTQUserListData;
class RCTQUserListModel;
class RCTQUserListViewDelegate;
class WEXABridge;
class WEXAURLRequest;

// The user list: the participants of a class, raised hands first. It loads
// face, role and icon pictures through the runtime's image loader (one load
// per URL, at most 100 under way for painting), sorts again one second after
// users change, shows the results of a search while the script searches, and
// reports a click on a raised-hand mark as onHandup.
//
// Lives on the GUI thread. The models, the painter and the search thread are
// its children; the search thread runs from the first non-empty search until
// the search ends.
class RCTQUserListView : public QListView, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(QVariant iconList READ getIconList WRITE setIconList)
    Q_PROPERTY(int iconSpace READ getIconSpace WRITE setIconSpace)
    Q_PROPERTY(QSize iconSize READ getIconSize WRITE setIconSize)
    Q_PROPERTY(QSize faceSize READ getFaceSize WRITE setFaceSize)
public:
    explicit RCTQUserListView(WEXABridge *bridge, QWidget *parent = nullptr);
    ~RCTQUserListView() override;

    // The item view's viewport (the runtime part keeps a pointer to it too).
    QWidget *viewport() const { return QListView::viewport(); }

    RCTQUserListModel *mainModel() const { return userModel; }
    RCTQUserListModel *shownModel() const { return currentModel; }
    RCTQUserListViewDelegate *listDelegate() const { return delegate; }
    bool isSearching() const { return findThread != nullptr; }
    bool isSortPending() const { return sortTimerId != 0; }
    int loadingCount() const { return loadingUrls.size(); }

    void addUsers(const QList<RCTQUserListData *> &users);
    void addUser(RCTQUserListData *user);
    void updateUser(int uid, const QString &name, const QString &icon, const QStringList &roles,
                    const QString &roleName, const QString &roleIcon, int level, int flags, int flower,
                    int handup);
    RCTQUserListData *findUser(int uid) const;
    void removeUser(int uid);
    void clearUsers();
    void locateUser(RCTQUserListData *user);
    RCTQUserListData *currentUser() const;
    QList<RCTQUserListData *> users() const;
    int userCount() const;
    QModelIndex index(const RCTQUserListData *record, int column = 0) const;
    QModelIndex index(int uid, int column) const;
    RCTQUserListData *user(const QModelIndex &index) const;

    // Starts or renews a search for text; an empty text ends it.
    void findUser(const QString &text);

    bool loadImageForUrl(const QString &url, bool force);
    bool loadImageForRequest(const WEXAURLRequest &request, const QString &url, bool force);

    // The user whose raised-hand mark is at point, or null.
    RCTQUserListData *handupAtPos(const QPoint &point) const;

    QVariant getIconList() const { return iconList; }
    void setIconList(const QVariant &value);
    int getIconSpace() const;
    void setIconSpace(int space);
    QSize getIconSize() const;
    void setIconSize(const QSize &size);
    QSize getFaceSize() const;
    void setFaceSize(const QSize &size);

Q_SIGNALS:
    void onHandup(int userid);

public Q_SLOTS:
    void userFound(const QString &key);
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void sortLater();
    RCTQUserListData *updateCursorShape(const QPoint &point);
    void setPressedUser(RCTQUserListData *user);

    WEXABridge *bridge;
    RCTQUserListModel *userModel;
    RCTQUserListModel *searchModel = nullptr;
    RCTQUserListModel *currentModel;
    RCTQUserListViewDelegate *delegate;
    RCTQFindUserThread *findThread = nullptr;
    ImageLoaderHandler *imageHandler;
    // The user pressed on, referenced until the release.
    RCTQUserListData *pressedUser = nullptr;
    QVariant iconList;
    QSet<QString> loadingUrls;
    int sortTimerId = 0;
};

#endif // RCTQUSERLISTVIEW_H
