// The tool box on the offscreen platform against a real runtime: its layout
// for few and many tools, elided names, icons loaded from the loopback
// server (one result per URL, failures silent), a click reported once and
// passed on by the board, placement beside the Toolbox button, new items
// while shown or hidden, the close button, resizes of the board, and the
// box outliving its board.
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/toolbox/qwbtoolbox.h"

#include <wexabridge.h>
#include <wexaimage.h>
#include <wexatesthttpserver.h>
#include <wexatestkit.h>

#include <QtCore/QBuffer>
#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

static const int kToolboxMask = 0x200000;

// A shown 400 x 300 host with a board of the runtime's bridge whose only
// tool-bar button is the Toolbox button.
struct ToolboxBoard
{
    explicit ToolboxBoard(WEXABridge *bridge) : board(new QWhiteBoard(&host, false, &host))
    {
        host.resize(400, 300);
        board->setGeometry(0, 0, 400, 300);
        board->setBridge(bridge);
        board->setToolButton(kToolboxMask);
        host.show();
    }
    ~ToolboxBoard() { delete board.data(); }

    QWBAction *action() const { return board->toolActions().value(0); }
    QWBToolBox *box() const { return host.findChild<QWBToolBox *>(); }
    // Opens or closes the box the way the tool bar does: through a tool
    // button that shows the Toolbox action (or the action alone).
    void toggle(QToolButton *button = nullptr)
    {
        if (button)
            button->click();
        else
            action()->trigger();
    }

    QWidget host;
    QPointer<QWhiteBoard> board;
};

static QVariantMap tool(const QString &id, const QString &name, const QVariant &icon = QVariant())
{
    QVariantMap map{ { "id", id }, { "name", name } };
    if (icon.isValid())
        map.insert("icon", icon);
    return map;
}

static QVariantList tools(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list << tool(QStringLiteral("t%1").arg(i), QStringLiteral("T%1").arg(i));
    return list;
}

// The height of the title row: the taller of the title and the 16-pixel
// close button, with 4 pixels above and below.
static int titleHeight(const QWBToolBox *box)
{
    const QLabel *title = box->findChild<QLabel *>();
    return qMax(title->sizeHint().height(), 16) + 8;
}

class tst_QWBToolBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void layout_data();
    void layout();
    void widgetTree();
    void elidedNames_data();
    void elidedNames();
    void iconsByUrl();
    void iconMissingFromCacheWarns();
    void clickReportsOnce();
    void placement_data();
    void placement();
    void buttonTwiceOpensThenCloses();
    void newItems_data();
    void newItems();
    void closeButtonHides();
    void boardResizeKeepsBoxInside();
    void survivesBoardTeardown();
    void destroyedDuringIconLoad();

private:
    QString iconUrl(const QByteArray &path) const { return m_server.url(path).toString(); }

    std::unique_ptr<WexaTestKit> m_kit;
    WexaTestHttpServer m_server;
    int m_handlersBefore = 0;
};

static QByteArray png(const QColor &color)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

void tst_QWBToolBox::initTestCase()
{
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_server.listenPlain());
    WexaTestHttpServer::Route route;
    route.body = png(Qt::red);
    m_server.setRoute("/icons/red.png", route);
    route.body = png(Qt::blue);
    m_server.setRoute("/icons/blue.png", route);
    route.body = "not a picture";
    m_server.setRoute("/icons/broken.png", route);
    m_handlersBefore = WEXAObject::liveCount("ImageLoaderHandler");
}

void tst_QWBToolBox::init()
{
    // Every test loads its icons afresh.
    m_kit->bridge()->imageLoader()->clearCache();
    WexaTestKit::clearLogs();
}

void tst_QWBToolBox::cleanupTestCase()
{
    QVERIFY(WexaTestKit::waitFor([] { return WEXAObject::liveCount("QWBToolBox") == 0; }));
    QCOMPARE(WEXAObject::liveCount("ImageLoaderHandler"), m_handlersBefore);
    m_kit.reset();
}

