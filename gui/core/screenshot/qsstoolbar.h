#ifndef QSSTOOLBAR_H
#define QSSTOOLBAR_H

#include <wexaobject.h>

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

class QScreenShot;

// The capture's magnifier: the 22 x 18 pixels around the pointer enlarged
// five times under a cross-hair, the position and the pixel's colour. It
// never takes the mouse. Child of the capture overlay, GUI thread.
class QMousePixel : public QWidget, public WEXAObject
{
    Q_OBJECT
public:
    explicit QMousePixel(QWidget *parent);

    // x, y in the parent's coordinates; picture is the enlarged view.
    void setPosPixel(int x, int y, const QPixmap &picture);
    QString posText() const { return m_posText; }
    QString colorText() const { return m_colorText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    QPixmap m_picture;
    QString m_posText;
    QString m_colorText;
};

// Save, Exit and Finish under the selection. Presses, moves and releases on
// its empty parts travel on to the capture; a double click stops here.
class QSSToolBar : public QToolBar, public WEXAObject
{
    Q_OBJECT
public:
    QSSToolBar(QScreenShot *capture, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<QScreenShot> m_capture;
};

class QSSToolButton : public QToolButton, public WEXAObject
{
    Q_OBJECT
public:
    explicit QSSToolButton(QWidget *parent = nullptr);
};

#endif // QSSTOOLBAR_H
