/*
 * Shows a movable box with a title row, a close button and a scrolling grid of tools, and reports
 * which tool was clicked by its id. setItems replaces the whole grid, starts the icon loads and
 * fits the box to the number of rows. Each record in items ties a button to its id and icon URL: a
 * click finds its record by the button, a finished load by the URL. The records only point at the
 * buttons, which are children of the content widget, so both have to be dropped together.
 */
#include "whiteboard/toolbox/qwbtoolbox.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/wbtags.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexalog.h>

#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>


// A tool cell and its row pitch; four cells to a row, at most three rows
// shown before the area scrolls.
static const int kCell = 60;
static const int kColumns = 4;
static const int kRowPitch = 64;
static const int kVisibleRows = 3;
static const int kContentWidth = 262;
// The content's 262 plus the outer layout's margin of 1 on each side.
static const int kBoxWidth = 264;
// Room for the area's vertical scroll bar.
static const int kScrollingBoxWidth = 278;

QWBToolBox::QWBToolBox(QWhiteBoard *board, QWidget *parent)
    : HbDragableView("QWBToolBox", parent), board(board)
{
    setObjectName(QStringLiteral("QWBToolBox"));
    setCursor(Qt::ArrowCursor);
    setEnableMove(true);

    // A board without a bridge (none set yet) shows its tools without icons.
    WEXABridge *bridge = board ? board->bridge() : nullptr;
    imageLoader = bridge ? bridge->imageLoader() : nullptr;
    // Shared with the loads in flight, so the destructor gives it up with release() rather than
    // delete.
    imageHandler = new ImageLoaderHandler(false);
    connect(imageHandler, &ImageLoaderHandler::imageLoaderCompletion, this,
            &QWBToolBox::imageLoaderCompletion);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);

    titleLayout = new QHBoxLayout;
    titleLayout->setContentsMargins(4, 4, 4, 4);
    auto *title = new QLabel(QWhiteBoard::tr("Toolbox"), this);
    title->setStyleSheet(QStringLiteral("color:#666"));
    titleLayout->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("QWBToolBoxClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(16, 16);
    close->setIcon(QIcon(QStringLiteral(":/wbres/close.png")));
    close->setIconSize(QSize(12, 12));
    connect(close, &QToolButton::clicked, this, &QWBToolBox::closeClicked);
    titleLayout->addWidget(close, 0);
    layout->addLayout(titleLayout);

    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("QWBToolBoxArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->horizontalScrollBar()->setEnabled(false);
    layout->addWidget(area, 1);

    // Made without a parent because setWidget hands it to the area. The area is not set to resize
    // its widget, so setItems has to size the content itself.
    content = new HbNodragArea;
    grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    area->setWidget(content);
    // The scroll area switches it on; the box's style shows through.
    content->setAutoFillBackground(false);

    resize(sizeHint());
}

QWBToolBox::~QWBToolBox()
{
    // A load still in flight keeps the handler alive: it must find no box.
    disconnect(imageHandler, &ImageLoaderHandler::imageLoaderCompletion, this,
               &QWBToolBox::imageLoaderCompletion);
    imageHandler->release();
    imageHandler = nullptr;
    // Only the records go here; the buttons and fillers are destroyed with the content widget.
    items.clear();
    fillers.clear();
}

// Deleting a widget also takes it out of the grid layout, so the cells are free for the next
// setItems.
void QWBToolBox::clearItems()
{
    for (const ItemInfo &item : qAsConst(items))
        delete item.button;
    items.clear();
    qDeleteAll(fillers);
    fillers.clear();
}

void QWBToolBox::setItems(const QList<QVariant> &list)
{
    clearItems();
    const QFontMetrics metrics(content->font());
    int row = 0;
    int column = 0;
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        ItemInfo item;
        item.id = map.value(QStringLiteral("id")).toString();
        item.name = map.value(QStringLiteral("name")).toString();
        const QVariant icon = map.value(QStringLiteral("icon"));
        if (!icon.isNull()) {
            const WEXAURLRequest request = WEXAImageSource::fromVariant(icon).request();
            // The key by which imageLoaderCompletion finds this record again, so it must be the
            // URL of the request itself.
            item.url = request.URL().toString();
            if (imageLoader)
                imageLoader->loadImageWithURLRequest(request, imageHandler);
        }

        auto *button = new QToolButton(content);
        button->setObjectName(QStringLiteral("QWBToolBoxBtn"));
        button->setFixedSize(kCell, kCell);
        button->setIconSize(QSize(28, 28));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // A name wider than the cell is cut with an ellipsis; the tool tip keeps it whole.
        button->setText(metrics.elidedText(item.name, Qt::ElideRight, kCell));
        button->setToolTip(item.name);
        connect(button, &QToolButton::clicked, this, &QWBToolBox::onToolClicked);
        grid->addWidget(button, row, column);
        item.button = button;
        items.append(item);

        // Cells fill from left to right: the entry at index 3 ends row 0, and index 5 lands in row
        // 1, column 1.
        if (column >= kColumns - 1) {
            column = 0;
            ++row;
        } else {
            ++column;
        }
    }
    // With fewer than four entries, empty cells fill up the first row so that the tools keep their
    // column places: two entries get fillers in columns 2 and 3. From four entries on there are
    // none.
    for (int c = list.size(); c < kColumns; ++c) {
        auto *filler = new QWidget(content);
        filler->setFixedSize(kCell, kCell);
        grid->addWidget(filler, 0, c);
        fillers.append(filler);
    }

    // Rounds up: 9 entries give (9 + 3) / 4 = 3 rows, an empty list 0.
    const int rows = (list.size() + kColumns - 1) / kColumns;
    content->resize(kContentWidth, kRowPitch * rows + 4);
    const int visibleRows = qMin(rows, kVisibleRows);
    // Beyond three rows the box stops growing and becomes wider for the scroll bar. With 13
    // entries the content is 4 rows and 260 high, while the box allows 192 for rows and is 278
    // wide.
    resize(rows > kVisibleRows ? kScrollingBoxWidth : kBoxWidth,
           titleLayout->sizeHint().height() + 8 + kRowPitch * visibleRows);
}

void QWBToolBox::onToolClicked()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button)
        return;
    for (const ItemInfo &item : qAsConst(items)) {
        if (item.button == button) {
            emit toolClicked(item.id);
            return;
        }
    }
}

void QWBToolBox::imageLoaderCompletion(int error, const QString &errorString, const QString &url)
{
    Q_UNUSED(errorString);
    // A failed load leaves the button with its text alone.
    if (error != 0)
        return;
    // The first record of that URL takes the icon; a URL no record carries
    // any more (the items changed while it loaded) is dropped.
    for (const ItemInfo &item : qAsConst(items)) {
        if (item.url != url)
            continue;
        WEXAImage *image = imageLoader ? imageLoader->queryImageForUrl(url) : nullptr;
        if (!image) {
            wexa_warning(VoTag::WBToolBox, "queryImageForUrl error: %s", url.toUtf8().constData());
            return;
        }
        item.button->setIcon(QIcon(image->pixmap()));
        // Released only after the icon has been made from its pixmap; the icon holds its own
        // reference to the pixmap data.
        image->release();
        return;
    }
}
