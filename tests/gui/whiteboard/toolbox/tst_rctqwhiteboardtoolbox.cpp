// The tool box as scripts use it, through the runtime on the offscreen
// platform: the whiteboard view's toolboxItems (icons from the loopback
// server) reach the box the Toolbox button opens, later items replace them,
// and a tool clicked in the box reaches the script's onTool handler.
#include "core/voguientry.h"
#include "whiteboard/bridge/rctqwhiteboard.h"
#include "whiteboard/qwhiteboard.h"
#include "whiteboard/actions/qwbaction.h"
#include "whiteboard/toolbox/qwbtoolbox.h"

#include "viewfixture.h"

#include <wexatesthttpserver.h>

#include <QtCore/QBuffer>
#include <QtTest/QtTest>
#include <QtWidgets/QToolButton>

class tst_RCTQWhiteBoardToolbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void scriptToolsReachBoxAndOnTool();

private:
    static constexpr int Tag = 2;
    WexaTestHttpServer m_server;
    QScopedPointer<WexaTestKit> m_kit;
    QScopedPointer<ViewFixture> m_views;
};

void tst_RCTQWhiteBoardToolbox::initTestCase()
{
    QVERIFY(m_server.listenPlain());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    WexaTestHttpServer::Route route;
    QBuffer buffer(&route.body);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    m_server.setRoute("/ruler.png", route);
}

void tst_RCTQWhiteBoardToolbox::init()
{
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
    m_views.reset(new ViewFixture(QStringLiteral("RCTQWhiteBoard")));
    m_views->host()->resize(800, 600);
    m_views->showHost();
}

void tst_RCTQWhiteBoardToolbox::cleanup()
{
    m_kit.reset();
    m_views.reset();
}

void tst_RCTQWhiteBoardToolbox::scriptToolsReachBoxAndOnTool()
{
    const QString icon = m_server.url("/ruler.png").toString();
    const QVariantList items{
        QVariantMap{ { "id", "ruler" }, { "name", "Ruler" }, { "icon", icon } },
        QVariantMap{ { "id", "timer" }, { "name", "Timer" } },
    };
    const QVariantMap style{ { "left", 0 }, { "top", 0 }, { "width", 600 }, { "height", 400 } };
    auto *view = m_views->create<RCTQWhiteBoard>(*m_kit, Tag,
                                                 { { "style", style },
                                                   { "toolButton", 0x200000 },
                                                   { "toolboxItems", items },
                                                   { "onTool", true } });
    QVERIFY(view && view->board());
    QWhiteBoard *board = view->board();

    // The Toolbox button opens the box with the script's tools.
    QCOMPARE(board->toolActions().size(), 1);
    board->toolActions().first()->trigger();
    auto *box = view->findChild<QWBToolBox *>();
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->parentWidget(), static_cast<QWidget *>(view));
    const QList<QWBToolBox::ItemInfo> infos = box->itemInfos();
    QCOMPARE(infos.size(), 2);
    QCOMPARE(infos.at(0).button->text(), QStringLiteral("Ruler"));
    QCOMPARE(infos.at(1).button->toolTip(), QStringLiteral("Timer"));
    QVERIFY(WexaTestKit::waitFor([&] { return !infos.at(0).button->icon().isNull(); }));

    // A click goes to the script as onTool {toolid}, once, and closes the box.
    QTest::mouseClick(infos.at(1).button, Qt::LeftButton);
    m_kit->drain();
    const QList<WexaRecord> sent = m_kit->records(WEXABridge::ViewEvent, "onTool");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().tag, Tag);
    QCOMPARE(sent.first().body.toMap().value("toolid").toString(), QStringLiteral("timer"));
    QVERIFY(!box->isVisible());

    // Items the script sets later replace the box's tools.
    const QVariantList later{ QVariantMap{ { "id", "pen" }, { "name", "Pen" } } };
    QVERIFY(m_views->update(*m_kit, Tag, { { "toolboxItems", later } }));
    QCOMPARE(box->itemInfos().size(), 1);
    QCOMPARE(box->itemInfos().first().id, QStringLiteral("pen"));
    board->toolActions().first()->trigger();
    QTest::mouseClick(box->itemInfos().first().button, Qt::LeftButton);
    m_kit->drain();
    const QList<WexaRecord> all = m_kit->records(WEXABridge::ViewEvent, "onTool");
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.last().body.toMap().value("toolid").toString(), QStringLiteral("pen"));
}

QTEST_MAIN(tst_RCTQWhiteBoardToolbox)
#include "tst_rctqwhiteboardtoolbox.moc"