void tst_QWBToolBox::layout_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fillers");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("belowTitle"); // box height minus the title row
    QTest::addColumn<QPoint>("lastCell");  // (column, row) of the last tool
    QTest::newRow("empty") << 0 << 4 << QSize(262, 4) << 264 << 8 << QPoint(-1, -1);
    QTest::newRow("one") << 1 << 3 << QSize(262, 68) << 264 << 72 << QPoint(0, 0);
    QTest::newRow("four") << 4 << 0 << QSize(262, 68) << 264 << 72 << QPoint(3, 0);
    QTest::newRow("five") << 5 << 0 << QSize(262, 132) << 264 << 136 << QPoint(0, 1);
    QTest::newRow("twelve, three rows") << 12 << 0 << QSize(262, 196) << 264 << 200 << QPoint(3, 2);
    QTest::newRow("thirteen, scrolling") << 13 << 0 << QSize(262, 260) << 278 << 200 << QPoint(0, 3);
}

void tst_QWBToolBox::layout()
{
    QFETCH(int, count);
    QFETCH(int, fillers);
    QFETCH(QSize, content);
    QFETCH(int, boxWidth);
    QFETCH(int, belowTitle);
    QFETCH(QPoint, lastCell);
    ToolboxBoard b(m_kit->bridge());
    QWBToolBox box(b.board, &b.host);
    box.setItems(tools(3));
    box.setItems(tools(count)); // replaces every tool and filler

    const QList<QToolButton *> buttons = box.findChildren<QToolButton *>(QStringLiteral("QWBToolBoxBtn"));
    QCOMPARE(buttons.size(), count);
    QCOMPARE(box.itemInfos().size(), count);
    QWidget *area = box.contentArea();
    auto *grid = qobject_cast<QGridLayout *>(area->layout());
    QVERIFY(grid);
    int blanks = 0;
    for (QWidget *child : area->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QToolButton *>(child))
            continue;
        ++blanks;
        QCOMPARE(child->size(), QSize(60, 60));
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(child), &row, &column, &rs, &cs);
        QCOMPARE(row, 0);
        QVERIFY(column >= count && column < 4);
    }
    QCOMPARE(blanks, fillers);
    QCOMPARE(area->size(), content);
    QCOMPARE(box.size(), QSize(boxWidth, titleHeight(&box) + belowTitle));
    if (count > 0) {
        QToolButton *last = box.itemInfos().last().button;
        QCOMPARE(last->size(), QSize(60, 60));
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(last), &row, &column, &rs, &cs);
        QCOMPARE(QPoint(column, row), lastCell);
        QCOMPARE(box.itemInfos().last().id, QStringLiteral("t%1").arg(count - 1));
    }
}

void tst_QWBToolBox::widgetTree()
{
    ToolboxBoard b(m_kit->bridge());
    QWBToolBox box(b.board, &b.host);
    QCOMPARE(box.objectName(), QStringLiteral("QWBToolBox"));
    QCOMPARE(box.parentWidget(), &b.host);
    QVERIFY(!box.isWindow());
    QVERIFY(box.enableMove());
    QCOMPARE(box.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(box.findChild<QLabel *>()->text(), QStringLiteral("Toolbox"));
    auto *close = box.findChild<QToolButton *>(QStringLiteral("QWBToolBoxClose"));
    QVERIFY(close);
    QCOMPARE(close->size(), QSize(16, 16));
    QCOMPARE(close->cursor().shape(), Qt::PointingHandCursor);
    auto *area = box.findChild<QScrollArea *>(QStringLiteral("QWBToolBoxArea"));
    QVERIFY(area);
    QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(area->widget(), static_cast<QWidget *>(box.contentArea()));
    QVERIFY(!box.contentArea()->autoFillBackground());

    box.setItems({ tool("a", "A") });
    QToolButton *button = box.itemInfos().first().button;
    QCOMPARE(button->parentWidget(), static_cast<QWidget *>(box.contentArea()));
    QCOMPARE(button->iconSize(), QSize(28, 28));
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

void tst_QWBToolBox::elidedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << "Ruler" << false;
    QTest::newRow("too wide") << "A protractor with a very long name indeed" << true;
    QTest::newRow("empty") << "" << false;
}

void tst_QWBToolBox::elidedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, elided);
    ToolboxBoard b(m_kit->bridge());
    QWBToolBox box(b.board, &b.host);
    box.setItems({ tool("p", name) });
    QToolButton *button = box.itemInfos().first().button;
    QCOMPARE(button->toolTip(), name);
    QCOMPARE(box.itemInfos().first().name, name);
    const QFontMetrics metrics(box.contentArea()->font());
    QVERIFY(metrics.horizontalAdvance(button->text()) <= 60);
    if (elided) {
        QVERIFY(button->text() != name);
        QVERIFY(button->text().endsWith(QChar(0x2026)));
        QVERIFY(name.startsWith(button->text().chopped(1)));
    } else {
        QCOMPARE(button->text(), name);
    }
}

