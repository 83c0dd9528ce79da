#ifndef RCTQSPLITTER_H
#define RCTQSPLITTER_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtCore/QPointer>
#include <QtWidgets/QSplitter>

class WEXABridge;

// One pane of a script splitter: its stretch factor, collapsibility and
// initial size are read by the splitter when the pane is inserted. The pane
// lays out its own script children whenever the splitter resizes it.
// Made by RCTQSplitItemManager and owned by the runtime; GUI thread.
class RCTQSplitItem : public QWidget, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(bool collapsible READ collapsible WRITE setCollapsible)
    Q_PROPERTY(int stretchFactor READ stretchFactor WRITE setStretchFactor)
    Q_PROPERTY(int initSize READ initSize WRITE setInitSize)
public:
    explicit RCTQSplitItem(WEXABridge *bridge);
    ~RCTQSplitItem() override;

    bool collapsible() const { return m_collapsible; }
    void setCollapsible(bool on) { m_collapsible = on; }
    int stretchFactor() const { return m_stretchFactor; }
    void setStretchFactor(int factor) { m_stretchFactor = factor; }
    int initSize() const { return m_initSize; }
    void setInitSize(int size) { m_initSize = size; }

    void setQParent(QWidget *parent) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<WEXABridge> m_bridge;
    int m_stretchFactor = 1;
    int m_initSize = -1;
    bool m_collapsible = false;
    bool m_inLayout = false;
    bool m_parentAnnounced = false;
};

// A script splitter whose panes are RCTQSplitItem views. The initial sizes
// of a burst of insertions are applied once, on the next event-loop turn;
// panes without one share the room that the others leave.
// Made by RCTQSplitterManager and owned by the runtime; GUI thread.
class RCTQSplitter : public QSplitter, public WEXAView
{
    Q_OBJECT
    Q_PROPERTY(int mostRecentEventCount READ getMostRecentEventCount WRITE setMostRecentEventCount)
public:
    explicit RCTQSplitter(WEXABridge *bridge);
    ~RCTQSplitter() override;

    int getMostRecentEventCount() const { return m_mostRecentEventCount; }
    void setMostRecentEventCount(int count) { m_mostRecentEventCount = count; }
    bool sizeUpdatePending() const { return m_sizeUpdatePending; }

    // The pane sizes for the given initial sizes (-1: none) and current
    // sizes: given ones are kept, the others share what is left.
    static QList<int> initialSizes(const QList<int> &initSizes, const QList<int> &current, int total,
                                   const QList<int> &hints);

    void insertReactSubview(int index, WEXAView *subview) override;
    void removeReactSubview(WEXAView *subview) override;
    void didUpdateReactSubviews() override;

private Q_SLOTS:
    void updateSize();

private:
    QPointer<WEXABridge> m_bridge;
    int m_mostRecentEventCount = 0;
    bool m_sizeUpdatePending = false;
};

#endif // RCTQSPLITTER_H
