#include "controls/rctqcombobox.h"

#include <wexabridge.h>
#include <wexaimage.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolTip>

namespace {

// The text and data of one script item; an item without "data" reports its
// text, and an element that is not a map yields an empty entry.
void readItem(const QVariant &element, QString *text, QVariant *data)
{
    const QVariantMap item = element.toMap();
    *text = item.value(QStringLiteral("text")).toString();
    *data = item.contains(QStringLiteral("data")) ? item.value(QStringLiteral("data")) : QVariant(*text);
}

bool sameList(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

// Qt's largest line-edit length: what "no limit" means for a line edit.
constexpr int NoLengthLimit = 32767;

} // namespace

// ---- RCTQComboBoxItemDelegate ----------------------------------------------

RCTQComboBoxItemDelegate::RCTQComboBoxItemDelegate(RCTQComboBox *combo)
    : QStyledItemDelegate(combo)
    , m_combo(combo)
{
    combo->view()->installEventFilter(this);
    combo->view()->viewport()->installEventFilter(this);
}

RCTQComboBoxItemDelegate::~RCTQComboBoxItemDelegate()
{
    m_wakeUpTimer.stop();
    m_fallAsleepTimer.stop();
}

void RCTQComboBoxItemDelegate::setItemButton(const QVariant &value)
{
    m_itemButton = value;
    const QVariantMap map = value.toMap();
    m_hasButton = !map.isEmpty();
    m_tooltip = map.value(QStringLiteral("tooltip")).toString();
    if (!map.contains(QStringLiteral("icon"))) {
        m_icon = QPixmap();
    } else if (m_icon.isNull()) {
        m_imageHandler.load(m_combo->bridge(), WEXAImageSource::fromVariant(map.value(QStringLiteral("icon"))), this,
                            &RCTQComboBoxItemDelegate::imageLoaderCompletion);
    }
    const int size = map.contains(QStringLiteral("size")) ? map.value(QStringLiteral("size")).toInt() : 24;
    m_buttonSize = QSize(size, size);
    m_padding = map.value(QStringLiteral("padding")).toInt();
}

QRect RCTQComboBoxItemDelegate::buttonRect(const QRect &entry) const
{
    const int right = entry.left() + entry.width();
    const int w = m_buttonSize.width();
    const int h = m_buttonSize.height();
    return QRect(right - w - m_padding, entry.top() + (entry.height() - h) / 2, w, h);
}

void RCTQComboBoxItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    copy.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, copy, index);
    if ((option.state & QStyle::State_Selected) && !m_icon.isNull())
        painter->drawPixmap(buttonRect(option.rect), m_icon);
}

bool RCTQComboBoxItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                           const QStyleOptionViewItem &option, const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Wheel:
    case QEvent::ActivationChange:
        m_fallAsleepTimer.stop();
        m_wakeUpTimer.stop();
        break;
    case QEvent::Leave:
        m_wakeUpTimer.stop();
        break;
    default:
        break;
    }
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
    if (!mouse)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *me = static_cast<QMouseEvent *>(event);
    const QRect button = buttonRect(option.rect);
    const QPoint pos = me->localPos().toPoint();
    if (!m_tooltip.isEmpty() && type == QEvent::MouseMove && event->spontaneous() && me->buttons() == Qt::NoButton
        && button.contains(pos)) {
        m_tipWidget = m_combo->view()->viewport();
        m_tipPos = me->globalPos();
        m_tipRect = button;
        const int delay = m_fallAsleepTimer.isActive()
            ? 20
            : m_combo->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, m_tipWidget);
        m_wakeUpTimer.start(delay, this);
    }
    if (m_hasButton) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            if (button.contains(pos)) {
                m_pressIndex = index;
                m_pressRect = button;
                return true;
            }
            m_pressIndex = QPersistentModelIndex();
        } else if (type == QEvent::MouseButtonRelease && button.contains(pos)) {
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool RCTQComboBoxItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Everything but a button's release goes on to the popup untouched: the
    // item delegate's own filter takes the popup for an editor and would eat
    // Escape, Enter and Tab.
    Q_UNUSED(watched);
    if (event->type() != QEvent::MouseButtonRelease || !m_pressIndex.isValid())
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    const QPersistentModelIndex index = m_pressIndex;
    m_pressIndex = QPersistentModelIndex();
    if (m_pressRect.contains(me->localPos().toPoint())) {
        const QVariant data = m_combo->model()->data(index, Qt::UserRole);
        const int row = index.row();
        m_combo->hidePopup();
        emit m_combo->buttonClicked(row, data);
    }
    return true;
}

void RCTQComboBoxItemDelegate::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_wakeUpTimer.timerId()) {
        m_wakeUpTimer.stop();
        if (m_tipWidget) {
            QToolTip::showText(m_tipPos, m_tooltip, m_tipWidget, m_tipRect);
            m_fallAsleepTimer.start(m_tipWidget->style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay, nullptr,
                                                                    m_tipWidget),
                                    this);
        }
        return;
    }
    if (event->timerId() == m_fallAsleepTimer.timerId()) {
        m_fallAsleepTimer.stop();
        return;
    }
    QStyledItemDelegate::timerEvent(event);
}

void RCTQComboBoxItemDelegate::imageLoaderCompletion(int, const QString &, const QString &)
{
    WEXAImage *image = m_imageHandler.takeImage();
    if (!image)
        return; // a failed load leaves the entries without an icon
    m_icon = image->pixmap();
    image->release();
}