// Icons load from the loopback server; a result goes to the first tool of
// its URL only; a broken picture, a null or a missing icon leave the button
// without one, silently.
void tst_QWBToolBox::iconsByUrl()
{
    ToolboxBoard b(m_kit->bridge());
    QWBToolBox box(b.board, &b.host);
    const QString red = iconUrl("/icons/red.png");
    const QString blue = iconUrl("/icons/blue.png");
    box.setItems({ tool("a", "A", red), tool("b", "B", QVariantMap{ { "uri", red } }),
                   tool("c", "C", blue), tool("d", "D", iconUrl("/icons/broken.png")),
                   tool("e", "E"), tool("f", "F", QVariant::fromValue(nullptr)),
                   QVariantMap{ { "id", "g" }, { "name", "G" }, { "icon", QVariant() } } });
    const QList<QWBToolBox::ItemInfo> items = box.itemInfos();
    QCOMPARE(items.at(0).url, red);
    QCOMPARE(items.at(1).url, red);
    QCOMPARE(items.at(2).url, blue);
    QCOMPARE(items.at(4).url, QString());
    QCOMPARE(items.at(5).url, QString());
    QCOMPARE(items.at(6).url, QString());
    ImageLoader *loader = m_kit->bridge()->imageLoader();
    QVERIFY(WexaTestKit::waitFor([&] { return loader->pendingLoads() == 0; }));

    auto colour = [](QToolButton *button) {
        return button->icon().pixmap(8, 8).toImage().pixelColor(4, 4);
    };
    QVERIFY(!items.at(0).button->icon().isNull());
    QCOMPARE(colour(items.at(0).button), QColor(Qt::red));
    QVERIFY(items.at(1).button->icon().isNull());
    QCOMPARE(colour(items.at(2).button), QColor(Qt::blue));
    for (int i = 3; i < 7; ++i)
        QVERIFY2(items.at(i).button->icon().isNull(), qPrintable(items.at(i).id));
    QCOMPARE(WexaTestKit::logCount(2, "qwbtoolbox"), 0);
}

// A success whose picture the loader no longer holds: a warning, no icon.
// Results for URLs no tool carries are dropped without one.
void tst_QWBToolBox::iconMissingFromCacheWarns()
{
    ToolboxBoard b(m_kit->bridge());
    QWBToolBox box(b.board, &b.host);
    const QString url = QStringLiteral("http://127.0.0.1:9/gone.png");
    box.setItems({ tool("a", "A", url) });
    QVERIFY(WexaTestKit::waitFor([&] { return m_kit->bridge()->imageLoader()->pendingLoads() == 0; }));
    QCOMPARE(WexaTestKit::logCount(2, "qwbtoolbox"), 0); // the failed load itself is silent
    QVERIFY(QMetaObject::invokeMethod(&box, "imageLoaderCompletion", Q_ARG(int, 0),
                                      Q_ARG(QString, QString()), Q_ARG(QString, QStringLiteral("other"))));
    QCOMPARE(WexaTestKit::logCount(2, "qwbtoolbox"), 0);
    QVERIFY(QMetaObject::invokeMethod(&box, "imageLoaderCompletion", Q_ARG(int, 0),
                                      Q_ARG(QString, QString()), Q_ARG(QString, url)));
    QCOMPARE(WexaTestKit::logCount(2, "qwbtoolbox", "queryImageForUrl error: " + url), 1);
    QVERIFY(box.itemInfos().first().button->icon().isNull());
}

