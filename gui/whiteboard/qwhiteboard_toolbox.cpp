// The board's side of the tool box: the toolboxItems property, the Toolbox
// button that opens and closes the box, the box's placement beside that
// button, and a chosen tool passed on to the scripts. GUI thread only.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/qwhiteboard_p.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/scene/qwbtools.h"
#include "whiteboard/toolbox/qwbtoolbox.h"

#include "core/services/rctqguiutils.h"

#include <QtWidgets/QToolButton>

QVariant QWhiteBoard::toolboxItems() const { return d->toolboxItems; }

void QWhiteBoard::setToolboxItems(const QVariant &items)
{
    d->toolboxItems = items.toList();
    if (!d->toolBox)
        return;
    d->toolBox->setItems(d->toolboxItems);
    // Its size changed: an open box is pulled back inside the host.
    if (d->toolBox->isVisible())
        RCTQGuiUtils::moveInsideParent(d->toolBox);
}

void QWhiteBoardPrivate::updateToolBoxPos(const QRect &anchor)
{
    if (!toolBox)
        return;
    QWidget *parent = toolBox->parentWidget();
    if (!anchor.isValid() || !parent) {
        RCTQGuiUtils::moveToParentCenter(toolBox);
        return;
    }
    const int w = parent->width();
    const int h = parent->height();
    const int bw = toolBox->width();
    const int bh = toolBox->height();

    // Vertically centred on the anchor, inside the parent.
    int y = anchor.top() + (anchor.height() - bh) / 2;
    if (y < 0)
        y = 0;
    else if (y + bh > h)
        y = h - bh;
    // Right of the anchor, else flush with the parent's right edge.
    int x;
    if (anchor.right() < -10)
        x = 0;
    else if (anchor.right() + 10 + bw <= w)
        x = anchor.right() + 10;
    else
        x = w - bw;
    toolBox->move(x, y);
}

void QWhiteBoardPrivate::keepToolBoxInside()
{
    if (toolBox && toolBox->isVisible())
        RCTQGuiUtils::moveInsideParent(toolBox);
}

void QWhiteBoard::toolboxTriggered()
{
    if (!(d->toolButton & QWBTool::ToolboxButton))
        return;
    QRect anchor;
    if (QToolButton *button = QWBAction::senderToButton(sender())) {
        // Through global coordinates: the button need not lie in the host.
        const QPoint topLeft = d->hostWidget
                ? d->hostWidget->mapFromGlobal(button->mapToGlobal(QPoint(0, 0)))
                : button->pos();
        anchor = QRect(topLeft, button->size());
    }
    if (!d->toolBox) {
        auto *box = new QWBToolBox(this, d->hostWidget);
        d->toolBox = box;
        connect(box, &QWBToolBox::toolClicked, this, &QWhiteBoard::toolboxToolClicked);
        connect(box, &QWBToolBox::closeClicked, this, &QWhiteBoard::toolboxTriggered);
        box->setItems(d->toolboxItems);
    }
    if (d->toolBox->isVisible()) {
        d->toolBox->hide();
    } else {
        d->updateToolBoxPos(anchor);
        d->toolBox->show();
    }
}

void QWhiteBoard::toolboxToolClicked(const QString &id)
{
    if (d->toolBox && d->toolBox->isVisible())
        d->toolBox->hide();
    emit onTool(id);
}
