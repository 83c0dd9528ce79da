// The user list's painter: the row probed by pixels (face, the pictures on
// the right from the edge leftwards, icons by flags, backgrounds), the
// tooltips of each slot, the name area up to the row's right edge, and the
// 30-second throttle of picture loads on a clock of the test's own.
#include "userlistfixture.h"
#include "votestlog.h"

#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistmodel.h"
#include "lists/rctquserlistview.h"
#include "lists/rctquserlistviewdelegate.h"

#include <wexaimage.h>
#include <wexatestkit.h>

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolTip>
#include <QtTest/QtTest>

namespace {
// Expected colours are compared exactly, without tolerance, so a picture whose fill shifts by one
// unit fails the probes. RoleColour and IconColours also fill the pictures the tests build
// themselves.
const QColor Face(0, 128, 255);
const QColor Flower(255, 0, 200);
const QColor Handup(255, 140, 0);
const QColor RoleColour(0, 160, 0);
// Entry n belongs to the icon with flag 1 << n, so IconColours[2] is the icon for flag 4.
const QColor IconColours[] = {QColor(200, 0, 0), QColor(120, 60, 20), QColor(0, 0, 200)};

// Counts in seconds. It keeps its value from one test function to the next, so a test that depends
// on the time sets it before painting.
qint64 s_now = 1000;
qint64 testClock() { return s_now; }

// The caller owns the reference that comes from new: both callers hand the picture on and then
// release() it.
WEXAImage *solid(const QColor &colour, const QString &url)
{
    // The pixel positions depend on this width: 16 plus the gap of 2 puts neighbouring role and
    // icon pictures 18 apart.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return new WEXAImage(nullptr, image, url);
}
} // namespace

class tst_RCTQUserListViewDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void rowPixels();
    void noFlagsNoIcons();
    void backgrounds_data();
    void backgrounds();
    void tooltips_data();
    void tooltips();
    void nameAreaReachesRightEdge();
    void loadThrottle();
    void faceFromCache();

private:
    // Paints the row of user into a 300 x 32 picture.
    QImage paintRow(RCTQUserListData *user, QStyle::State state = QStyle::State_None);
    // The same option serves painting and tooltips, so a probe position means the same place in
    // both.
    QStyleOptionViewItem rowOption(QStyle::State state = QStyle::State_None) const;
    // Handup 2, flower 3, a role picture and flags matching icons 1 and 3.
    RCTQUserListData *fullUser();

    // The kit and the view are owned here. The delegate and the model belong to the view and
    // dangle from cleanup() until the next init().
    WexaTestKit *m_kit = nullptr;
    RCTQUserListView *m_view = nullptr;
    RCTQUserListViewDelegate *m_delegate = nullptr;
    RCTQUserListModel *m_model = nullptr;
};

