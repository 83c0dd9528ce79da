#ifndef QELIDELABEL_H
#define QELIDELABEL_H

#include "voguiglobal.h"

#include <QtWidgets/QLabel>

// A label that can draw its text on one line cut with an ellipsis at the
// right end instead of growing (elided), and that can give layouts no size
// of its own (noSize). GUI thread.
class QElideLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QElideLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QElideLabel() override;

    void setElided(bool on) { m_elided = on; }
    bool elided() const { return m_elided; }
    void setNoSize(bool on) { m_noSize = on; }
    bool noSize() const { return m_noSize; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_elided = false;
    bool m_noSize = false;
};

#endif // QELIDELABEL_H
