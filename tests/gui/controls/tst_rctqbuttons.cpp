// The buttons: the controlled check state (signals live, so a script's change
// comes back as onToggled once), icons through the image loader, and the
// painting clipped to the view's border.
#include "controls/rctqabstractbutton.h"
#include "controls/rctqbuttons.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>
#include <QtTest/QtTest>

class tst_RCTQButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void controlledCheck_data();
    void controlledCheck();
    void userClickAndScriptWrite();
    void icons();
    void clipBorder();

private:
    QString fileUrl(const QString &name) const { return QUrl::fromLocalFile(m_dir.filePath(name)).toString(); }
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name)
    {
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, name);
    }
    static bool waitForLoads(WexaTestKit &kit)
    {
        return WexaTestKit::waitFor([&kit] { return kit.bridge()->imageLoader()->pendingLoads() == 0; });
    }

    QTemporaryDir m_dir;
};

void tst_RCTQButtons::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const auto &entry : {qMakePair(QStringLiteral("red.png"), QColor(Qt::red)),
                              qMakePair(QStringLiteral("blue.png"), QColor(Qt::blue))}) {
        QImage image(QSize(16, 16), QImage::Format_ARGB32);
        image.fill(entry.second);
        QVERIFY(image.save(m_dir.filePath(entry.first)));
    }
}

void tst_RCTQButtons::controlledCheck_data()
{
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<int>("countOffset");
    QTest::addColumn<bool>("applied");

    for (const char *view : {"RCTQCheckBox", "RCTQRadioButton", "RCTQPushButton", "RCTQToolButton"}) {
        QTest::addRow("%s up to date", view) << QString::fromLatin1(view) << true << 0 << true;
        QTest::addRow("%s ahead", view) << QString::fromLatin1(view) << true << 1 << true;
        QTest::addRow("%s behind", view) << QString::fromLatin1(view) << true << -1 << false;
    }
    QTest::newRow("push button not checkable") << "RCTQPushButton" << false << 0 << false;
}

void tst_RCTQButtons::controlledCheck()
{
    QFETCH(QString, viewName);
    QFETCH(bool, checkable);
    QFETCH(int, countOffset);
    QFETCH(bool, applied);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewFixture views(viewName);
    views.showHost();
    auto *view = views.create<RCTQAbstractButton>(kit, 2, {{"checkable", checkable}, {"onToggled", true}});
    QVERIFY(view);
    auto *button = qobject_cast<QAbstractButton *>(view->widget());
    QVERIFY(button);
    // The user's click: one change event, which raises the view's count.
    button->setAutoExclusive(false);
    if (checkable) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(button->isChecked(), true);
        QCOMPARE(events(kit, "onToggled").size(), 1);
        QCOMPARE(view->eventCount, 1);
    }
    kit.clearRecords();

    const int count = view->eventCount + countOffset;
    const bool target = !button->isChecked();
    QVERIFY(views.update(kit, 2, {{"mostRecentEventCount", count}, {"checked", target}}));
    QCOMPARE(view->getMostRecentEventCount(), count);
    QCOMPARE(button->isChecked(), applied ? target : !target);
    // Signals stay live: an applied change is reported once, like a click.
    const QList<WexaRecord> toggled = events(kit, "onToggled");
    QCOMPARE(toggled.size(), applied ? 1 : 0);
    if (applied) {
        const QVariantMap body = toggled.first().body.toMap();
        QCOMPARE(body.value("checked").toBool(), target);
        QCOMPARE(body.value("target").toInt(), 2);
        QCOMPARE(body.value("eventCount").toInt(), view->eventCount);
    }
    // The same state again sends nothing.
    kit.clearRecords();
    QVERIFY(views.update(kit, 2, {{"mostRecentEventCount", view->eventCount}, {"checked", button->isChecked()}}));
    QCOMPARE(events(kit, "onToggled").size(), 0);
}

