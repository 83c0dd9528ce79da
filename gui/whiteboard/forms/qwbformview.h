#ifndef QWBFORMVIEW_H
#define QWBFORMVIEW_H

#include "whiteboard/forms/qwbforminfo.h"

#include <wexarootview.h>

#include <QtCore/QPointer>

class QWBFormArea;

// One floating form: a root view running the form's script application,
// placed by its form area. While the area allows it, the user drags the
// form by its inside, resizes it by a three-pixel band along its edges and
// corners within the record's limits, and raises it by a press; each step
// rewrites the record and reports through the area's signals. GUI thread.
class QWBFormView : public WEXARootView
{
    Q_OBJECT

public:
    // The draggable view's zones (HbDragableView::Zone), Inside for none.
    enum Zone {
        Inside = 0, Top, Bottom, Left, Right, TopLeft, BottomLeft, BottomRight, TopRight
    };

    QWBFormView(const QWBFormInfo &info, QWBFormArea *area);
    ~QWBFormView() override;

    int hitTest(const QPoint &pos, bool setCursor);
    void updateRectInfo(const QRect &rect);

    QWBFormInfo info;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool isTracked() const { return m_pressPos.x() >= 0 && m_pressPos.y() >= 0; }
    QRect draggedRect(const QPoint &areaPos) const;
    QRect resizedRect(const QPoint &areaPos) const;

    QPointer<QWBFormArea> m_area;
    QPoint m_pressPos{ -1, -1 };
    int m_hitZone = Inside;
};

#endif // QWBFORMVIEW_H
