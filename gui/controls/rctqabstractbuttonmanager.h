#ifndef RCTQABSTRACTBUTTONMANAGER_H
#define RCTQABSTRACTBUTTONMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

#include <QtCore/QVariant>

// View manager base of the button family; each button manager passes its
// own class name as the module name. It holds the props common to all
// buttons: `checked` (the controlled check state), `icon`, `iconSize` and
// `mostRecentEventCount` act on the view being updated (currentView).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQAbstractButtonManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ getChecked WRITE setChecked)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
    Q_PROPERTY(QVariant icon READ getIcon WRITE setIcon)
    Q_PROPERTY(QVariant iconSize READ getIconSize WRITE setIconSize)
public:
    explicit RCTQAbstractButtonManager(const char *moduleName);
    ~RCTQAbstractButtonManager() override;

    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    bool getChecked() const;
    void setChecked(bool checked);
    int getMostRecentEventCount() const;
    void setMostRecentEventCount(int count);
    QVariant getIcon() const;
    void setIcon(const QVariant &icon);
    QVariant getIconSize() const;
    void setIconSize(const QVariant &size);

protected:
    // A button manager's propConfig over its own table: with a list, the own
    // table and one null entry go in front of the common button table.
    const WEXAPropConfig *chainButtonProps(const WEXAPropTable &table, const QString &key, WEXAPropTableList *list);
};

#endif // RCTQABSTRACTBUTTONMANAGER_H