void tst_RCTQButtons::userClickAndScriptWrite()
{
    // A click that the script has not seen yet wins over a script write that
    // was made before it; the script's next write, made after it has seen
    // the click, applies.
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewFixture views(QStringLiteral("RCTQCheckBox"));
    views.showHost();
    auto *box = views.create<RCTQCheckBox>(kit, 2, {{"onToggled", true}, {"onClicked", true}, {"text", "A"}});
    QVERIFY(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QVERIFY(box->isChecked());
    QVERIFY(views.update(kit, 2, {{"mostRecentEventCount", 0}, {"checked", false}}));
    QVERIFY(box->isChecked());
    const QList<WexaRecord> clicked = events(kit, "onClicked");
    QCOMPARE(clicked.size(), 1);
    QVERIFY(!clicked.first().body.toMap().contains("eventCount"));
    const int seen = events(kit, "onToggled").last().body.toMap().value("eventCount").toInt();
    QVERIFY(views.update(kit, 2, {{"mostRecentEventCount", seen}, {"checked", false}}));
    QVERIFY(!box->isChecked());
}

void tst_RCTQButtons::icons()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewFixture views(QStringLiteral("RCTQPushButton"));
    auto *button = views.create<RCTQPushButton>(kit, 2, {{"text", "Go"}});
    QVERIFY(button);
    auto colourOf = [button] { return button->icon().pixmap(16, 16).toImage().pixelColor(8, 8); };

    QVERIFY(views.update(kit, 2, {{"icon", fileUrl("red.png")}}));
    QVERIFY(WexaTestKit::waitFor([button] { return !button->icon().isNull(); }));
    QCOMPARE(colourOf(), QColor(Qt::red));
    ViewManager *manager = kit.bridge()->uiManager()->managerForView(QStringLiteral("RCTQPushButton"));
    manager->currentView = button;
    QCOMPARE(manager->property("icon").toString(), fileUrl("red.png"));
    manager->currentView = nullptr;

    // A failed load keeps the good icon.
    QVERIFY(views.update(kit, 2, {{"icon", fileUrl("missing.png")}}));
    QVERIFY(waitForLoads(kit));
    QCoreApplication::processEvents();
    QCOMPARE(colourOf(), QColor(Qt::red));

    // Null clears at once; a load still running sets its icon when it ends.
    QVERIFY(views.update(kit, 2, {{"icon", fileUrl("blue.png")}}));
    QVERIFY(views.update(kit, 2, {{"icon", QVariant()}}));
    QVERIFY(button->icon().isNull());
    QVERIFY(WexaTestKit::waitFor([button] { return !button->icon().isNull(); }));
    QCOMPARE(colourOf(), QColor(Qt::blue));

    // iconSize reads back as given.
    const QVariantMap size{{"width", 24}, {"height", 12}};
    QVERIFY(views.update(kit, 2, {{"iconSize", size}}));
    QCOMPARE(button->iconSize(), QSize(24, 12));
    manager->currentView = button;
    QCOMPARE(manager->property("iconSize").toMap(), size);
    manager->currentView = nullptr;

    // A button dropped during a load: the completion reaches no one.
    QVERIFY(views.update(kit, 2, {{"icon", fileUrl("red.png")}}));
    kit.bridge()->uiManager()->dropView(2);
    QVERIFY(waitForLoads(kit));
    QCoreApplication::processEvents();
}

void tst_RCTQButtons::clipBorder()
{
    // Without a border path the button paints as the plain Qt button.
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQPushButton ours(kit.bridge(), 0x100);
    QPushButton plain;
    for (QPushButton *b : {static_cast<QPushButton *>(&ours), &plain}) {
        b->setText(QStringLiteral("Same"));
        b->resize(90, 30);
    }
    QCOMPARE(ours.grab().toImage(), plain.grab().toImage());

    // With a border path everything after it stays inside the path.
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionButton option;
        option.initFrom(&ours);
        QPainterPath border;
        border.addRect(10, 10, 20, 20);
        voDrawClipBorder(&painter, &option, &ours, border);
        painter.fillRect(image.rect(), Qt::black);
    }
    QCOMPARE(image.pixelColor(20, 20), QColor(Qt::black));
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
    QCOMPARE(image.pixelColor(45, 35), QColor(Qt::white));

    // An empty path leaves the clip alone and draws nothing.
    QImage untouched(20, 20, QImage::Format_ARGB32);
    untouched.fill(Qt::white);
    {
        QPainter painter(&untouched);
        QStyleOptionButton option;
        option.initFrom(&ours);
        ZUDDrawClipBorder(&painter, &option, &ours);
        QVERIFY(!painter.hasClipping());
    }
    QCOMPARE(untouched.pixelColor(0, 0), QColor(Qt::white));
}

QTEST_MAIN(tst_RCTQButtons)
#include "tst_rctqbuttons.moc"
