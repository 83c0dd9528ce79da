#ifndef HBDRAGABLEVIEW_H
#define HBDRAGABLEVIEW_H

#include "voguiglobal.h"

#include <wexaobject.h>

#include <QtWidgets/QWidget>

// A child widget that the user moves by dragging it and, when switched on,
// resizes by dragging its 3-pixel edge bands or corners, always inside its
// parent widget. Style-sheet backgrounds and borders apply to it.
// GUI thread; it needs a parent for as long as it can be moved or resized.
class HbDragableView : public QWidget, public WEXAObject
{
    Q_OBJECT
public:
    // The hit zones of the edge bands.
    enum Zone { NoZone, Top, Bottom, Left, Right, TopLeft, BottomLeft, BottomRight, TopRight };

    HbDragableView(const char *name, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~HbDragableView() override;

    void setEnableMove(bool on) { m_enableMove = on; }
    void setEnableResize(bool on) { m_enableResize = on; }
    bool enableMove() const { return m_enableMove; }
    bool enableResize() const { return m_enableResize; }

    // The zone of pos (view coordinates); NoZone while resizing is off.
    // With setCursor, the view shows the zone's cursor.
    int hitTest(const QPoint &pos, bool setCursor);
    // The zone of pos in the three-pixel edge bands of a widget of size,
    // and the cursor each zone shows (also for other resizable widgets).
    static int zoneAt(const QSize &size, const QPoint &pos);
    static Qt::CursorShape zoneCursor(int zone);

    // Where a view of geometry rect lands when its top-left corner is
    // dragged to topLeft inside a parent of parentSize: fully inside it.
    static QRect movedGeometry(const QRect &rect, const QPoint &topLeft, const QSize &parentSize);
    // The geometry after dragging the edges of zone to pos (parent
    // coordinates), within the minimum and maximum sizes and the parent.
    static QRect resizedGeometry(const QRect &rect, int zone, const QPoint &pos, const QSize &minimum,
                                 const QSize &maximum, const QSize &parentSize);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void press(QMouseEvent *event);

    QPoint m_dragOffset{-1, -1};
    int m_resizeZone = NoZone;
    bool m_enableMove = false;
    bool m_enableResize = false;
};

// A child widget that keeps its mouse events, so that pressing and dragging
// inside it never moves a draggable parent.
// GUI thread.
class HbNodragArea : public QWidget, public WEXAObject
{
    Q_OBJECT
public:
    explicit HbNodragArea(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~HbNodragArea() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

#endif // HBDRAGABLEVIEW_H
