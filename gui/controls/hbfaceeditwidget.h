#ifndef HBFACEEDITWIDGET_H
#define HBFACEEDITWIDGET_H

#include "voguiglobal.h"

#include <QtCore/QBasicTimer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

// The square crop widget: shows an image fitted into the widget (never
// enlarged) with a square selection over it that the user moves and resizes
// with the mouse, or moves with the arrow keys (Shift: 5 pixels a press).
// preview() cuts the selection out of the full-size image. previewChanged()
// is emitted for a new image and, while the user changes the selection, at
// most every 500 ms and once more at the mouse release.
// Owned by its parent or its deriving view; GUI thread.
class HbFaceEditWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HbFaceEditWidget(QWidget *parent = nullptr);
    ~HbFaceEditWidget() override;

    // Ignores a null or empty image; otherwise shows it and resets the
    // selection to the largest centred square.
    void setImage(const QImage &image);
    QImage image() const { return m_source; }
    QImage preview() const;

    bool editable() const { return m_editable; }
    void setEditable(bool editable);
    QSize minRectSize() const { return m_minRectSize; }
    void setMinRectSize(const QSize &size);
    // Caps the side of preview(): a larger crop is scaled down.
    QSize maxRectSize() const { return m_maxRectSize; }
    void setMaxRectSize(const QSize &size) { m_maxRectSize = size; }

    // In widget coordinates: the shown image and the selection over it.
    QRect imageRect() const { return QRect(m_offset, m_shown.size()); }
    QRect selection() const { return m_selection; }
    double displayScale() const { return m_scale; }

Q_SIGNALS:
    void previewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    enum Handle { None = -1, Move = 8 }; // 0..7: the handles, clockwise from the top left
    bool canEdit() const { return m_editable && !m_source.isNull(); }
    int minSide() const;
    QVector<QPoint> handles() const;
    int handleAt(const QPoint &pos) const;
    void moveSelection(const QPoint &topLeft);
    void resizeSelection(const QPoint &pos);
    void changed();

    QImage m_source;
    QImage m_shown;
    QPoint m_offset;
    QRect m_selection;
    QSize m_minRectSize{-1, -1};
    QSize m_maxRectSize{-1, -1};
    double m_scale = 1.0;
    QBasicTimer m_changeTimer;
    QRect m_dragStartSelection;
    QPoint m_dragStart;
    int m_dragHandle = None;
    bool m_editable = true;
    bool m_changePending = false;
};

#endif // HBFACEEDITWIDGET_H
