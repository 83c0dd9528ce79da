// User records and the user model: roles, the raised-hands-first order with
// the current row following its user, duplicate uids, partial pictures on
// update, and the model checked by QAbstractItemModelTester throughout.
#include "userlistfixture.h"
#include "votestlog.h"

#include "lists/rctquserlistdata.h"
#include "lists/rctquserlistmodel.h"

#include <wexaimage.h>

#include <QtCore/QItemSelectionModel>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

// Puts a fresh model through adding, sorting, updating, removing and lookup, and checks rows,
// signals, log lines and reference counts. A record starts with one reference owned by the test,
// and the model takes its own on adding, so the tests release theirs and leave the model to keep
// the record alive. init() and cleanup() run around each test and each data row. cleanup() deletes
// the model and then expects no live record, so a reference leaked by either side fails the test.
class tst_RCTQUserListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void roles_data();
    void roles();
    void addUsersEmptySendsNothing();
    void sortOrder_data();
    void sortOrder();
    void sortKeepsCurrentRow();
    void duplicateUid();
    void updateUser();
    void updateDropsChangedPictures();
    void removeAndClear();
    void indexLookups();

private:
    // These four are made in init() and deleted in cleanup(). The kit is made first and deleted
    // last, because the others run on top of it.
    RCTQUserListModel *m_model = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
    VoTestLog *m_log = nullptr;
    WexaTestKit *m_kit = nullptr;
};

void tst_RCTQUserListModel::init()
{
    // The kit's runtime keeps the log that the model writes to.
    m_kit = new WexaTestKit;
    m_log = new VoTestLog;
    m_model = new RCTQUserListModel;
    // The tester listens to the model's signals from the empty state on. In QtTest mode a broken
    // model rule is reported as a failure of the test that is running.
    m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_RCTQUserListModel::cleanup()
{
    // The tester goes before the model it watches. The live counts can be checked only after the
    // model is gone, since its rows hold references.
    delete m_tester;
    delete m_model;
    m_tester = nullptr;
    m_model = nullptr;
    QCOMPARE(WEXAObject::liveCount("RCTQUserListData"), 0);
    QCOMPARE(WEXAObject::liveCount("RCTQUserListModel"), 0);
    delete m_log;
    VoTestLog::clear();
    delete m_kit;
}

// The expected values belong to user 12 "Ann", so the tooltip is name and uid joined, "Ann(12)".
// An empty QVariant stands for a role the model does not answer.
void tst_RCTQUserListModel::roles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("display") << int(Qt::DisplayRole) << QVariant(QStringLiteral("Ann"));
    QTest::newRow("edit") << int(Qt::EditRole) << QVariant(QStringLiteral("Ann"));
    QTest::newRow("tooltip") << int(Qt::ToolTipRole) << QVariant(QStringLiteral("Ann(12)"));
    QTest::newRow("user: uid") << int(Qt::UserRole) << QVariant(12);
    QTest::newRow("user + 1: name") << int(Qt::UserRole + 1) << QVariant(QStringLiteral("Ann"));
    QTest::newRow("decoration") << int(Qt::DecorationRole) << QVariant();
    QTest::newRow("user + 2") << int(Qt::UserRole + 2) << QVariant();
}

void tst_RCTQUserListModel::roles()
{
    QFETCH(int, role);
    QFETCH(QVariant, value);
    RCTQUserListData *ann = makeUser(12, QStringLiteral("Ann"));
    m_model->addUser(ann);
    ann->release();
    // The three-argument index() takes a row. With two arguments the first is a uid or a record,
    // so the explicit parent is what selects the row lookup.
    const QModelIndex index = m_model->index(0, 0, QModelIndex());
    QCOMPARE(m_model->data(index, role), value);
    // An invalid index has to give an empty value for each role, including those that have one for
    // Ann.
    QCOMPARE(m_model->data(QModelIndex(), role), QVariant());
}

// Adding an empty list must not start an insertion, because Qt has no valid row range for zero
// rows. Three users in one call make one insertion, not three.
void tst_RCTQUserListModel::addUsersEmptySendsNothing()
{
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsAboutToBeInserted);
    m_model->addUsers({});
    QCOMPARE(inserted.count(), 0);
    QList<RCTQUserListData *> users{makeUser(1), makeUser(2), makeUser(3)};
    m_model->addUsers(users);
    releaseUsers(users);
    QCOMPARE(inserted.count(), 1);
    // The signal carries parent, first row and last row. Three users added to an empty model give
    // 0 and 2, both ends included.
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
    QCOMPARE(m_model->rowCount(), 3);
}

