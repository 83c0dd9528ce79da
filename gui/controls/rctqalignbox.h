#ifndef RCTQALIGNBOX_H
#define RCTQALIGNBOX_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class WEXABridge;

// A box that places its most recently inserted script child by an alignment
// word of its own bits (1 left, 4 right, 16 centred; 2 top, 8 bottom, 32
// centred; none in a direction: fill) and takes its size hints from it.
// Relayouts are bundled on a 100 ms timer, and run at once on a resize or a
// layout request. Made by RCTQAlignBoxManager and owned by the runtime; GUI
// thread.
class RCTQAlignBox : public QWidget, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment)
public:
    explicit RCTQAlignBox(WEXABridge *bridge);
    ~RCTQAlignBox() override;

    enum Bit { Left = 1, Top = 2, Right = 4, Bottom = 8, HCenter = 16, VCenter = 32 };

    int alignment() const { return m_alignment; }
    void setAlignment(int alignment);
    void updateLayoutLater();
    QWidget *alignedChild() const { return m_alignedChild; }
    bool layoutPending() const { return m_layoutTimerId != 0; }

    // Where a child of hint size goes in a box of the given size.
    static QRect place(int alignment, const QSize &box, const QSize &hint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void insertReactSubview(int index, WEXAView *subview) override;
    void removeReactSubview(WEXAView *subview) override;
    void didUpdateReactSubviews() override;

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QPointer<QWidget> m_alignedChild;
    int m_alignment = 0;
    int m_layoutTimerId = 0;
};

#endif // RCTQALIGNBOX_H