void tst_QWBToolBox::clickReportsOnce()
{
    ToolboxBoard b(m_kit->bridge());
    b.board->setToolboxItems(QVariantList{ tool("ruler", "Ruler"), tool("timer", "Timer"),
                                           QVariantMap{ { "name", "No id" } } });
    b.toggle();
    QWBToolBox *box = b.box();
    QVERIFY(box && box->isVisible());
    QSignalSpy clicked(box, &QWBToolBox::toolClicked);
    QSignalSpy onTool(b.board.data(), &QWhiteBoard::onTool);
    QTest::mouseClick(box->itemInfos().at(1).button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toString(), QStringLiteral("timer"));
    QCOMPARE(onTool.size(), 1);
    QCOMPARE(onTool.first().first().toString(), QStringLiteral("timer"));
    QVERIFY(!box->isVisible());

    // A tool without an id reports an empty one; the closed box stays closed.
    b.board->toolboxToolClicked(QStringLiteral("x"));
    QCOMPARE(onTool.size(), 2);
    b.toggle();
    QTest::mouseClick(box->itemInfos().at(2).button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(onTool.last().first().toString(), QString());
    QVERIFY(!box->isVisible());
    QCOMPARE(b.host.findChildren<QWBToolBox *>().size(), 1); // made once, reused
}

// Host 400 x 300. The anchor is the rectangle of the tool button that shows
// the Toolbox action; without one the box is centred.
enum YRule { OnAnchor, Top, Bottom, Centred };

void tst_QWBToolBox::placement_data()
{
    QTest::addColumn<QRect>("button"); // null: the action alone
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("yRule");
    QTest::newRow("right of the button") << QRect(60, 100, 41, 30) << 110 << int(OnAnchor);
    QTest::newRow("flush right") << QRect(160, 100, 41, 30) << 136 << int(OnAnchor);
    QTest::newRow("just fits") << QRect(100, 100, 27, 30) << 136 << int(OnAnchor);
    QTest::newRow("left of the host") << QRect(-60, 100, 40, 30) << 0 << int(OnAnchor);
    QTest::newRow("above the top") << QRect(60, -80, 41, 30) << 110 << int(Top);
    QTest::newRow("below the bottom") << QRect(60, 280, 41, 30) << 110 << int(Bottom);
    QTest::newRow("no button: centred") << QRect() << -1 << int(Centred);
}

void tst_QWBToolBox::placement()
{
    QFETCH(QRect, button);
    QFETCH(int, x);
    QFETCH(int, yRule);
    ToolboxBoard b(m_kit->bridge());
    b.board->setToolboxItems(tools(2));
    QScopedPointer<QToolButton> toolButton;
    if (!button.isNull()) {
        toolButton.reset(new QToolButton(&b.host));
        toolButton->setDefaultAction(b.action());
        toolButton->setGeometry(button);
        toolButton->show();
    }
    b.toggle(toolButton.data());
    QWBToolBox *box = b.box();
    QVERIFY(box && box->isVisible());
    const int bh = box->height();
    QCOMPARE(box->width(), 264);
    if (yRule == Centred) {
        QCOMPARE(box->pos(), QPoint((400 - 264) / 2, (300 - bh) / 2));
        return;
    }
    QCOMPARE(box->x(), x);
    const int onAnchor = button.top() + (button.height() - bh) / 2;
    const int expectedY = yRule == Top ? 0 : yRule == Bottom ? 300 - bh : onAnchor;
    QCOMPARE(box->y(), expectedY);
}

void tst_QWBToolBox::buttonTwiceOpensThenCloses()
{
    ToolboxBoard b(m_kit->bridge());
    QToolButton button(&b.host);
    button.setDefaultAction(b.action());
    button.setGeometry(60, 100, 41, 30);
    button.show();
    QVERIFY(!b.box());
    b.toggle(&button);
    QVERIFY(b.box() && b.box()->isVisible());
    QCOMPARE(b.box()->x(), 110);
    b.toggle(&button);
    QVERIFY(b.box() && !b.box()->isVisible());

    // Without the button in the mask the slot does nothing.
    b.board->setToolButton(0x1);
    b.board->toolboxTriggered();
    QVERIFY(!b.box()->isVisible());
}

// New items rebuild the buttons of a box that exists; a shown box is pulled
// back inside the host, a hidden one keeps its place.
void tst_QWBToolBox::newItems_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QPoint>("pos");
    QTest::newRow("shown") << true << QPoint(400 - 278, -1);
    QTest::newRow("hidden") << false << QPoint(300, 250);
}

