/*
 * Tests how a menu is built from the records a script passes and how a choice in it travels back
 * as the answer to the call. Some tests build a menu directly and inspect its actions; others go
 * through the manager module, where "show" answers only after the menu has closed. Those queue the
 * call, register a step to run once a popup is open, and then wait for the answer, because the
 * test's own code is held up while the menu is open. The sample of four records is shared by most
 * of the building and answering tests, so changing it changes their counts. Styles, icons loaded
 * later and the release of replaced entries are checked as well.
 */
#include "nestedcalls.h"
#include "winfixture.h"

#include "core/popups/rctqmenu.h"
#include "core/popups/rctqmenu_p.h"
#include "core/popups/rctqmenumanager.h"

#include <votestlog.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

// Menus: item records to entries, the anchor table, context menus run in a
// nested loop (driven by timers and keys), icons and rebuilding.
class tst_RCTQMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemsToEntries();
    void itemKeys();
    void anchor_data();
    void anchor();
    void showAnswers_data();
    void showAnswers();
    void showPlacesAndNames();
    void viewMenuEmitsData();
    void setIconSizeOnce();
    void sharedIconLoad();
    void setItemsTwiceFreesOld();
    void propTable();
};

namespace {

QVariantMap item(const QString &text, const QVariant &data = QVariant())
{
    QVariantMap m{{QStringLiteral("text"), text}};
    // Without valid data the key is left out altogether, so the record has no data rather than an
    // empty value.
    if (data.isValid())
        m.insert(QStringLiteral("data"), data);
    return m;
}

// A, a separator, B holding B1 (data "x"), C without data.
QVariantList sampleItems()
{
    QVariantMap b = item(QStringLiteral("B"));
    b.insert(QStringLiteral("sub"), QVariantList{item(QStringLiteral("B1"), QStringLiteral("x"))});
    // The invalid value in second place is what becomes the separator.
    return {item(QStringLiteral("A"), 1), QVariant(), b, item(QStringLiteral("C"))};
}

// The members are built in this order: the kit comes first because the nested calls take it, and
// the manager is registered only when all of them exist.
struct MenuFixture
{
    WexaTestKit kit;
    RCTQMenuManager *manager = new RCTQMenuManager;
    NestedCalls calls{kit};
    MenuFixture() { kit.runtime()->addModule(manager); }
};

// The popup opened last, so with a submenu open this is the submenu and no longer the top menu.
// Null when no popup is open or when it is of another type.
RCTQMenu *openMenu()
{
    return qobject_cast<RCTQMenu *>(QApplication::activePopupWidget());
}

// Searches this menu only, not its submenus, and takes the first match. Null when the text is
// missing; the callers pass texts from the sample and use the result unchecked.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

void tst_RCTQMenu::itemsToEntries()
{
    RCTQMenu menu(nullptr, nullptr);
    menu.setItems(sampleItems());
    const QList<QAction *> actions = menu.actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("A"));
    QCOMPARE(actions.at(0)->data(), QVariant(1));
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2)->text(), QStringLiteral("B"));
    auto *b = qobject_cast<RCTQMenu *>(actions.at(2)->menu());
    QVERIFY(b);
    // The submenu is a child of the menu and so is destroyed along with it.
    QCOMPARE(b->parent(), &menu);
    QCOMPARE(b->actions().size(), 1);
    QCOMPARE(b->actions().first()->data(), QVariant(QStringLiteral("x")));
    QVERIFY(!actions.at(3)->data().isValid());
    QCOMPARE(menu.subMenus(), QList<RCTQMenu *>{b});
    // B is missing here because an item with a submenu is listed under subMenus() instead.
    QCOMPARE(menu.entries().size(), 3); // the separator, A and C
    QCOMPARE(menu.getItems().toList().size(), 4);
}

