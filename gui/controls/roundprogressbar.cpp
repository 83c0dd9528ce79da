/*
 * Draws progress as a ring with optional dot and text. Setters store a value and schedule a
 * repaint; those that change a pen width also recompute the ring's square, as does a resize.
 * Painting then reads only stored state, deriving the arc and text from value and range at that
 * moment, so the order of setter calls for range and value does not matter.
 */
#include "controls/roundprogressbar.h"
#include "core/kit/voguikit.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>

namespace {
// Pen widths come from scripts: no pen is thinner than nothing, and one past
// this already covers any ring a screen can show. The bound keeps the
// geometry's sums inside an int.
constexpr int MaxBarWidth = 4096;
int boundedBarWidth(int width) { return std::clamp(width, 0, MaxBarWidth); }
} // namespace

RoundProgressBar::RoundProgressBar(QWidget *parent)
    : QWidget(parent)
{
    // Differs from the initial m_value of 0, so it gets past the equality check in _setValue();
    // with the default range the ring starts three quarters full.
    setValue(75);
}

RoundProgressBar::~RoundProgressBar() = default;

void RoundProgressBar::setdefault(int startAngle, bool clockwise)
{
    m_startAngle = startAngle;
    m_clockwise = clockwise;
    update();
}

void RoundProgressBar::setOutterBarWidth(int width)
{
    m_outterBarWidth = boundedBarWidth(width);
    caculateSquare();
    update();
}

void RoundProgressBar::setInnerBarWidth(int width)
{
    m_innerBarWidth = boundedBarWidth(width);
    caculateSquare();
    update();
}

void RoundProgressBar::setRange(int min, int max)
{
    if (max < min)
        return;
    m_minimum = min;
    m_maximum = max;
    update();
}

void RoundProgressBar::setMinimum(int min)
{
    m_minimum = min;
    update();
}

void RoundProgressBar::setMaximum(int max)
{
    m_maximum = max;
    update();
}

void RoundProgressBar::setValue(int value) { _setValue(value); }

void RoundProgressBar::_setValue(int value)
{
    // An unchanged value causes neither repaint nor signal, which ends a loop between a listener
    // and the setter. The value is not clamped to the range.
    if (value == m_value)
        return;
    m_value = value;
    update();
    Q_EMIT valueChanged(value);
}

void RoundProgressBar::setOutterColor(const QColor &color)
{
    m_outterColor = color;
    update();
}

void RoundProgressBar::setInnerColor(const QColor &start, const QColor &end)
{
    m_innerStartColor = start;
    m_innerEndColor = end;
    update();
}

void RoundProgressBar::setInnerColor(const QColor &start)
{
    m_innerStartColor = start;
    update();
}

void RoundProgressBar::setDefaultTextColor(const QColor &color)
{
    m_defaultTextColor = color;
    update();
}

void RoundProgressBar::setFillColor(const QColor &color)
{
    m_fillColor = color;
    update();
}

void RoundProgressBar::setText(const QString &text)
{
    m_text = text;
    update();
}

void RoundProgressBar::setTextStyle(int style)
{
    m_textStyle = style;
    update();
}

void RoundProgressBar::setPrecision(int precision)
{
    m_precision = precision;
    update();
}

void RoundProgressBar::setControlFlags(int flags)
{
    m_controlFlags |= flags;
    update();
}

void RoundProgressBar::clearControlFlags(int flags)
{
    m_controlFlags &= ~flags;
    update();
}

void RoundProgressBar::caculateSquare()
{
    // A pen straddles the line it draws, so half the thicker width must fit outside the square,
    // plus one pixel at each edge. For a 200 by 100 widget and widths of 18, the side is 80, the
    // margin 10 and the dot centre (50, 10).
    const int thickest = std::max(m_outterBarWidth, m_innerBarWidth);
    m_squareSide = std::min(width(), height()) - 2 - thickest;
    m_squareMargin = thickest / 2 + 1;
    m_dotCentre = QPoint(m_squareSide / 2 + m_squareMargin, m_squareMargin);
}

float RoundProgressBar::fraction() const
{
    // An empty or reversed range would divide by zero (or flip the sweep):
    // it shows no progress.
    if (m_maximum <= m_minimum)
        return 0.0f;
    // The subtraction is done in double because the distance between two ints can overflow an int.
    return float(double(m_value) - m_minimum) / float(double(m_maximum) - m_minimum);
}

int RoundProgressBar::arcSpan() const
{
    // Qt counts positive spans counter-clockwise, hence the sign change. For 75 in 0 to 100 this
    // is 0.75 * 5760 = 4320, returned as -4320 when clockwise.
    float span = fraction() * 360.0f * 16.0f;
    if (m_clockwise)
        span = -span;
    return int(span);
}

// A negative precision counts as 0 and one above 15 as 15; with 1, the value 75 reads "75.0".
QString RoundProgressBar::number(double v) const { return QString::number(v, 'f', std::clamp(m_precision, 0, 15)); }

QString RoundProgressBar::displayText() const
{
    // A given text wins even when ShowText is off.
    if (!m_text.isEmpty())
        return m_text;
    if (!(m_controlFlags & ShowText))
        return QString();
    switch (m_textStyle) {
    case PercentText:
        return number(double(fraction() * 100.0f)) + QLatin1Char('%');
    case ValueText:
        return number(m_value);
    case ValueOfMaxText:
        return number(m_value) + QLatin1Char('/') + number(m_maximum);
    default:
        return QString();
    }
}

void RoundProgressBar::resizeEvent(QResizeEvent *event)
{
    caculateSquare();
    QWidget::resizeEvent(event);
}

void RoundProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    voPaintWidgetBackground(this, &painter);

    const QRectF square(m_squareMargin, m_squareMargin, m_squareSide, m_squareSide);
    if (m_controlFlags & ShowOuter) {
        painter.setPen(QPen(m_outterColor, m_outterBarWidth));
        // A default QColor is invalid, which means no fill. The save and restore keep the fill
        // brush from reaching later drawing.
        if (m_fillColor.isValid()) {
            painter.save();
            painter.setBrush(m_fillColor);
            painter.drawEllipse(square);
            painter.restore();
        } else {
            painter.drawEllipse(square);
        }
    }

    QPen arcPen(QBrush(m_innerStartColor), m_innerBarWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (m_controlFlags & GradientArc) {
        QLinearGradient gradient(0, 0, 0, m_squareSide);
        gradient.setColorAt(0, m_innerStartColor);
        gradient.setColorAt(1, m_innerEndColor);
        arcPen.setBrush(gradient);
    }
    painter.setPen(arcPen);
    // drawArc() takes sixteenths of a degree with 0 at three o'clock, so the default 90 becomes
    // 1440, the top of the ring.
    painter.drawArc(square, m_startAngle * 16, arcSpan());

    // Below a width of 3 the integer division gives the dot no size. A width of 18 gives a side of
    // 6, shifted by 3 to centre it.
    if ((m_controlFlags & ShowDot) && m_innerBarWidth >= 3) {
        const QColor white(255, 255, 255, 255);
        painter.setPen(white);
        painter.setBrush(white);
        const int side = m_innerBarWidth / 3;
        painter.drawEllipse(QRect(m_dotCentre.x() - m_innerBarWidth / 6, m_dotCentre.y() - m_innerBarWidth / 6, side, side));
    }

    const QString shown = displayText();
    if (!shown.isEmpty()) {
        painter.setPen(m_defaultTextColor);
        painter.setFont(font());
        painter.drawText(square.toRect(), Qt::AlignCenter, shown);
    }
}