// ---- RCTQComboBox ------------------------------------------------------------

RCTQComboBox::RCTQComboBox(WEXABridge *bridge)
    : QComboBox(nullptr)
    , VoControlView("RCTQComboBox", this, 0x100)
    , m_bridge(bridge)
    , m_delegate(new RCTQComboBoxItemDelegate(this))
{
    setItemDelegate(m_delegate);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &RCTQComboBox::onCurrentIndexChanged);
    // Queued: the script hears the field's text of the later turn.
    connect(this, &QComboBox::editTextChanged, this, &RCTQComboBox::onEditTextChanged, Qt::QueuedConnection);
    // Notes, as it happens, each change of the field that a new list causes,
    // so that its report a turn later is known for the script's own.
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (m_applyingList)
            ++m_listEditTexts;
    });
}

RCTQComboBox::~RCTQComboBox() = default;

void RCTQComboBox::setItems(const QVariant &value)
{
    const QVariantList list = value.toList();
    if (sameList(list, m_items))
        return;
    const int before = currentIndex();
    m_applyingList = true;
    ++m_itemUpdateDepth;
    const int oldCount = m_items.size();
    const int newCount = list.size();
    QString text;
    QVariant data;
    for (int i = oldCount; i < newCount; ++i) {
        readItem(list.at(i), &text, &data);
        insertItem(count(), text, data);
    }
    for (int i = oldCount - 1; i >= newCount; --i)
        removeItem(i);
    for (int i = 0; i < qMin(oldCount, newCount); ++i) {
        readItem(list.at(i), &text, &data);
        setItemText(i, text);
        setItemData(i, data, Qt::UserRole);
    }
    m_items = list;
    if (currentIndex() != m_currentIndexJS)
        setCurrentIndex(m_currentIndexJS);
    --m_itemUpdateDepth;
    // A list that moves an index the script has already heard reports the
    // move, so that the script's idea of the current entry stays true. The
    // move is the script's own doing: counted, but it never voids the
    // script's next index or edit text.
    const int after = currentIndex();
    if (before != -1 && after != before) {
        m_controlled.runScriptChange(this, [&] {
            emit currentIndexChanged2(after, after >= 0 ? itemData(after, Qt::UserRole) : QVariant());
        });
    }
    // The script's edit text, written again over an entry's text that the
    // list put in the field. Signals stay live: the script hears the field's
    // text through onEditTextChanged, a turn later, as it hears the entry's.
    if (!m_editTextJS.isNull() && lineEdit() && lineEdit()->text() != m_editTextJS)
        lineEdit()->setText(m_editTextJS);
    m_applyingList = false;
}

void RCTQComboBox::setCurrentIndexJS(int index)
{
    if (!m_controlled.accepts(this))
        return;
    m_currentIndexJS = index;
    if (m_items.isEmpty())
        return; // waits for the items
    voSetQuietly(this, [&] { setCurrentIndex(index); });
}

void RCTQComboBox::setEditTextJS(const QString &text)
{
    if (!m_controlled.accepts(this))
        return;
    m_editTextJS = text;
    if (lineEdit() && lineEdit()->text() != text)
        voSetQuietly(this, [&] { lineEdit()->setText(text); });
}

void RCTQComboBox::setEditableJS(bool editable)
{
    setEditable(editable);
    QLineEdit *edit = lineEdit();
    if (!edit)
        return;
    if (!m_placeholderText.isEmpty())
        edit->setPlaceholderText(m_placeholderText);
    applyMaxLength();
    if (!m_editTextJS.isEmpty())
        edit->setText(m_editTextJS);
}

void RCTQComboBox::setMaxLength(int length)
{
    m_maxLength = length;
    applyMaxLength();
}

// A limit of 0 or less means no limit, whichever way it reaches the field:
// a limit of 0 would empty the user's text and block typing.
void RCTQComboBox::applyMaxLength()
{
    if (QLineEdit *edit = lineEdit())
        edit->setMaxLength(m_maxLength > 0 ? m_maxLength : NoLengthLimit);
}

void RCTQComboBox::setPlaceholderText(const QString &text)
{
    m_placeholderText = text;
    if (QLineEdit *edit = lineEdit())
        edit->setPlaceholderText(text);
}

void RCTQComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (m_alignCenter && !option.editable) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        button.text = option.currentText;
        button.icon = option.currentIcon;
        button.iconSize = option.iconSize;
        painter.drawControl(QStyle::CE_PushButtonLabel, button);
    } else {
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
}

void RCTQComboBox::onCurrentIndexChanged(int index)
{
    if (m_itemUpdateDepth > 0)
        return;
    emit currentIndexChanged2(index, index >= 0 ? itemData(index, Qt::UserRole) : QVariant());
}

void RCTQComboBox::onEditTextChanged(const QString &)
{
    // Queued reports run in the order of their changes: the list's come
    // before any the user makes after it.
    const bool listChange = m_listEditTexts > 0;
    if (listChange)
        --m_listEditTexts;
    QLineEdit *edit = lineEdit();
    if (!edit)
        return;
    // A field's text the script's own list put in: counted, but it never
    // voids the script's next index or edit text.
    if (listChange)
        m_controlled.runScriptChange(this, [&] { emit editTextChanged2(edit->text()); });
    else
        emit editTextChanged2(edit->text());
}
