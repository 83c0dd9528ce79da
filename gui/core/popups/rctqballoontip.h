#ifndef RCTQBALLOONTIP_H
#define RCTQBALLOONTIP_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

// The balloon tip: a speech bubble with an optional icon, a title and a
// message whose arrow points at a screen position. At most one exists in the
// process, reached only through the static operations. It closes after its
// time-out (unless the mouse is over it), on a click, or when the widget it
// watches is destroyed. GUI thread only.
class RCTQBalloonTip : public QWidget, public WEXAObject
{
    Q_OBJECT
public:
    // icon: 1 information, 2 warning, 3 critical, anything else none.
    // timeout in ms: below 0 means 10 s, 0 means no time-out.
    static void showBalloon(int icon, const QString &title, const QString &message, QWidget *watched,
                            const QPoint &pos, int timeout, bool showArrow);
    static void hideBalloon();
    static void updateBalloonPosition(const QPoint &pos);
    static bool isBalloonVisible();

    ~RCTQBalloonTip() override;

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    RCTQBalloonTip(int icon, const QString &title, const QString &message, QWidget *watched);
    void balloon(const QPoint &pos, int msecs, bool showArrow);

    QPixmap m_pixmap;
    int m_timerId = -1;
    bool m_showArrow = true;
};

#endif // RCTQBALLOONTIP_H
