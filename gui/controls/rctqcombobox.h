#ifndef RCTQCOMBOBOX_H
#define RCTQCOMBOBOX_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"
#include "core/kit/voimagehandler.h"

#include <wexaview.h>

#include <QtCore/QBasicTimer>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStyledItemDelegate>

class WEXABridge;
class RCTQComboBox;

// Draws the popup's entries of a script combo box and runs the small button
// at the right end of each entry (an icon with a tooltip): a click on it is
// reported as the box's buttonClicked instead of selecting the entry.
// Qt child of its combo box; GUI thread.
class RCTQComboBoxItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RCTQComboBoxItemDelegate(RCTQComboBox *combo);
    ~RCTQComboBoxItemDelegate() override;

    void setItemButton(const QVariant &value);
    QVariant getItemButton() const { return m_itemButton; }
    bool hasButton() const { return m_hasButton; }
    QPixmap icon() const { return m_icon; }
    QString tooltip() const { return m_tooltip; }
    QRect buttonRect(const QRect &entry) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void imageLoaderCompletion(int error, const QString &text, const QString &url);

    RCTQComboBox *m_combo;
    QPointer<QWidget> m_tipWidget;
    VoImageHandler m_imageHandler;
    bool m_hasButton = false;
    QPersistentModelIndex m_pressIndex;
    QRect m_pressRect;
    int m_padding = 0;
    QSize m_buttonSize{-1, -1};
    QString m_tooltip;
    QPixmap m_icon;
    QVariant m_itemButton;
    QBasicTimer m_wakeUpTimer;
    QBasicTimer m_fallAsleepTimer;
    QPoint m_tipPos;
    QRect m_tipRect;
};

// A script's drop-down list. Its entries come from `items` (maps of "text"
// and "data"); the current index and the edit text are controlled values,
// applied quietly; an index written before the entries exist waits for them.
// Made by RCTQComboBoxManager and owned by the runtime; GUI thread.
class RCTQComboBox : public QComboBox, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(QVariant items READ getItems WRITE setItems)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
    Q_PROPERTY(int maxLength READ getMaxLength WRITE setMaxLength)
    Q_PROPERTY(bool alignCenter READ getAlignCenter WRITE setAlignCenter)
    Q_PROPERTY(QString placeholderText READ getPlaceholderText WRITE setPlaceholderText)
    Q_PROPERTY(QVariant itemButton READ getItemButton WRITE setItemButton)
public:
    explicit RCTQComboBox(WEXABridge *bridge);
    ~RCTQComboBox() override;

    WEXABridge *bridge() const { return m_bridge; }
    RCTQComboBoxItemDelegate *delegate() const { return m_delegate; }

    void setItems(const QVariant &items);
    QVariant getItems() const { return m_items; }
    int currentIndexJS() const { return m_currentIndexJS; }
    void setCurrentIndexJS(int index);
    QString editTextJS() const { return m_editTextJS; }
    void setEditTextJS(const QString &text);
    void setEditableJS(bool editable);
    int getMaxLength() const { return m_maxLength; }
    void setMaxLength(int length);
    QString getPlaceholderText() const { return m_placeholderText; }
    void setPlaceholderText(const QString &text);
    bool getAlignCenter() const { return m_alignCenter; }
    void setAlignCenter(bool on) { m_alignCenter = on; }
    QVariant getItemButton() const { return m_delegate->getItemButton(); }
    void setItemButton(const QVariant &value) { m_delegate->setItemButton(value); }
    int getMostRecentEventCount() const { return m_controlled.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_controlled.setMostRecentEventCount(count); }

Q_SIGNALS:
    void currentIndexChanged2(int index, const QVariant &data);
    void editTextChanged2(const QString &text);
    void buttonClicked(int index, const QVariant &data);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onCurrentIndexChanged(int index);
    void onEditTextChanged(const QString &text);
    void applyMaxLength();

    QPointer<WEXABridge> m_bridge;
    RCTQComboBoxItemDelegate *m_delegate;
    int m_currentIndexJS = 0;
    VoControlledValue m_controlled;
    int m_maxLength = 0;
    int m_itemUpdateDepth = 0;
    int m_listEditTexts = 0; // queued reports of field changes a new list caused
    bool m_applyingList = false; // setItems() is running
    bool m_alignCenter = false;
    QString m_placeholderText;
    QVariantList m_items;
    QString m_editTextJS;
};

#endif // RCTQCOMBOBOX_H