void tst_RCTQMenu::itemKeys()
{
    // The presence of "checked" makes an item checkable, whatever its value: false gives a
    // checkable item without its mark, while the plain item without the key is not checkable.
    QVariantMap unchecked = item(QStringLiteral("u"));
    unchecked.insert(QStringLiteral("checked"), false);
    QVariantMap shortcuts = item(QStringLiteral("s"));
    shortcuts.insert(QStringLiteral("shortcut"), QString());
    // 2 is the number of Qt::ApplicationShortcut; it is applied even though the shortcut itself is
    // empty.
    shortcuts.insert(QStringLiteral("shortcutContext"), 2);
    QVariantMap keyed = item(QStringLiteral("k"));
    keyed.insert(QStringLiteral("shortcut"), QStringLiteral("Ctrl+K"));
    keyed.insert(QStringLiteral("enabled"), false);
    QVariantMap five = item(QStringLiteral("five"));
    // The key alone makes a submenu. Its value 5 is no list, so that submenu is empty.
    five.insert(QStringLiteral("sub"), 5);
    // For an item with "sub", even an empty list, "data" and "checked" are dropped, while
    // "enabled" is applied to the submenu itself.
    QVariantMap emptySub = item(QStringLiteral("empty"), 3);
    emptySub.insert(QStringLiteral("sub"), QVariantList());
    emptySub.insert(QStringLiteral("checked"), true);
    emptySub.insert(QStringLiteral("enabled"), false);

    RCTQMenu menu(nullptr, nullptr);
    // The last two records are no maps; like an invalid value, each becomes a separator and is not
    // skipped, so eight records give eight actions.
    menu.setItems(QVariantList{unchecked, item(QStringLiteral("plain")), shortcuts, keyed, five, emptySub,
                               QStringLiteral("a string"), 7});
    const QList<QAction *> a = menu.actions();
    QCOMPARE(a.size(), 8);
    QVERIFY(a.at(0)->isCheckable());
    QVERIFY(!a.at(0)->isChecked());
    QVERIFY(!a.at(1)->isCheckable());
    QVERIFY(a.at(2)->shortcut().isEmpty());
    QCOMPARE(a.at(2)->shortcutContext(), Qt::ApplicationShortcut);
    QCOMPARE(a.at(3)->shortcut(), QKeySequence(QStringLiteral("Ctrl+K"), QKeySequence::NativeText));
    QVERIFY(!a.at(3)->isEnabled());
    QVERIFY(a.at(4)->menu());
    QVERIFY(a.at(4)->menu()->actions().isEmpty());
    QVERIFY(a.at(5)->menu());
    QVERIFY(!a.at(5)->menu()->isEnabled());
    QVERIFY(!a.at(5)->isCheckable());
    QVERIFY(!a.at(5)->data().isValid());
    QVERIFY(a.at(6)->isSeparator());
    QVERIFY(a.at(7)->isSeparator());

    // A value that is not a list gives an empty menu.
    menu.setItems(QStringLiteral("nothing"));
    QVERIFY(menu.actions().isEmpty());
}

void tst_RCTQMenu::anchor_data()
{
    // The rows read the anchor as bits: 1 top, 2 right, 4 left, 8 bottom. An axis without a bit is
    // centred, except that 0 as a whole means top-left.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QPoint>("expected");
    // A 120 x 81 menu anchored at (500, 300).
    QTest::newRow("0 top-left") << 0 << QPoint(500, 300);
    // No horizontal bit, so x = 500 - 120 / 2 = 440; top keeps y at 300.
    QTest::newRow("1 top, centred") << 1 << QPoint(440, 300);
    QTest::newRow("5 top-left") << 5 << QPoint(500, 300);
    QTest::newRow("3 top-right") << 3 << QPoint(380, 300);
    QTest::newRow("8 bottom, centred") << 8 << QPoint(440, 219);
    QTest::newRow("12 bottom-left") << 12 << QPoint(500, 219);
    // 10 = 8 + 2: x = 500 - 120 = 380 and y = 300 - 81 = 219.
    QTest::newRow("10 bottom-right") << 10 << QPoint(380, 219);
    // Integer division drops the half of the odd height: 300 - 81 / 2 = 300 - 40 = 260.
    QTest::newRow("4 left, centred") << 4 << QPoint(500, 260);
    QTest::newRow("2 right, centred") << 2 << QPoint(380, 260);
    // 9 = 1 + 8 names both vertical edges; y stays at 300, and x is centred for want of a
    // horizontal bit.
    QTest::newRow("9: top wins") << 9 << QPoint(440, 300);
    QTest::newRow("6: left wins") << 6 << QPoint(500, 260);
    // A value other than 0 with none of the four bits set centres both axes.
    QTest::newRow("16 centre") << 16 << QPoint(440, 260);
}

void tst_RCTQMenu::anchor()
{
    QFETCH(int, anchor);
    QFETCH(QPoint, expected);
    QCOMPARE(RCTQMenuGeometry::anchoredPos(QPoint(500, 300), QSize(120, 81), anchor), expected);
}

void tst_RCTQMenu::showAnswers_data()
{
    QTest::addColumn<QString>("choice"); // empty: dismissed
    QTest::addColumn<QVariantList>("expected");
    QTest::newRow("nested B1") << QStringLiteral("B1") << QVariantList{QStringLiteral("x")};
    QTest::newRow("A") << QStringLiteral("A") << QVariantList{1};
    // A chosen item without data answers with one empty value, a dismissed menu with no value at
    // all, so the caller can tell the two apart.
    QTest::newRow("no data") << QStringLiteral("C") << QVariantList{QVariant()};
    QTest::newRow("dismissed") << QString() << QVariantList();
}

