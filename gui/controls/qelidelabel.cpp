/*
 * Paints a label's text as QLabel does or, when elided, as one line cut to fit; the two flags also
 * decide which size hints a layout gets to see.
 */
#include "controls/qelidelabel.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>

QElideLabel::QElideLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

QElideLabel::~QElideLabel() = default;

// An invalid size tells a layout that the label has no preference.
QSize QElideLabel::sizeHint() const { return m_noSize ? QSize(-1, -1) : QLabel::sizeHint(); }

QSize QElideLabel::minimumSizeHint() const { return m_elided ? QSize(-1, -1) : QLabel::minimumSizeHint(); }

void QElideLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    // The margin comes off both sides: 100 pixels with margin 4 leave 92 for the text.
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine | Qt::TextForceLeftToRight,
                          palette(), isEnabled(), shown, foregroundRole());
}