void tst_RCTQUserListViewDelegate::init()
{
    m_kit = new WexaTestKit;
    // It has no parent, so cleanup() must delete it, and it uses the kit's bridge, so the kit has
    // to outlive it.
    m_view = new RCTQUserListView(m_kit->bridge());
    m_view->resize(300, 200);
    m_delegate = m_view->listDelegate();
    m_model = m_view->mainModel();
    const QStringList tips{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    for (int at = 0; at < 3; ++at) {
        auto *icon = new RCTQUserListIcon(1 << at, QStringLiteral("icon%1").arg(at), tips.at(at));
        WEXAImage *image = solid(IconColours[at], icon->url);
        icon->setImage(image);
        image->release();
        // The icon is appended without a release(), so its reference stays with the list. The live
        // count in cleanup() shows whether it was let go.
        m_delegate->icons.append(icon);
    }
    // The clock is set on the class, not on this delegate, so it would outlast the view if
    // cleanup() did not take it away.
    RCTQUserListViewDelegate::setClock(&testClock);
}

void tst_RCTQUserListViewDelegate::cleanup()
{
    RCTQUserListViewDelegate::setClock(nullptr);
    delete m_view;
    delete m_kit;
    // A test that forgets to release a user fails here, after its own body has passed.
    QCOMPARE(WEXAObject::liveCount("RCTQUserListData"), 0);
    QCOMPARE(WEXAObject::liveCount("RCTQUserListIcon"), 0);
    WexaTestKit::clearLogs();
}

QStyleOptionViewItem tst_RCTQUserListViewDelegate::rowOption(QStyle::State state) const
{
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    // initFrom() has filled in the widget's own rectangle and state. Both are replaced, so the
    // result depends on neither the view's size nor its focus.
    option.rect = QRect(0, 0, 300, 32);
    option.state = state;
    return option;
}

QImage tst_RCTQUserListViewDelegate::paintRow(RCTQUserListData *user, QStyle::State state)
{
    QImage image(300, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Black also differs from the expected backgrounds, so a
    // spot the painter leaves out shows up.
    image.fill(Qt::black);
    QPainter painter(&image);
    // The index is looked up by user, so callers add the user to the model before painting.
    m_delegate->paint(&painter, rowOption(state), m_model->index(user, 0));
    return image;
}

RCTQUserListData *tst_RCTQUserListViewDelegate::fullUser()
{
    // The flags 0b101 hold bits 1 and 4, which match the first and third icon; the second has flag
    // 2. The face URL is empty, so the default face is drawn.
    auto *user = new RCTQUserListData(12, QStringLiteral("Ann"), QString(), {}, QStringLiteral("teacher"),
                                      QStringLiteral("role.png"), 0, 0b101, 3, 2);
    WEXAImage *role = solid(RoleColour, QStringLiteral("role.png"));
    // Setting the picture directly means that the first paint can show it without waiting for
    // role.png to load.
    user->setRoleImage(role);
    role->release();
    m_model->addUser(user);
    // The model keeps the user alive from here on; the pointer returned is borrowed.
    user->release();
    return user;
}

void tst_RCTQUserListViewDelegate::rowPixels()
{
    const QImage row = paintRow(fullUser());
    // From the right edge (299): the hand-up mark (18 wide) centred in the
    // slot 267..298, the flower (20), the role picture (16), then icon 3 and
    // left of it icon 1, each slot moved by the picture's width plus 2.
    QCOMPARE(row.pixelColor(283, 16), Handup);
    // The mark's top left corner: (32 - 18) / 2 = 7, so it starts at 267 + 7 = 274, and x = 273
    // must still be background.
    QCOMPARE(row.pixelColor(274, 7), Handup);
    QCOMPARE(row.pixelColor(273, 16), QColor(250, 250, 250));
    // One pixel inside the flower's corner, away from the count written over its middle.
    QCOMPARE(row.pixelColor(254, 7), Flower);
    // The hand-up slot starts at 267. Less 18 + 2 the flower's slot starts at 247, and less 20 + 2
    // the role's slot starts at 225. A picture 16 wide centred in 32 then covers 233..248, with
    // 240 in its middle.
    QCOMPARE(row.pixelColor(240, 16), RoleColour);
    QCOMPARE(row.pixelColor(222, 16), IconColours[2]);
    QCOMPARE(row.pixelColor(204, 16), IconColours[0]);
    // Icon 2 shares no flag bit: nothing left of icon 1.
    QCOMPARE(row.pixelColor(186, 16), QColor(250, 250, 250));
    // The default face, 24 x 24 centred in the 40 pixels on the left.
    QCOMPARE(row.pixelColor(8, 4), Face);
    // The face's last pixel: it starts at ((40 - 24) / 2, (32 - 24) / 2) = (8, 4) and is 24 wide
    // and high.
    QCOMPARE(row.pixelColor(31, 27), Face);
    QCOMPARE(row.pixelColor(7, 16), QColor(250, 250, 250));
    // The flower count is written over the flower.
    int dark = 0;
    // The flower's own red is 255, so a pixel with red below 150 inside its square 253..272 by
    // 6..25 must come from the text.
    for (int x = 253; x < 273; ++x) {
        for (int y = 6; y < 26; ++y)
            dark += row.pixelColor(x, y).red() < 150 ? 1 : 0;
    }
    QVERIFY(dark > 0);
}

void tst_RCTQUserListViewDelegate::noFlagsNoIcons()
{
    RCTQUserListData *user = makeUser(3, QStringLiteral("Cy"));
    m_model->addUser(user);
    user->release();
    const QImage row = paintRow(user);
    // Steps of 3 cannot jump over a picture 16 wide, and starting at 150 keeps clear of the short
    // name.
    for (int x = 150; x < 300; x += 3)
        QCOMPARE(row.pixelColor(x, 16), QColor(250, 250, 250));
}

void tst_RCTQUserListViewDelegate::backgrounds_data()
{
    // The state travels as an int, which Qt can store in a test table without registering a type;
    // backgrounds() converts it back.
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("plain") << int(QStyle::State_None) << QColor(250, 250, 250);
    QTest::newRow("hover") << int(QStyle::State_MouseOver) << QColor(240, 240, 240);
    QTest::newRow("selected") << int(QStyle::State_Selected) << QColor(235, 235, 235);
    // Selection wins over hover: the colour is the same as for selected alone.
    QTest::newRow("selected and hover") << int(QStyle::State_Selected | QStyle::State_MouseOver)
                                        << QColor(235, 235, 235);
}

void tst_RCTQUserListViewDelegate::backgrounds()
{
    QFETCH(int, state);
    QFETCH(QColor, colour);
    RCTQUserListData *user = makeUser(3);
    m_model->addUser(user);
    user->release();
    // The probe is right of the face area and one pixel below the top edge, where the bare
    // background shows.
    QCOMPARE(paintRow(user, QStyle::State(state)).pixelColor(150, 1), colour);
}

void tst_RCTQUserListViewDelegate::tooltips_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QString>("text");
    // The positions are the middles of the pictures worked out in rowPixels(), so a change of
    // layout has to be followed in both places.
    QTest::newRow("hand-up") << QPoint(283, 16) << QStringLiteral("Handing up, click to up mic");
    QTest::newRow("flower") << QPoint(262, 16) << QStringLiteral("3 flowers");
    QTest::newRow("role") << QPoint(240, 16) << QStringLiteral("teacher");
    QTest::newRow("icon 3") << QPoint(222, 16) << QStringLiteral("three");
    QTest::newRow("icon 1") << QPoint(204, 16) << QStringLiteral("one");
    QTest::newRow("name") << QPoint(100, 16) << QStringLiteral("Ann(12)");
    // An empty text stands for a place without a tooltip, where helpEvent() must also return
    // false.
    QTest::newRow("face: none") << QPoint(10, 16) << QString();
}

void tst_RCTQUserListViewDelegate::tooltips()
{
    QFETCH(QPoint, pos);
    QFETCH(QString, text);
    RCTQUserListData *user = fullUser();
    QHelpEvent event(QEvent::ToolTip, pos, m_view->mapToGlobal(pos));
    const bool handled = m_delegate->helpEvent(&event, m_view, rowOption(), m_model->index(user, 0));
    QCOMPARE(handled, !text.isEmpty());
    // The tooltip is shared by the whole application, so it is hidden at the end, before the next
    // row of the table compares its own text.
    QCOMPARE(QToolTip::text(), text);
    QToolTip::hideText();
}

void tst_RCTQUserListViewDelegate::nameAreaReachesRightEdge()
{
    // The row starts away from 0, 0 so that a rectangle which ignores the row's origin fails.
    const QRect row(100, 40, 300, 32);
    QCOMPARE(m_delegate->nameRect(row).right(), row.right());
    // 139 is the last column of the face area, 100 + 40 - 1, so face and name share one column.
    QCOMPARE(m_delegate->nameRect(row).left(), 139);
    QCOMPARE(m_delegate->faceRect(row), QRect(100, 40, 40, 32));
    // The slot covers 367..398 and leaves the row's last column, 399, free. In a row starting at 0
    // this is the slot 267..298.
    QCOMPARE(m_delegate->roleRect(row), QRect(367, 40, 32, 32));
    // A long name is written up to the edge, under the pictures.
    RCTQUserListData *user = makeUser(5, QString(60, QLatin1Char('W')));
    m_model->addUser(user);
    user->release();
    const QImage image = paintRow(user);
    int ink = 0;
    for (int x = 260; x < 300; ++x) {
        for (int y = 8; y < 24; ++y)
            ink += image.pixelColor(x, y).red() < 200 ? 1 : 0;
    }
    // The background's red is 250, so a value below 200 in the last 40 columns can come only from
    // the name.
    QVERIFY(ink > 0);
}

void tst_RCTQUserListViewDelegate::loadThrottle()
{
    VoTestLog log;
    QTemporaryDir dir;
    // The file is not created, so the load is bound to fail and the retry rule can be seen.
    RCTQUserListData *user = makeUser(7, QString(), 0, 0, QUrl::fromLocalFile(dir.filePath("none.png")).toString());
    m_model->addUser(user);
    user->release();
    s_now = 1000;
    paintRow(user);
    // Painting itself starts the load and notes the time of asking on the user.
    QCOMPARE(user->faceLoadTime, qint64(1000));
    QCOMPARE(m_view->loadingCount(), 1);
    // The load fails; the next paints within 30 s ask nothing.
    QTRY_COMPARE(m_view->loadingCount(), 0);
    s_now = 1030;
    paintRow(user);
    QCOMPARE(m_view->loadingCount(), 0);
    // A held back paint leaves the time alone. If it moved the time, a row repainted often would
    // put off its retry again and again.
    QCOMPARE(user->faceLoadTime, qint64(1000));
    // At 1030 exactly 30 seconds had passed and nothing was asked; 31 are enough, so the limit
    // itself still counts as too early.
    s_now = 1031;
    paintRow(user);
    QCOMPARE(m_view->loadingCount(), 1);
    QCOMPARE(user->faceLoadTime, qint64(1031));
    QTRY_COMPARE(m_view->loadingCount(), 0);
    // A user without a face URL never loads.
    RCTQUserListData *plain = makeUser(8);
    m_model->addUser(plain);
    plain->release();
    // Far beyond the 30 seconds, so the throttle cannot be the reason that no load starts.
    s_now = 5000;
    paintRow(plain);
    QCOMPARE(m_view->loadingCount(), 0);
}

void tst_RCTQUserListViewDelegate::faceFromCache()
{
    QTemporaryDir dir;
    // The picture has the size of the drawn face, 24 x 24.
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 10));
    const QString path = dir.filePath(QStringLiteral("face.png"));
    QVERIFY(picture.save(path));
    const QString url = QUrl::fromLocalFile(path).toString();
    RCTQUserListData *user = makeUser(9, QString(), 0, 0, url);
    m_model->addUser(user);
    user->release();
    // The first paint asks for the picture and must not wait for it, so it still draws the default
    // face.
    QCOMPARE(paintRow(user).pixelColor(20, 16), Face);
    QTRY_COMPARE(m_view->loadingCount(), 0);
    QCOMPARE(paintRow(user).pixelColor(20, 16), QColor(10, 200, 10));
    // The loaded picture is kept on the user, where later paints find it.
    QVERIFY(user->image);
}

QTEST_MAIN(tst_RCTQUserListViewDelegate)
#include "tst_rctquserlistviewdelegate.moc"
