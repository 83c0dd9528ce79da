#ifndef RCTQCALENDAR_H
#define RCTQCALENDAR_H

#include "voguiglobal.h"
#include "core/kit/voguikit.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QDateTimeEdit>

class QLabel;
class QToolButton;
class WEXABridge;

// A calendar that can replace Qt's navigation bar by a compact one:
// previous-year and previous-month arrows, the shown "yyyy-mm", next-month
// and next-year arrows, each disabled where it would leave the date range.
// The bar is built on the first switch-on and then only hidden and shown.
// GUI thread.
class QCalendarWidgetEx : public QCalendarWidget
{
    Q_OBJECT
    Q_PROPERTY(bool liteNavigationBar READ getLiteNavigationBar WRITE setLiteNavigationBar)
public:
    explicit QCalendarWidgetEx(QWidget *parent = nullptr);
    ~QCalendarWidgetEx() override;

    bool getLiteNavigationBar() const { return m_liteNavigationBar; }
    void setLiteNavigationBar(bool on);

    QWidget *titleBar() const { return m_titleBar; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The compact bar, when there is one, brought up to the page shown.
    void syncTitleBar();

private:
    void updateTitleBar(int year, int month);

    QWidget *m_titleBar = nullptr;
    QToolButton *m_prevYearButton = nullptr;
    QToolButton *m_prevMonthButton = nullptr;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_nextMonthButton = nullptr;
    QToolButton *m_nextYearButton = nullptr;
    bool m_liteNavigationBar = false;
};

// A script's calendar; every prop applies directly (no controlled value).
// Made by RCTQCalendarWidgetManager and owned by the runtime; GUI thread.
class RCTQCalendarWidget : public QCalendarWidgetEx, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQCalendarWidget(WEXABridge *bridge);
    ~RCTQCalendarWidget() override;

    int getMostRecentEventCount() const { return m_mostRecentEventCount; }
    void setMostRecentEventCount(int count) { m_mostRecentEventCount = count; }

protected:
    void creationPropsApplied() override;

private:
    QPointer<WEXABridge> m_bridge;
    int m_mostRecentEventCount = 0;
};

// A script's date and time input. Date, time and date-time are controlled
// values applied live: a script's change comes back as its change events,
// like a user's. onDateTimeChanged carries the date and time as the script
// writes `dateTime` (dateTimeText), not Qt's form of a QDateTime. The
// drop-down calendar, when asked for, is a compact QCalendarWidgetEx made
// once and kept.
// Made by RCTQDateTimeEditManager and owned by the runtime; GUI thread.
class RCTQDateTimeEdit : public QDateTimeEdit, public VoControlView
{
    Q_OBJECT
    Q_PROPERTY(QDate dateJS READ getDateJS WRITE setDateJS)
    Q_PROPERTY(QTime timeJS READ getTimeJS WRITE setTimeJS)
    Q_PROPERTY(QDateTime dateTimeJS READ getDateTimeJS WRITE setDateTimeJS)
    Q_PROPERTY(bool calendarPopupJS READ getCalendarPopupJS WRITE setCalendarPopupJS)
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQDateTimeEdit(WEXABridge *bridge);
    ~RCTQDateTimeEdit() override;

    QDate getDateJS() const { return date(); }
    void setDateJS(const QDate &date);
    QTime getTimeJS() const { return time(); }
    void setTimeJS(const QTime &time);
    QDateTime getDateTimeJS() const { return dateTime(); }
    void setDateTimeJS(const QDateTime &dateTime);
    bool getCalendarPopupJS() const { return calendarPopup(); }
    void setCalendarPopupJS(bool on);
    QCalendarWidgetEx *popupCalendar() const { return m_popupCalendar; }
    int getMostRecentEventCount() const { return m_controlled.mostRecentEventCount(); }
    void setMostRecentEventCount(int count) { m_controlled.setMostRecentEventCount(count); }

    // A date and time in the form of the `dateTime` prop: ISO 8601 to the
    // second ("YYYY-MM-DDThh:mm:ss"), ".zzz" only when the milliseconds are
    // not 0, and the zone ("Z", "+hh:mm") when the time spec is not local
    // time. Written back as `dateTime`, it gives the same value.
    static QString dateTimeText(const QDateTime &value);

Q_SIGNALS:
    void dateTimeChanged2(const QString &dateTime);

private:
    QPointer<WEXABridge> m_bridge;
    QPointer<QCalendarWidgetEx> m_popupCalendar;
    VoControlledValue m_controlled;
};

#endif // RCTQCALENDAR_H