void tst_RCTQMenu::showAnswers()
{
    QFETCH(QString, choice);
    QFETCH(QVariantList, expected);
    MenuFixture f;
    const QVariant id = f.calls.callLater(f.manager, "show",
                                          {QVariantMap{{QStringLiteral("x"), 100}, {QStringLiteral("y"), 100}},
                                           sampleItems()});
    // Registered before the wait below, since show holds its nested loop until the menu closes and
    // only a step run from inside that loop can close it. The captured locals stay alive until
    // waitAnswers() returns.
    f.calls.when([] { return openMenu() != nullptr; }, [&] {
        RCTQMenu *top = openMenu();
        if (choice.isEmpty()) {
            QTest::keyClick(top, Qt::Key_Escape);
        } else if (choice == QLatin1String("B1")) {
            // Right opens the submenu of the active action, so B has to be made active first.
            top->setActiveAction(actionNamed(top, QStringLiteral("B")));
            QTest::keyClick(top, Qt::Key_Right);
            // The submenu counts as open once the active popup is no longer the top menu. The
            // pointer is captured by value because the enclosing step has returned by the time
            // this one runs.
            f.calls.when([top] { return openMenu() && openMenu() != top; }, [] {
                RCTQMenu *sub = openMenu();
                sub->setActiveAction(actionNamed(sub, QStringLiteral("B1")));
                QTest::keyClick(sub, Qt::Key_Return);
            });
        } else {
            top->setActiveAction(actionNamed(top, choice));
            QTest::keyClick(top, Qt::Key_Return);
        }
    });
    QVERIFY(f.calls.waitAnswers({id}));
    QCOMPARE(f.calls.answer(id), expected);
    // A choice made in a submenu must not be answered by both the submenu and the top menu.
    QCOMPARE(f.calls.answerCount(id), 1);
    // The menu lived for the call only.
    QTRY_COMPARE(WEXAObject::liveCount("RCTQAction"), 0);
}

void tst_RCTQMenu::showPlacesAndNames()
{
    MenuFixture f;
    // Anchor 10 is bottom plus right, so the given point becomes the corner opposite the menu's
    // origin.
    const QVariantMap args{{QStringLiteral("x"), 300}, {QStringLiteral("y"), 200}, {QStringLiteral("anchor"), 10},
                           {QStringLiteral("qname"), QStringLiteral("ctx")}};
    const QVariant id = f.calls.callLater(f.manager, "show", {args, sampleItems()});
    QString name;
    QRect geometry;
    f.calls.when([] { return openMenu() != nullptr; }, [&] {
        name = openMenu()->objectName();
        // Read while the menu is open, since it is gone after the call. The check below adds width
        // and height itself because QRect::bottomRight() lies one pixel short of the edge.
        geometry = openMenu()->geometry();
        openMenu()->close();
    });
    QVERIFY(f.calls.waitAnswers({id}));
    QCOMPARE(name, QStringLiteral("ctx"));
    // Bottom-right corner at (300, 200).
    QCOMPARE(geometry.topLeft() + QPoint(geometry.width(), geometry.height()), QPoint(300, 200));
    // Closing the menu from code counts as a dismissal.
    QCOMPARE(f.calls.answer(id), QVariantList());
}

void tst_RCTQMenu::viewMenuEmitsData()
{
    MenuFixture f;
    WEXAView *view = f.manager->createView();
    auto *menu = static_cast<RCTQMenu *>(view->widget());
    menu->setItems(sampleItems());
    QSignalSpy spy(menu, &RCTQMenu::triggered);
    // Triggered without showing the menu: the signal with the item's data does not depend on a
    // nested loop.
    actionNamed(menu, QStringLiteral("A"))->trigger();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first(), QVariant(1));
    delete menu;
}

