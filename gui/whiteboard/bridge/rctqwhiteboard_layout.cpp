// The whiteboard view's layout: the board keeps the aspect the script asks
// for and sits centred in the view; the form area, which carries the
// floating forms over the board, has exactly the board's rectangle. GUI
// thread.
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "core/kit/voguikit.h"
#include "whiteboard/forms/qwbformarea.h"
#include "whiteboard/qwhiteboard.h"

#include <QtWidgets/QScrollBar>

void RCTQWhiteBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A burst of resizes costs one pass.
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, &RCTQWhiteBoard::layoutScene, Qt::QueuedConnection);
}

QSize RCTQWhiteBoard::boardSizeFor(const QSize &area) const
{
    const int w = area.width();
    const int h = area.height();
    const QSize aspect = m_board->viewSize();
    if (aspect.width() >= 1 && aspect.height() >= 1) {
        const double sx = double(w) / aspect.width();
        const double sy = double(h) / aspect.height();
        if (sy <= sx)
            return QSize(int(aspect.width() * sy), h);
        return QSize(w, int(aspect.height() * sx));
    }
    if (m_board->enableScroll()) {
        const double s = m_board->sceneScaleForRect(QRect(0, 0, w, h), false);
        int sceneW = w;
        int sceneH = h;
        if (s > 0) {
            const QRectF scene = m_board->sceneRect();
            sceneW = int(scene.width() * s);
            sceneH = int(scene.height() * s);
        }
        // A portrait page scrolls down: leave its scroll bar room.
        const QScrollBar *bar = m_board->verticalScrollBar();
        if (m_board->vscrollScene() && bar && bar->isEnabled()
            && m_board->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            sceneW += bar->sizeHint().width() + 2;
        return QSize(qMin(sceneW, w), qMin(sceneH, h));
    }
    const QRect shown = m_board->viewportRect(true);
    if (shown.width() >= 1 && shown.height() >= 1) {
        const double ratio = double(shown.width()) / shown.height();
        if (ratio <= double(w) / h)
            return QSize(int(h * ratio), h);
        return QSize(w, int(w / ratio));
    }
    return area;
}

void RCTQWhiteBoard::layoutScene()
{
    m_layoutPending = false;
    const int w = width();
    const int h = height();
    if (w < 1 || h < 1 || !m_board)
        return;
    // Never larger than the board may grow: the form area keeps its size.
    const QSize size = voBoundedSize(boardSizeFor(QSize(w, h)));
    if (size.width() < 1 || size.height() < 1)
        return;
    const bool sameSize = m_board->size() == size;
    m_formArea->setGeometry((w - size.width()) / 2, (h - size.height()) / 2, size.width(), size.height());
    m_board->setGeometry(0, 0, size.width(), size.height());
    // No resize reaches the board, so it would not place its bars itself.
    if (sameSize) {
        m_board->updateToolBarPos();
        m_board->updateNaviBarPos();
    }
}
