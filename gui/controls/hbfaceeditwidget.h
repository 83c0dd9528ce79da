#ifndef HBFACEEDITWIDGET_H
#define HBFACEEDITWIDGET_H

#include "voguiglobal.h"
#include "controls/hbselectrect.h"

#include <QtCore/QBasicTimer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

// The square crop widget: shows an image fitted into the widget (never
// enlarged, fitted again when the widget is resized) with a square
// selection over it that the user moves by its inside, resizes by its
// corners and whole edges (the opposite corner or edge stays; the cursor
// shows which), or moves with the arrow keys (Shift: 5 pixels a press).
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
    // selection to the largest centred square, which stays the largest
    // centred square over resizes until the user moves or resizes it.
    void setImage(const QImage &image);
    QImage image() const { return m_source; }
    QImage preview() const;

    bool editable() const { return m_editable; }
    void setEditable(bool editable);
    QSize minRectSize() const { return m_minRectSize; }
    // The selection's smallest side (the smaller dimension; at least a few
    // pixels); the current selection stays.
    void setMinRectSize(const QSize &size);
    // Caps the side of preview(): a larger crop is scaled down.
    QSize maxRectSize() const { return m_maxRectSize; }
    void setMaxRectSize(const QSize &size) { m_maxRectSize = size; }

    // In widget coordinates: the shown image and the selection over it.
    QRect imageRect() const { return QRect(m_offset, m_shown.size()); }
    QRect selection() const { return m_selection.rect(); }
    double displayScale() const { return m_scale; }
    // What a press at pos would act on: a selectRect::PointRank (Centre:
    // move, NoAction: nothing).
    int pointAt(const QPoint &pos) const;

Q_SIGNALS:
    void previewChanged();

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool canEdit() const { return m_editable && m_hasImage; }
    // Shows the source scaled by factor (at most 1); false below 0.0001.
    bool scale(double factor);
    double fitFactor() const;
    void centreImage();
    // The largest square of the shown image, centred on it.
    void centreSelection();
    // The selection in source pixels, moved inside the shown image first.
    QRect selectedSource() const;
    int whichPointMouseIn(const QPoint &pos) const;
    bool isMouseInRect(const QPoint &pos) const;
    void updateCursor(const QPoint &pos);
    void updateRelative();
    void changed();
    void endPress();

    selectRect m_selection;
    bool m_hasImage = false;
    bool m_previewDirty = false;
    QImage m_source;
    QImage m_shown;
    QPoint m_offset;
    QPoint m_pressOffset;
    QBasicTimer m_previewTimer;
    bool m_pressed = false;
    bool m_editable = true;
    QSize m_minRectSize{-1, -1};
    QSize m_maxRectSize{-1, -1};
    double m_scale = 1.0;
    int m_activePoint = selectRect::NoAction;
    // The selection is still the centred square the image came with, not
    // yet moved or resized by the user: resizes place it afresh, and
    // preview() cuts the source's own centred square.
    bool m_centred = false;
    // The selection relative to the shown image, kept across resizes.
    double m_relX = 0.0;
    double m_relY = 0.0;
    double m_relSide = 0.0;
};

#endif // HBFACEEDITWIDGET_H