void tst_RCTQMenu::setIconSizeOnce()
{
    VoTestLog log;
    MenuFixture f;
    QVERIFY(f.kit.call(f.manager, "setIconSize", {24}).ok);
    // The second size is accepted as a call but changes nothing; it only logs the warning, and the
    // metric below stays at 24.
    QVERIFY(f.kit.call(f.manager, "setIconSize", {32}).ok);
    QCOMPARE(log.count(2, QStringLiteral("menumgr"), QStringLiteral("menu style already exists!!!")), 1);
    auto *style = qobject_cast<RCTQMenuStyle *>(f.manager->menuStyle());
    QVERIFY(style);
    // The style belongs to the bridge and not to the manager, which is how a second manager can
    // find it.
    QCOMPARE(style->parent(), f.kit.bridge());
    QCOMPARE(style->pixelMetric(QStyle::PM_SmallIconSize), 24);
    WEXAView *view = f.manager->createView();
    QCOMPARE(view->widget()->style(), style);
    // The view's menu uses the style but does not report it as its own through menuStyle().
    QCOMPARE(static_cast<RCTQMenu *>(view->widget())->menuStyle(), nullptr);
    delete view->widget();

    // A second manager on the same bridge takes the existing style.
    auto *other = new RCTQMenuManager;
    f.kit.runtime()->addModule(other);
    QVERIFY(f.kit.call(other, "setIconSize", {48}).ok);
    // The very same object, so the 48 asked for here does not create another style.
    QCOMPARE(other->menuStyle(), style);
}

void tst_RCTQMenu::sharedIconLoad()
{
    // Declared before the fixture so that the folder outlives it; the icon is read only after
    // setItems() has returned.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));

    MenuFixture f;
    QVariantMap one = item(QStringLiteral("one"), 1);
    one.insert(QStringLiteral("icon"), path);
    QVariantMap two = item(QStringLiteral("two"), 2);
    two.insert(QStringLiteral("icon"), path);
    QVariantMap sub = item(QStringLiteral("sub"));
    // The third user of the path is a submenu, whose icon is set on the menu itself and not on an
    // entry.
    sub.insert(QStringLiteral("sub"), QVariantList{item(QStringLiteral("inner"))});
    sub.insert(QStringLiteral("icon"), path);
    WEXAView *view = f.manager->createView();
    auto *menu = static_cast<RCTQMenu *>(view->widget());
    menu->setItems(QVariantList{one, two, sub});
    // Shown at once, before any icon arrives.
    QVERIFY(menu->actions().at(0)->icon().isNull());
    // The icons arrive through the event loop, which the retrying checks keep running.
    QTRY_VERIFY(!menu->actions().at(0)->icon().isNull());
    QTRY_VERIFY(!menu->actions().at(1)->icon().isNull());
    QTRY_VERIFY(!menu->subMenus().first()->icon().isNull());
    QCOMPARE(menu->entries().at(0)->iconUrl, menu->entries().at(1)->iconUrl);
    delete menu;
}

void tst_RCTQMenu::setItemsTwiceFreesOld()
{
    // A baseline, because the count covers the whole process and not just this menu.
    const int before = WEXAObject::liveCount("RCTQAction");
    RCTQMenu menu(nullptr, nullptr);
    menu.setItems(sampleItems());
    menu.setItems(QVariantList{item(QStringLiteral("only"), 9)});
    // Replaced entries are freed by deferred deletion. No event loop runs in this test, so the
    // pending deletions are carried out here by hand; without this the old entries could still be
    // counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(menu.actions().size(), 1);
    QCOMPARE(menu.actions().first()->text(), QStringLiteral("only"));
    QVERIFY(menu.subMenus().isEmpty());
    QCOMPARE(menu.findChildren<RCTQMenu *>().size(), 0);
    QCOMPARE(menu.findChildren<RCTQAction *>().size(), 1);
    // The sample had four such entries with B1 included; only the one of the second list may
    // remain.
    QCOMPARE(WEXAObject::liveCount("RCTQAction") - before, 1);
}

void tst_RCTQMenu::propTable()
{
    RCTQMenuManager manager;
    const WEXAPropConfig *items = manager.propConfig(QStringLiteral("items"), nullptr);
    QVERIFY(items);
    QCOMPARE(items->kind, 1);
    QCOMPARE(QByteArray(items->typeName), QByteArray("QVariant"));
    const WEXAPropConfig *ev = manager.propConfig(QStringLiteral("onTriggered"), nullptr);
    QVERIFY(ev);
    QCOMPARE(ev->kind, 4);
    // The leading 2 is what Qt's SIGNAL() macro puts before a signature, so this text can be used
    // directly for a string-based connect and must match the signal's declaration.
    QCOMPARE(QByteArray(ev->extra), QByteArray("2triggered(const QVariant&)"));
    WEXAPropTableList list;
    // With a list passed, the lookup fills it; the returned pointer is of no interest here.
    manager.propConfig(QStringLiteral("title"), &list);
    QVERIFY(!list.isEmpty());
}

QTEST_MAIN(tst_RCTQMenu)
#include "tst_rctqmenu.moc"
