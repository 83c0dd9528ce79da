#ifndef QWBTOOLBOX_H
#define QWBTOOLBOX_H

#include "controls/hbdragableview.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

class HbNodragArea;
class ImageLoader;
class ImageLoaderHandler;
class QGridLayout;
class QHBoxLayout;
class QToolButton;
class QWhiteBoard;

// The tool box: a small panel over the board, dragged about by the user,
// that shows the custom tools the scripts list in the board's toolboxItems
// as square buttons (icon and elided name, four to a row) and reports the id
// of the tool clicked. Icons load through the runtime's image loader and
// arrive after setItems().
//
// Made by the board on the first press of its Toolbox button as a child of
// the board's host widget, which owns it; the board may die first. GUI
// thread only: the icon results arrive there too.
class QWBToolBox : public HbDragableView
{
    Q_OBJECT
public:
    // One shown tool, in list order.
    struct ItemInfo
    {
        QString id;
        QString name;
        QString url; // the icon request's URL text; empty without an icon
        QToolButton *button = nullptr;
    };

    QWBToolBox(QWhiteBoard *board, QWidget *parent);
    ~QWBToolBox() override;

    // Replaces every tool with the entries of items, each a map of "id",
    // "name" and an optional image source "icon".
    void setItems(const QList<QVariant> &items);
    QList<ItemInfo> itemInfos() const { return items; }
    HbNodragArea *contentArea() const { return content; }

Q_SIGNALS:
    void toolClicked(const QString &id);
    void closeClicked();

private Q_SLOTS:
    void onToolClicked();
    void imageLoaderCompletion(int error, const QString &errorString, const QString &url);

private:
    void clearItems();

    // The runtime's loader is the bridge's; the box may outlive both.
    QPointer<ImageLoader> imageLoader;
    // Shared mode: results are fetched from the loader's cache by URL. The
    // box holds one reference; a load in flight holds another.
    ImageLoaderHandler *imageHandler = nullptr;
    QPointer<QWhiteBoard> board;
    HbNodragArea *content = nullptr;
    QHBoxLayout *titleLayout = nullptr;
    QGridLayout *grid = nullptr;
    QList<ItemInfo> items;
    // Blank cells that complete a first row of fewer than four tools.
    QList<QWidget *> fillers;
};

#endif // QWBTOOLBOX_H