// A hand-up other than 0 comes before 0. Hands go in ascending number, and users without one go by
// ascending level, then by uid.
void tst_RCTQUserListModel::sortOrder_data()
{
    // Each user: uid, handup, level; expected uids after the sort.
    QTest::addColumn<QList<QList<int>>>("users");
    QTest::addColumn<QList<int>>("order");
    // Negative numbers are raised hands too: -5 is below 1, so user 3 leads, and user 2 with 0
    // comes last.
    QTest::newRow("hand-up 1, 0, -5") << QList<QList<int>>{{1, 1, 0}, {2, 0, 0}, {3, -5, 0}}
                                      << QList<int>{3, 1, 2};
    QTest::newRow("no hands: by uid") << QList<QList<int>>{{9, 0, 0}, {4, 0, 0}} << QList<int>{4, 9};
    QTest::newRow("level before uid") << QList<QList<int>>{{1, 0, 2}, {7, 0, 1}} << QList<int>{7, 1};
    // Hand-up 2 comes before 3 although its level, 9, is above 5. Then the two without a hand
    // follow with level -1 before 0, which gives 3, 2, 4, 1.
    QTest::newRow("hands in order, then level")
        << QList<QList<int>>{{1, 0, 0}, {2, 3, 5}, {3, 2, 9}, {4, 0, -1}} << QList<int>{3, 2, 4, 1};
    // If the sort treated "no hand" as the largest int, these two would tie and uid 1 would win.
    // Expecting 2 first rules that out.
    QTest::newRow("largest hand-up still before none")
        << QList<QList<int>>{{1, 0, 0}, {2, 2147483647, 0}} << QList<int>{2, 1};
}

void tst_RCTQUserListModel::sortOrder()
{
    QFETCH(QList<QList<int>>, users);
    QFETCH(QList<int>, order);
    for (const QList<int> &user : users) {
        RCTQUserListData *record = makeUser(user.at(0), QString(), user.at(1), user.at(2));
        m_model->addUser(record);
        record->release();
    }
    // Adding leaves the rows in the order of arrival, so the order compared below comes from this
    // call alone.
    m_model->sort(0);
    QCOMPARE(uidsOf(m_model), order);
}

// User 1 starts in row 0 and is pushed to row 1 by user 3's hand. The current index and the
// selection must move along, which needs the model to remap its persistent indexes during the
// layout change. Without that, row 0 would stay current and now show user 3.
void tst_RCTQUserListModel::sortKeepsCurrentRow()
{
    QItemSelectionModel selection(m_model);
    QList<RCTQUserListData *> users{makeUser(1), makeUser(2), makeUser(3, QString(), 1)};
    m_model->addUsers(users);
    releaseUsers(users);
    selection.setCurrentIndex(m_model->index(0, 0, QModelIndex()), QItemSelectionModel::SelectCurrent);
    QSignalSpy about(m_model, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy changed(m_model, &QAbstractItemModel::layoutChanged);
    m_model->sort(0);
    // The extra parentheses keep the commas in the braced list from being read as further macro
    // arguments.
    QCOMPARE(uidsOf(m_model), (QList<int>{3, 1, 2}));
    QCOMPARE(about.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(RCTQUserListModel::user(selection.currentIndex())->uid, 1);
    QCOMPARE(selection.currentIndex().row(), 1);
    QVERIFY(selection.isSelected(m_model->index(1, 0, QModelIndex())));
}

void tst_RCTQUserListModel::duplicateUid()
{
    RCTQUserListData *first = makeUser(5, QStringLiteral("first"));
    RCTQUserListData *second = makeUser(5, QStringLiteral("second"));
    // Both rows are kept, but a uid has only one map entry, and the later record takes it over.
    m_model->addUsers({first, second});
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistmodel"), QStringLiteral("user already exists: 5")), 1);
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->findUser(5), second);
    m_model->removeUser(5);
    // The first row goes with the map entry; the later one stays, unfound.
    QCOMPARE(m_model->users(), (QList<RCTQUserListData *>{second}));
    QCOMPARE(m_model->findUser(5), nullptr);
    // The test kept its own references so that both pointers stay usable after the removal.
    first->release();
    second->release();
}

void tst_RCTQUserListModel::updateUser()
{
    RCTQUserListData *user = makeUser(3);
    m_model->addUser(user);
    // The pointer stays valid below because the model still holds the record; updateUser() changes
    // that same record in place.
    user->release();
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    m_model->updateUser(3, QStringLiteral("Bob"), QString(), {QStringLiteral("t")}, QStringLiteral("teacher"),
                        QString(), 2, 4, 5, 6);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(user->name, QStringLiteral("Bob"));
    QCOMPARE(user->roleName, QStringLiteral("teacher"));
    QCOMPARE(user->roles, QStringList{QStringLiteral("t")});
    // The four numbers are checked through their total, 17.
    QCOMPARE(user->level + user->flags + user->flower + user->handup, 2 + 4 + 5 + 6);
    QCOMPARE(user->uid, 3);
    // An unknown uid adds no row and sends no dataChanged; it only leaves a line in the log.
    m_model->updateUser(77, QString(), QString(), {}, QString(), QString(), 0, 0, 0, 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("ulistmodel"), QStringLiteral("invalid update user: 77")), 1);
}

