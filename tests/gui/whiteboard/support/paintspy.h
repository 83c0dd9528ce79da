#ifndef PAINTSPY_H
#define PAINTSPY_H

#include <QtCore/QEvent>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QPaintEvent>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

// Records the paint events a widget gets while the spy watches it: each
// event's region in order, and all of them united. GUI thread.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintSpy() override { stop(); }

    // Stops watching: what was recorded stays.
    void stop()
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
        m_widget = nullptr;
    }
    void clear()
    {
        regions.clear();
        region = QRegion();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRegion &painted = static_cast<QPaintEvent *>(event)->region();
            regions.append(painted);
            region += painted;
        }
        return false;
    }

    QList<QRegion> regions;
    QRegion region;

private:
    QPointer<QWidget> m_widget;
};

#endif // PAINTSPY_H
