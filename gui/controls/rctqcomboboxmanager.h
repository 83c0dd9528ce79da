#ifndef RCTQCOMBOBOXMANAGER_H
#define RCTQCOMBOBOXMANAGER_H

#include "voguiglobal.h"
#include <wexaview.h>

// View manager of combo boxes (RCTQComboBox).
// Created by the module entry and owned by the runtime; lives on the GUI
// thread.
class RCTQComboBoxManager : public ViewManager
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(QString editText READ editText WRITE setEditText)
    Q_PROPERTY(bool editable READ editable WRITE setEditable)
public:
    RCTQComboBoxManager();
    ~RCTQComboBoxManager() override;

    WEXAView *createView() override;
    WEXAShadowView *createShadowView() override;
    const WEXAPropConfig *propConfig(const QString &key, WEXAPropTableList *list) override;

    int currentIndex() const;
    void setCurrentIndex(int index);
    QString editText() const;
    void setEditText(const QString &text);
    bool editable() const;
    void setEditable(bool editable);
};

#endif // RCTQCOMBOBOXMANAGER_H