void tst_QWBToolBox::newItems()
{
    QFETCH(bool, shown);
    QFETCH(QPoint, pos);
    ToolboxBoard b(m_kit->bridge());
    b.board->setToolboxItems(tools(1));
    b.toggle();
    QWBToolBox *box = b.box();
    if (!shown)
        b.toggle();
    QCOMPARE(box->isVisible(), shown);
    box->move(300, 250);
    b.board->setToolboxItems(tools(13));
    QCOMPARE(box->itemInfos().size(), 13);
    QCOMPARE(box->width(), 278);
    if (pos.y() < 0)
        pos.setY(300 - box->height());
    QCOMPARE(box->pos(), pos);
    QCOMPARE(b.board->toolboxItems().toList().size(), 13);

    // A value that is no list gives none.
    b.board->setToolboxItems(QVariant(42));
    QCOMPARE(b.board->toolboxItems().toList().size(), 0);
    QCOMPARE(box->itemInfos().size(), 0);
}

void tst_QWBToolBox::closeButtonHides()
{
    ToolboxBoard b(m_kit->bridge());
    b.toggle();
    QWBToolBox *box = b.box();
    QVERIFY(box->isVisible());
    QSignalSpy closed(box, &QWBToolBox::closeClicked);
    QTest::mouseClick(box->findChild<QToolButton *>(QStringLiteral("QWBToolBoxClose")), Qt::LeftButton);
    QCOMPARE(closed.size(), 1);
    QVERIFY(!box->isVisible());
    b.toggle();
    QVERIFY(box->isVisible());
}

void tst_QWBToolBox::boardResizeKeepsBoxInside()
{
    ToolboxBoard b(m_kit->bridge());
    b.toggle();
    QWBToolBox *box = b.box();
    box->move(120, 200);
    b.host.resize(300, 200);
    b.board->resize(300, 200);
    QCOMPARE(box->pos(), QPoint(300 - 264, 200 - box->height()));

    // A hidden box stays where it was.
    b.toggle();
    box->move(120, 150);
    b.host.resize(250, 150);
    b.board->resize(250, 150);
    QCOMPARE(box->pos(), QPoint(120, 150));
}

// The host owns the box: it lives on after the board and still works,
// without reaching the dead board.
void tst_QWBToolBox::survivesBoardTeardown()
{
    QPointer<QWBToolBox> box;
    {
        ToolboxBoard b(m_kit->bridge());
        b.board->setToolboxItems(tools(2));
        b.toggle();
        box = b.box();
        QVERIFY(box);
        delete b.board.data();
        QVERIFY(b.board.isNull());
        QVERIFY(box);
        QSignalSpy clicked(box.data(), &QWBToolBox::toolClicked);
        QTest::mouseClick(box->itemInfos().first().button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QTest::mouseClick(box->findChild<QToolButton *>(QStringLiteral("QWBToolBoxClose")), Qt::LeftButton);
        box->setItems({ tool("late", "Late", iconUrl("/icons/red.png")) });
        QCOMPARE(box->itemInfos().size(), 1);
        QVERIFY(WexaTestKit::waitFor([&] { return !box->itemInfos().first().button->icon().isNull(); }));
    }
    QVERIFY(box.isNull());
    QCOMPARE(WEXAObject::liveCount("QWBToolBox"), 0);
}

// A load still running when the box goes: its result finds no box, and the
// handler goes with the load.
void tst_QWBToolBox::destroyedDuringIconLoad()
{
    ImageLoader *loader = m_kit->bridge()->imageLoader();
    {
        ToolboxBoard b(m_kit->bridge());
        auto *box = new QWBToolBox(b.board, &b.host);
        box->setItems({ tool("a", "A", iconUrl("/icons/red.png")),
                        tool("b", "B", iconUrl("/icons/blue.png")) });
        QVERIFY(loader->pendingLoads() > 0);
        delete box;
    }
    QVERIFY(WexaTestKit::waitFor([&] { return loader->pendingLoads() == 0; }));
    QCOMPARE(WEXAObject::liveCount("ImageLoaderHandler"), m_handlersBefore);
}

QTEST_MAIN(tst_QWBToolBox)
#include "tst_qwbtoolbox.moc"
