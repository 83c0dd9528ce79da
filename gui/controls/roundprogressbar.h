#ifndef ROUNDPROGRESSBAR_H
#define ROUNDPROGRESSBAR_H

#include "voguiglobal.h"

#include <QtCore/QPoint>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// Progress shown as a ring: an outer track circle, an inner arc that sweeps
// from the start angle in proportion to the value within the range, an
// optional white dot at the top of the ring and an optional centred text. It
// has no mouse or keyboard handling. GUI thread.
class RoundProgressBar : public QWidget
{
    Q_OBJECT
public:
    // Which parts are drawn (setControlFlags).
    enum ControlFlag {
        ShowText = 1,      // the computed text when no text is given
        GradientArc = 4,   // the arc in a vertical gradient
        ShowDot = 8,       // the white dot (with an inner width of 3 or more)
        ShowOuter = 16,    // the outer circle
    };
    // Which computed text shows (setTextStyle); any other value shows none.
    enum TextStyle {
        PercentText = 1,   // "75%"
        ValueText = 2,     // "75"
        ValueOfMaxText = 4 // "75/100"
    };

    explicit RoundProgressBar(QWidget *parent = nullptr);
    ~RoundProgressBar() override;

    void setdefault(int startAngle, bool clockwise);
    void setOutterBarWidth(int width);
    void setInnerBarWidth(int width);
    // Ignored when max is below min; the value is kept as it is.
    void setRange(int min, int max);
    // Each end by itself, unchecked: a range whose maximum is not above its
    // minimum shows no progress.
    void setMinimum(int min);
    void setMaximum(int max);
    void setOutterColor(const QColor &color);
    void setInnerColor(const QColor &start, const QColor &end);
    void setInnerColor(const QColor &start);
    void setDefaultTextColor(const QColor &color);
    void setFillColor(const QColor &color);
    void setText(const QString &text);
    void setTextStyle(int style);
    void setPrecision(int precision);
    // ORs flags into the control flags; clearControlFlags() takes them out.
    void setControlFlags(int flags);
    void clearControlFlags(int flags);
    // Recomputes the ring's square from the widget's size.
    void caculateSquare();

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    int outterBarWidth() const { return m_outterBarWidth; }
    int innerBarWidth() const { return m_innerBarWidth; }
    QColor outterColor() const { return m_outterColor; }
    QColor innerStartColor() const { return m_innerStartColor; }
    QColor innerEndColor() const { return m_innerEndColor; }
    QColor defaultTextColor() const { return m_defaultTextColor; }
    QColor fillColor() const { return m_fillColor; }
    QString text() const { return m_text; }
    int textStyle() const { return m_textStyle; }
    int controlFlags() const { return m_controlFlags; }
    int squareMargin() const { return m_squareMargin; }
    int squareSide() const { return m_squareSide; }
    QPoint dotCentre() const { return m_dotCentre; }

    // The arc's span in sixteenths of a degree (negative clockwise): the
    // share of the range from minimum to maximum that the value covers, not
    // clamped; 0 when maximum is not above minimum.
    int arcSpan() const;
    // The text drawn in the middle: the given text, else the computed text of
    // the text style while ShowText is set, else none.
    QString displayText() const;

public Q_SLOTS:
    void setValue(int value);

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void _setValue(int value);
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The value's share of the range, 0 when the range is empty or reversed.
    float fraction() const;
    QString number(double v) const;

    int m_startAngle = 90;
    bool m_clockwise = true;
    int m_outterBarWidth = 18;
    int m_innerBarWidth = 18;
    QPoint m_dotCentre;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    QColor m_outterColor{233, 248, 248};
    QColor m_innerStartColor{49, 177, 190};
    QColor m_innerEndColor{133, 243, 244};
    QColor m_fillColor;
    QColor m_defaultTextColor{49, 177, 190};
    QString m_text;
    int m_precision = 0;
    int m_squareMargin = 0;
    int m_squareSide = 0;
    int m_controlFlags = ShowOuter;
    int m_textStyle = PercentText;
};

#endif // ROUNDPROGRESSBAR_H