// Works on a record directly, without the model. A picture belongs to its URL, so an update drops
// it exactly when that URL changes, and the record's reference goes with it.
void tst_RCTQUserListModel::updateDropsChangedPictures()
{
    RCTQUserListData *user = new RCTQUserListData(1, QStringLiteral("a"), QStringLiteral("face.png"), {},
                                                  QStringLiteral("r"), QStringLiteral("role.png"), 0, 0, 0, 0);
    auto *face = new WEXAImage(nullptr, QImage(4, 4, QImage::Format_ARGB32), QStringLiteral("face.png"));
    auto *role = new WEXAImage(nullptr, QImage(4, 4, QImage::Format_ARGB32), QStringLiteral("role.png"));
    user->setImage(face);
    user->setRoleImage(role);
    // One reference is the test's and one the record's. The count therefore shows below whether
    // the record let go.
    QCOMPARE(face->refCount(), 2);
    // Same URLs: the pictures stay.
    user->update(QStringLiteral("b"), QStringLiteral("face.png"), {}, QString(), QStringLiteral("role.png"), 0, 0,
                 0, 0);
    QCOMPARE(user->image, face);
    QCOMPARE(user->roleImage, role);
    // A new face URL drops the face only.
    user->update(QStringLiteral("b"), QStringLiteral("other.png"), {}, QString(), QStringLiteral("role.png"), 0,
                 0, 0, 0);
    QCOMPARE(user->image, nullptr);
    QCOMPARE(face->refCount(), 1);
    QCOMPARE(user->roleImage, role);
    // An empty role URL counts as a change as well, so the role picture is dropped.
    user->update(QStringLiteral("b"), QStringLiteral("other.png"), {}, QString(), QString(), 0, 0, 0, 0);
    QCOMPARE(user->roleImage, nullptr);
    // Setting the held picture again keeps it.
    user->setImage(face);
    user->setImage(face);
    // Still 2: setting the same picture again must not add a third reference.
    QCOMPARE(face->refCount(), 2);
    // Freeing the record gives back the picture it still holds, so the count falls from 2 to 1.
    user->release();
    QCOMPARE(face->refCount(), 1);
    face->release();
    role->release();
    QCOMPARE(WEXAObject::liveCount("WEXAImage"), 0);
}

void tst_RCTQUserListModel::removeAndClear()
{
    QList<RCTQUserListData *> users{makeUser(1), makeUser(2), makeUser(3)};
    m_model->addUsers(users);
    QCOMPARE(users.at(1)->refCount(), 2);
    m_model->removeUser(2);
    // Removing a uid that is not in the list does nothing.
    m_model->removeUser(42);
    QCOMPARE(uidsOf(m_model), (QList<int>{1, 3}));
    // Back to the test's own reference, so the model gave up its own on removal.
    QCOMPARE(users.at(1)->refCount(), 1);
    QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);
    m_model->clearUsers(false);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m_model->rowCount(), 0);
    // Clearing has to empty the uid map along with the rows, or this would return a user no longer
    // listed.
    QCOMPARE(m_model->findUser(1), nullptr);
    releaseUsers(users);
}

void tst_RCTQUserListModel::indexLookups()
{
    QList<RCTQUserListData *> users{makeUser(10), makeUser(20)};
    m_model->addUsers(users);
    RCTQUserListData *outside = makeUser(30);
    QCOMPARE(m_model->index(users.at(1), 0).row(), 1);
    // Here 20 is a uid, not a row; the model has only two rows.
    QCOMPARE(m_model->index(20, 0).row(), 1);
    QCOMPARE(RCTQUserListModel::user(m_model->index(10, 0)), users.at(0));
    // A record or uid the model does not hold gives an invalid index, and user() turns an invalid
    // index into null.
    QVERIFY(!m_model->index(outside, 0).isValid());
    QVERIFY(!m_model->index(30, 0).isValid());
    QCOMPARE(RCTQUserListModel::user(QModelIndex()), nullptr);
    // The empty area outside the rows accepts drops. The rows themselves can be selected but not
    // dropped on, dragged or edited.
    QCOMPARE(m_model->flags(QModelIndex()), Qt::ItemIsDropEnabled);
    QCOMPARE(m_model->flags(m_model->index(10, 0)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    releaseUsers(users);
    outside->release();
}

// The moc output is included below because the Q_OBJECT class is declared in this .cpp, not in a
// header.
QTEST_MAIN(tst_RCTQUserListModel)
#include "tst_rctquserlistmodel.moc"
