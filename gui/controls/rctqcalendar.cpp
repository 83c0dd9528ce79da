/*
 * Provides a calendar with an optional slim title bar, its script view, and a date and time editor
 * that uses the same calendar as its popup. The title bar's buttons turn the page, the page change
 * signal then refreshes the label and the buttons, and syncTitleBar does the same when no signal
 * has come. Values set by the script go through the controlled value with signals live, so the
 * editor reports them as text like a user's edit.
 */
#include "controls/rctqcalendar.h"

#include <wexabridge.h>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolButton>

// ---- QCalendarWidgetEx -----------------------------------------------------

QCalendarWidgetEx::QCalendarWidgetEx(QWidget *parent)
    : QCalendarWidget(parent)
{
}

QCalendarWidgetEx::~QCalendarWidgetEx() = default;

// Switches between Qt's navigation bar and the slim one, so that one of them is shown. The slim
// bar is built on the first switch-on and is only hidden later, never rebuilt.
void QCalendarWidgetEx::setLiteNavigationBar(bool on)
{
    m_liteNavigationBar = on;
    if (!on) {
        if (m_titleBar)
            m_titleBar->hide();
        setNavigationBarVisible(true);
    } else {
        if (!m_titleBar) {
            m_titleBar = new QWidget(this);
            m_titleBar->setObjectName(QStringLiteral("qt_calendarex_titlebar"));
            auto *box = new QHBoxLayout(m_titleBar);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(0);
            // The pictures belong to the application's resources.
            auto button = [this, box](const char *picture, void (QCalendarWidget::*slot)()) {
                auto *b = new QToolButton(m_titleBar);
                b->setObjectName(QStringLiteral("qt_calendarex_toolbtn"));
                b->setIconSize(QSize(14, 14));
                b->setIcon(QIcon(QString::fromLatin1(picture)));
                // The click changes the calendar's page; the title follows through
                // currentPageChanged, not from here.
                connect(b, &QToolButton::clicked, this, slot);
                box->addWidget(b, 0);
                return b;
            };
            m_prevYearButton = button(":/pics/left2.png", &QCalendarWidget::showPreviousYear);
            m_prevMonthButton = button(":/pics/left1.png", &QCalendarWidget::showPreviousMonth);
            m_titleLabel = new QLabel(m_titleBar);
            m_titleLabel->setObjectName(QStringLiteral("qt_calendarex_label"));
            m_titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            // The stretch of 1 gives the label the width the buttons leave, which keeps the title
            // in the middle.
            box->addWidget(m_titleLabel, 1);
            m_nextMonthButton = button(":/pics/right1.png", &QCalendarWidget::showNextMonth);
            m_nextYearButton = button(":/pics/right2.png", &QCalendarWidget::showNextYear);
            // Position 0 puts the bar above the calendar's own contents.
            if (auto *own = qobject_cast<QBoxLayout *>(layout()))
                own->insertWidget(0, m_titleBar);
            // Connected where the bar is built, hence once; connecting at each switch-on would
            // repeat the update for every page change.
            connect(this, &QCalendarWidget::currentPageChanged, this, &QCalendarWidgetEx::updateTitleBar);
        }
        m_titleBar->show();
        setNavigationBarVisible(false);
    }
    // The page may have changed no further since the bar was made, so the title is filled in
    // without waiting for a signal.
    syncTitleBar();
}

void QCalendarWidgetEx::syncTitleBar()
{
    // updateTitleBar uses the label and buttons unchecked, so it may run only once the bar exists.
    if (m_titleBar)
        updateTitleBar(yearShown(), monthShown());
}

// Disables the steps that would leave the allowed range. With a minimum in March and the page on
// May of that year, the previous year button is off and the previous month button on; on March
// both are off. The label pads its numbers, so year 987, month 3 reads 0987-03.
void QCalendarWidgetEx::updateTitleBar(int year, int month)
{
    const QDate min = minimumDate();
    const QDate max = maximumDate();
    m_titleLabel->setText(QString::asprintf("%04d-%02d", year, month));
    m_prevYearButton->setEnabled(year != min.year());
    m_nextYearButton->setEnabled(year != max.year());
    m_prevMonthButton->setEnabled(!(year == min.year() && month == min.month()));
    m_nextMonthButton->setEnabled(!(year == max.year() && month == max.month()));
}

QSize QCalendarWidgetEx::minimumSizeHint() const
{
    QSize size = QCalendarWidget::minimumSizeHint();
    // Adds room for the slim bar only while it is really visible, which a child of a hidden
    // calendar is not.
    if (m_titleBar && m_titleBar->isVisible())
        size.rheight() += m_titleBar->height();
    return size;
}

QSize QCalendarWidgetEx::sizeHint() const { return minimumSizeHint(); }

// A QWidget subclass has to draw this primitive itself for a style sheet's background and border
// to show.
void QCalendarWidgetEx::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_Widget, option);
}

// ---- RCTQCalendarWidget ----------------------------------------------------

RCTQCalendarWidget::RCTQCalendarWidget(WEXABridge *bridge)
    : QCalendarWidgetEx(nullptr)
    , VoControlView("RCTQCalendarWidget", this, 0x100)
    , m_bridge(bridge)
{
}

RCTQCalendarWidget::~RCTQCalendarWidget() = default;

void RCTQCalendarWidget::creationPropsApplied()
{
    // The bar follows the page through the calendar's own currentPageChanged,
    // which was blocked while the view was made.
    syncTitleBar();
}

// ---- RCTQDateTimeEdit ------------------------------------------------------

RCTQDateTimeEdit::RCTQDateTimeEdit(WEXABridge *bridge)
    : QDateTimeEdit(nullptr)
    , VoControlView("RCTQDateTimeEdit", this, 0x100)
    , m_bridge(bridge)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Sends the new value on as text, whether the user or the script changed it.
    connect(this, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime &value) { emit dateTimeChanged2(dateTimeText(value)); });
}

RCTQDateTimeEdit::~RCTQDateTimeEdit() = default;

QString RCTQDateTimeEdit::dateTimeText(const QDateTime &value)
{
    return value.toString(value.time().msec() != 0 ? Qt::ISODateWithMs : Qt::ISODate);
}

void RCTQDateTimeEdit::setDateJS(const QDate &value)
{
    // Replaces the date and keeps the time of day; an invalid date changes nothing.
    m_controlled.applyLive(this, [&] { setDate(value); });
}

void RCTQDateTimeEdit::setTimeJS(const QTime &value)
{
    // The counterpart for the time: the date stays.
    m_controlled.applyLive(this, [&] { setTime(value); });
}

void RCTQDateTimeEdit::setDateTimeJS(const QDateTime &value)
{
    m_controlled.applyLive(this, [&] { setDateTime(value); });
}

void RCTQDateTimeEdit::setCalendarPopupJS(bool on)
{
    // Has to come first: Qt accepts and returns a calendar widget only while the popup is enabled.
    setCalendarPopup(on);
    if (!on)
        return; // the calendar stays for a later switch-on
    // Made once and owned by the editor as its child, so switching off and on again reuses it.
    if (!m_popupCalendar) {
        m_popupCalendar = new QCalendarWidgetEx(this);
        m_popupCalendar->setObjectName(QStringLiteral("qt_calendar_datetime_popup"));
        m_popupCalendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        m_popupCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_popupCalendar->setLiteNavigationBar(true);
    }
    // Skips the call when the editor already uses this calendar.
    if (calendarWidget() != m_popupCalendar)
        setCalendarWidget(m_popupCalendar);
}
