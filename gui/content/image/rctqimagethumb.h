#ifndef RCTQIMAGETHUMB_H
#define RCTQIMAGETHUMB_H

#include "voguiglobal.h"

#include <wexaview.h>

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

// The navigator of an image view: a washed-out thumbnail of the whole image
// with the visible part shown clear and framed. Mouse events pass through it
// to the image below (the image view makes it transparent for them).
// Made by RCTQImageView as its child; GUI thread.
class RCTQImageThumb : public QWidget, public WEXAView
{
    Q_OBJECT
public:
    explicit RCTQImageThumb(QWidget *parent = nullptr);
    ~RCTQImageThumb() override;

    QPixmap pixmap() const { return m_pixmap; }
    // Stored without a repaint: the view rect that follows repaints.
    void setPixmap(const QPixmap &pixmap) { m_pixmap = pixmap; }
    QRect viewRect() const { return m_viewRect; }
    // The visible part of the image in thumbnail coordinates.
    void setViewRect(int x, int y, int w, int h);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPixmap m_pixmap;
    QRect m_viewRect;
};

#endif // RCTQIMAGETHUMB_H
