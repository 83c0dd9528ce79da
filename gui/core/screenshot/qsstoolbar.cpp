#include "core/screenshot/qsstoolbar.h"

#include "core/screenshot/qscreenshot.h"
#include "core/screenshot/qscreenshotgeometry.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLayout>

QMousePixel::QMousePixel(QWidget *parent)
    : QWidget(parent)
    , WEXAObject("QMousePixel")
{
    setAttribute(Qt::WA_MacNoShadow);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(6);
    shadow->setColor(QColor(0, 0, 0, 160));
    shadow->setOffset(1, 1);
    setGraphicsEffect(shadow);
    m_font = font();
    m_font.setPixelSize(12);
    resize(112, 132);
}

void QMousePixel::setPosPixel(int x, int y, const QPixmap &picture)
{
    m_posText = QString::number(x) + QLatin1Char(',') + QString::number(y);
    const QSize parentSize = parentWidget() ? parentWidget()->size() : QSize();
    move(QScreenShotGeometry::magnifierPos(QPoint(x, y), size(), parentSize));
    m_picture = picture;
    const QColor colour = picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2);
    m_colorText = QStringLiteral("RGB(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    update();
}

void QMousePixel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(rect(), QColor(255, 255, 255, 255));
    QRect info(QPoint(1, 1), QPoint(w - 2, h - 2));
    if (!m_picture.isNull()) {
        const int pw = m_picture.width(), ph = m_picture.height();
        painter.drawPixmap(1, 1, m_picture);
        info.setTop(ph + 1);
        painter.setPen(QPen(QColor(27, 197, 245, 255), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(1, ph / 2 + 2, pw, ph / 2 + 2);
        painter.drawLine(pw / 2 + 2, 1, pw / 2 + 2, ph);
    }
    painter.fillRect(info, QColor(94, 94, 94, 255));
    const int top = info.top();
    painter.setFont(m_font);
    painter.setPen(QPen(QColor(220, 220, 220, 255), 1));
    painter.drawText(QRect(QPoint(1, top + 4), QPoint(w - 2, top + 19)), Qt::AlignCenter, m_posText);
    painter.drawText(QRect(QPoint(1, top + 20), QPoint(w - 2, top + 35)), Qt::AlignCenter, m_colorText);
}

QSSToolBar::QSSToolBar(QScreenShot *capture, QWidget *parent)
    : QToolBar(parent)
    , WEXAObject("QSSToolBar")
    , m_capture(capture)
{
    setObjectName(QStringLiteral("QSSToolBar"));
    setCursor(Qt::ArrowCursor);
    setIconSize(QSize(18, 18));
    auto tr = [](const char *text) { return QCoreApplication::translate("QScreenShot", text); };
    QAction *save = addAction(QIcon(QStringLiteral(":/wbres/sssave.png")), QString());
    save->setToolTip(tr("Save"));
    save->setObjectName(QStringLiteral("save"));
    addSeparator();
    QAction *exit = addAction(QIcon(QStringLiteral(":/wbres/sscancel.png")), QString());
    exit->setToolTip(tr("Exit"));
    exit->setObjectName(QStringLiteral("exit"));
    QAction *finish = addAction(QIcon(QStringLiteral(":/wbres/ssfinish.png")), QString());
    finish->setToolTip(tr("Finish"));
    finish->setObjectName(QStringLiteral("finish"));
    connect(save, &QAction::triggered, capture, &QScreenShot::save);
    connect(exit, &QAction::triggered, capture, &QScreenShot::cancel);
    connect(finish, &QAction::triggered, capture, &QScreenShot::finish);
    if (layout())
        layout()->setContentsMargins(3, 3, 3, 3);
    resize(sizeHint());
}

// Plain widget handling: the event stays unaccepted and reaches the capture.
void QSSToolBar::mousePressEvent(QMouseEvent *event) { QWidget::mousePressEvent(event); }
void QSSToolBar::mouseReleaseEvent(QMouseEvent *event) { QWidget::mouseReleaseEvent(event); }
void QSSToolBar::mouseMoveEvent(QMouseEvent *event) { QWidget::mouseMoveEvent(event); }

// A double click on the bar never finishes the capture.
void QSSToolBar::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void QSSToolBar::enterEvent(QEvent *event)
{
    if (m_capture)
        m_capture->setCursor(Qt::ArrowCursor);
    QToolBar::enterEvent(event);
}

void QSSToolBar::leaveEvent(QEvent *event) { QToolBar::leaveEvent(event); }

QSSToolButton::QSSToolButton(QWidget *parent)
    : QToolButton(parent)
    , WEXAObject("QSSToolButton")
{
    setObjectName(QStringLiteral("QSSToolButton"));
}
