// The courseware list model: rows and md5 index, script ordering, drag data
// and drop acceptance, load reports and annotation routing, all under Qt's
// model tester.
#include "cwarelistfixture.h"
#include "votestlog.h"

#include "lists/rctqcwarelistdata.h"
#include "lists/rctqcwarelistmodel.h"

#include <QtCore/QMimeData>
#include <QtCore/QtEndian>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

// Exercises the list model through its own calls and through Qt's model interface, with no view
// attached. init() gives each test a new model with Qt's model tester on it, so an inconsistent
// index or row signal fails the running test; cleanup() deletes both and then demands that no list
// entry is left alive. Entries are reference counted: a test makes one, hands it to the model and
// releases its own reference, after which the pointer is good only while the model still holds the
// entry. Tests that need load reports or a second list build another model on the stack, which the
// tester does not watch.
class tst_RCTQCWareListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void insertPosition_data();
    void insertPosition();
    void emptyInsertSignalsNothing();
    void duplicateMd5();
    void rolesAndFlags();
    void scriptOrder();
    void update();
    void dragData();
    void hostileDragData_data();
    void hostileDragData();
    void canDrop_data();
    void canDrop();
    void loadReportRepaintsFirstRowOnly();
    void annotationsFollowPage();
    void entriesFreedWithModel();

private:
    QStringList rowMd5s() const;
    void addRows(const QStringList &md5s);

    WexaTestKit *m_kit = nullptr;
    RCTQCWareListModel *m_model = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
    QTemporaryDir m_dir;
};

void tst_RCTQCWareListModel::initTestCase()
{
    m_kit = new WexaTestKit;
    QVERIFY(m_dir.isValid());
}

void tst_RCTQCWareListModel::init()
{
    m_model = new RCTQCWareListModel(nullptr, nullptr);
    // In QtTest mode a broken model contract becomes a failure of the running test; other modes
    // would only log it or abort the program.
    m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_RCTQCWareListModel::cleanup()
{
    // The tester goes before the model it observes. An entry still counted after both are gone
    // means that the model or the test kept a reference it should have released.
    delete m_tester;
    delete m_model;
    QCOMPARE(WEXAObject::liveCount("RCTQCWareListData"), 0);
    WexaTestKit::clearLogs();
}

QStringList tst_RCTQCWareListModel::rowMd5s() const
{
    // Reads the md5s through data() and Qt::UserRole, as a view would, so the order checked is the
    // one published to Qt and not just an internal list.
    QStringList md5s;
    for (int row = 0; row < m_model->rowCount(); ++row)
        md5s << m_model->index(row, 0).data(Qt::UserRole).toString();
    return md5s;
}

void tst_RCTQCWareListModel::addRows(const QStringList &md5s)
{
    for (const QString &md5 : md5s) {
        // The model takes references of its own, so the local one is given up at once. An empty
        // md5 makes a blank row, which dragData() relies on.
        RCTQCWareListData *entry = makeEntry(md5);
        m_model->addCourseWare(entry);
        entry->release();
    }
}

void tst_RCTQCWareListModel::insertPosition_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("rows");
    // The list holds a, b and c beforehand, so valid positions run from 0 to 3. Anything outside
    // is clamped to the nearer end: -5 inserts at 0 and 100 inserts at 3.
    QTest::newRow("negative") << -5 << QStringList{"n", "a", "b", "c"};
    QTest::newRow("beyond") << 100 << QStringList{"a", "b", "c", "n"};
    QTest::newRow("inside") << 1 << QStringList{"a", "n", "b", "c"};
}

void tst_RCTQCWareListModel::insertPosition()
{
    QFETCH(int, row);
    QFETCH(QStringList, rows);
    addRows({"a", "b", "c"});
    RCTQCWareListData *entry = makeEntry(QStringLiteral("n"));
    m_model->insertCourseWares(row, {entry});
    entry->release();
    QCOMPARE(rowMd5s(), rows);
    // A row's entry points back to its model; duplicateMd5() checks that removal clears this
    // pointer again.
    QCOMPARE(entry->model, m_model);
}

void tst_RCTQCWareListModel::emptyInsertSignalsNothing()
{
    // beginInsertRows() requires a last row not before the first. With no entries the last would
    // be first - 1, so an empty insert has to return before it signals anything.
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsAboutToBeInserted);
    m_model->insertCourseWares(0, {});
    m_model->addCourseWares({});
    QCOMPARE(inserted.count(), 0);
}

void tst_RCTQCWareListModel::duplicateMd5()
{
    VoTestLog log;
    RCTQCWareListData *first = makeEntry(QStringLiteral("m"));
    RCTQCWareListData *second = makeEntry(QStringLiteral("m"));
    // Both entries become rows, but the md5 index has one place per md5 and keeps the first. The
    // duplicate is logged and holds only its row's reference, hence the counts 3 and 2 below.
    m_model->addCourseWares({first, second});
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"), QStringLiteral("course ware already exists: m")), 1);
    QCOMPARE(m_model->findCourseWare(QStringLiteral("m")), first);
    QCOMPARE(first->refCount(), 3);  // ours, row, index
    QCOMPARE(second->refCount(), 2); // ours, row

    // Removal takes the indexed entry and its row. The second entry is not moved up into the
    // index: it stays visible as a row while a lookup of m finds nothing.
    m_model->removeCourseWare(QStringLiteral("m"));
    QCOMPARE(m_model->courseWares(), QList<RCTQCWareListData *>{second});
    QVERIFY(!m_model->findCourseWare(QStringLiteral("m")));
    QVERIFY(!first->model);
    QCOMPARE(first->refCount(), 1);
    // The index no longer knows m, so this removal must find the remaining row by comparing md5s.
    m_model->removeCourseWare(QStringLiteral("m"));
    QCOMPARE(m_model->rowCount(), 0);
    m_model->removeCourseWare(QStringLiteral("m")); // no row: nothing
    first->release();
    second->release();
}

void tst_RCTQCWareListModel::rolesAndFlags()
{
    RCTQCWareListData *entry = new RCTQCWareListData(nullptr, QStringLiteral("pdf"), QStringLiteral("m"),
                                                     QStringLiteral("Title"), QString(), QString(), 0, 0, 0,
                                                     0, 0);
    RCTQCWareListData *blank = makeEntry(QString());
    m_model->addCourseWares({entry, blank});
    entry->release();
    blank->release();
    const QModelIndex index = m_model->index(0, 0);
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::UserRole) + 2})
        QCOMPARE(index.data(role).toString(), QStringLiteral("Title"));
    QCOMPARE(index.data(Qt::UserRole).toString(), QStringLiteral("m"));
    QCOMPARE(index.data(Qt::UserRole + 1).toString(), QStringLiteral("pdf"));
    QVERIFY(!index.data(Qt::DecorationRole).isValid());
    QCOMPARE(m_model->flags(index), Qt::ItemIsEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsSelectable
                                        | Qt::ItemIsDragEnabled);
    // A row with an empty md5 can be selected and dropped on but not dragged, in step with
    // mimeData(), which leaves such rows out.
    QCOMPARE(m_model->flags(m_model->index(1, 0)),
             Qt::ItemIsEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsSelectable);
    // The invalid index stands for the area outside the rows. Qt asks for its flags when a drag is
    // over empty space, so without the drop flag nothing could be dropped below the last row.
    QCOMPARE(m_model->flags(QModelIndex()), Qt::ItemIsDropEnabled);
    QCOMPARE(m_model->supportedDragActions(), Qt::CopyAction);
    QCOMPARE(m_model->supportedDropActions(), Qt::CopyAction);
    // Qt's default drop check compares a drag with mimeTypes(). As this list is empty, acceptance
    // rests on the model's own canDropMimeData().
    QVERIFY(m_model->mimeTypes().isEmpty());
}

void tst_RCTQCWareListModel::scriptOrder()
{
    addRows({"a", "b", "c"});
    // The given list decides the rows: x is unknown and skipped, while c is not named and loses
    // its row. c stays in the md5 index, so a later order can show it again.
    m_model->sortCourseWares({"b", "x", "a"});
    QCOMPARE(rowMd5s(), (QStringList{"b", "a"}));
    QVERIFY(m_model->findCourseWare(QStringLiteral("c")));
    // Removal goes by rows, so c stays indexed here; otherwise the next order, which names c,
    // would come out as a and b only.
    m_model->removeCourseWare(QStringLiteral("c")); // not a row: nothing
    m_model->sortCourseWares({"a", "b", "c"});
    QCOMPARE(rowMd5s(), (QStringList{"a", "b", "c"}));

    // Qt's sort keeps the order.
    m_model->sort(0, Qt::DescendingOrder);
    QCOMPARE(rowMd5s(), (QStringList{"a", "b", "c"}));
}

void tst_RCTQCWareListModel::update()
{
    VoTestLog log;
    addRows({"a"});
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    m_model->updateCourseWare(QStringLiteral("zz"), QString(), QString(), QString(), QString(), 0, 0, 0, 0, 0);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"), QStringLiteral("invalid fileid: zz")), 1);
    QCOMPARE(changed.count(), 0);
    // The numbers 4, 3, 2, 1 and 50 all differ, so two fields that took each other's value would
    // fail below. The md5 is the key and stays as it was, and the whole update makes a single
    // dataChanged.
    m_model->updateCourseWare(QStringLiteral("a"), QStringLiteral("ppt"), QStringLiteral("New"),
                              QStringLiteral("/s"), QStringLiteral("/d"), 4, 3, 2, 1, 50);
    QCOMPARE(changed.count(), 1);
    const RCTQCWareListData *entry = m_model->findCourseWare(QStringLiteral("a"));
    QCOMPARE(entry->md5, QStringLiteral("a"));
    QCOMPARE(entry->type, QStringLiteral("ppt"));
    QCOMPARE(entry->title, QStringLiteral("New"));
    QCOMPARE(entry->docPath, QStringLiteral("/d"));
    QCOMPARE(entry->page, 4);
    QCOMPARE(entry->step, 3);
    QCOMPARE(entry->state, 2);
    QCOMPARE(entry->flags, 1);
    QCOMPARE(entry->progress, 50);
}

void tst_RCTQCWareListModel::dragData()
{
    RCTQCWareListData *m1 = makeEntry(QStringLiteral("m1"));
    m1->srcPath = QStringLiteral("/tmp/one.pdf");
    addRows({QString()});
    m_model->addCourseWare(m1);
    m1->release();
    addRows({"m2"});
    // The rows are a blank one, m1 with a source file and m2 without. The blank row drops out of
    // the md5 list, leaving 2, and only m1 contributes a URL.
    QScopedPointer<QMimeData> data(m_model->mimeData(
        {m_model->index(0, 0), m_model->index(1, 0), m_model->index(2, 0)}));
    QVERIFY(data);
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/one.pdf"))});

    QDataStream stream(data->data(QStringLiteral("application/x-qcoursewarelist")));
    qint64 token = 0;
    qint32 count = 0;
    QString first, second;
    // Read field by field to pin the layout: a 64-bit token, a 32-bit count, then one text per
    // md5. atEnd() shows that nothing follows.
    stream >> token >> count >> first >> second;
    QCOMPARE(stream.status(), QDataStream::Ok);
    QVERIFY(stream.atEnd());
    QCOMPARE(count, 2);
    QCOMPARE(first, QStringLiteral("m1"));
    QCOMPARE(second, QStringLiteral("m2"));
    // An opaque token, never the model's address.
    QCOMPARE(token, m_model->dragToken());
    QVERIFY(token != qint64(reinterpret_cast<quintptr>(m_model)));

    // Only blank rows: no drag.
    QVERIFY(!m_model->mimeData({m_model->index(0, 0)}));
}

// Drag data as another process may hand it over: the model's token, then a
// count and texts as QDataStream writes a QStringList, each cut or lying.
void tst_RCTQCWareListModel::hostileDragData_data()
{
    QTest::addColumn<QByteArray>("tail"); // after the token
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("md5s");
    // Big-endian is QDataStream's default byte order.
    const auto be32 = [](quint32 v) {
        QByteArray bytes(4, '\0');
        qToBigEndian(v, bytes.data());
        return bytes;
    };
    // A text is its size in bytes, two per UTF-16 unit, followed by the units with the high byte
    // first. "m1" becomes 00 00 00 04 00 6d 00 31.
    const auto text = [&be32](const QString &s) {
        QByteArray bytes = be32(quint32(s.size() * 2));
        for (const QChar c : s)
            bytes += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xff));
        return bytes;
    };
    QTest::newRow("whole") << be32(2) + text("m1") + text("m2") << true << QStringList{"m1", "m2"};
    // A count of zero is a valid, empty list, not a failed read.
    QTest::newRow("none") << be32(0) << true << QStringList();
    // QDataStream would reserve room for the count before it reads a text.
    QTest::newRow("2147483647 declared, none there") << be32(0x7fffffff) << false << QStringList();
    // Taken as a signed 32-bit number this count is -1, which would slip past a check against an
    // upper limit alone.
    QTest::newRow("4294967295 declared") << be32(0xffffffff) + text("m1") << false << QStringList();
    // Each text takes 4 bytes of size and 4 of content, so the 16 bytes end where the third should
    // begin. A partly readable list counts as unread.
    QTest::newRow("3 declared, 2 there") << be32(3) + text("m1") + text("m2") << false << QStringList();
    // The size 0x7ffffffe is even, so a test for odd sizes lets it pass; it has to be refused
    // because only 2 bytes follow.
    QTest::newRow("a text longer than the bytes") << be32(1) + be32(0x7ffffffe) + "m1" << false << QStringList();
    // All 3 bytes are there, but they do not make whole UTF-16 units.
    QTest::newRow("odd text size") << be32(1) + be32(3) + "abc" << false << QStringList();
    QTest::newRow("no count") << QByteArray() << false << QStringList();
}

void tst_RCTQCWareListModel::hostileDragData()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, read);
    QFETCH(QStringList, md5s);
    QByteArray bytes(8, '\0');
    qToBigEndian(m_model->dragToken(), bytes.data());
    bytes += tail;
    qint64 token = 0;
    // The old content shows that a successful read replaces the list instead of appending to it,
    // also for a count of zero.
    QStringList list{"stale"};
    QCOMPARE(RCTQCWareListModel::readDragData(bytes, &token, &list), read);
    // The token is delivered even when the list behind it is refused.
    QCOMPARE(token, m_model->dragToken());
    if (read)
        QCOMPARE(list, md5s);
    // A drop asks for the token alone: the model's own rows, in form.
    QMimeData data;
    data.setData(RCTQCWareListModel::mimeType(), bytes);
    QVERIFY(m_model->canDropMimeData(&data, Qt::CopyAction, 0, 0, QModelIndex()));
}

void tst_RCTQCWareListModel::canDrop_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("own rows") << "own" << QStringList() << true;
    QTest::newRow("another list's rows") << "other" << QStringList() << false;
    // The other list's token gives no right to drop here, but its drag also carries the row's
    // source file as a URL, so it is judged like a drag of files.
    QTest::newRow("another list's files, passing") << "other+urls" << QStringList{"*.pdf"} << true;
    QTest::newRow("files passing") << "urls" << QStringList{"*.pdf"} << true;
    QTest::newRow("files rejected") << "urls" << QStringList{"*.ppt"} << false;
    // Even a filter that matches any name does not help, since plain text brings no file to match.
    QTest::newRow("text") << "text" << QStringList{"*"} << false;
}

void tst_RCTQCWareListModel::canDrop()
{
    QFETCH(QString, source);
    QFETCH(QStringList, filter);
    QFETCH(bool, accepted);
    const QString file = m_dir.filePath(QStringLiteral("x.pdf"));
    MlDocFixtures::writePdf(file, MlDocFixtures::samePages(1, QSizeF(100, 100)));
    m_model->setCWareDropFilter(filter);
    RCTQCWareListModel other(nullptr, nullptr);
    RCTQCWareListData *entry = makeEntry(QStringLiteral("m"));
    // This also holds for plain "urls", where the entry takes no part in the drag; the file is
    // then set on the empty mime data further down.
    entry->srcPath = source.endsWith(QLatin1String("urls")) ? file : QString();
    (source == QLatin1String("own") ? m_model : &other)->addCourseWare(entry);
    entry->release();

    QScopedPointer<QMimeData> data;
    if (source == QLatin1String("own"))
        data.reset(m_model->mimeData({m_model->index(0, 0)}));
    else if (source.startsWith(QLatin1String("other")))
        data.reset(other.mimeData({other.index(0, 0)}));
    else
        data.reset(new QMimeData);
    if (source == QLatin1String("urls"))
        data->setUrls({QUrl::fromLocalFile(file)});
    if (source == QLatin1String("text"))
        data->setText(QStringLiteral("hello"));
    QCOMPARE(m_model->canDropMimeData(data.data(), Qt::CopyAction, 0, 0, QModelIndex()), accepted);
}

void tst_RCTQCWareListModel::loadReportRepaintsFirstRowOnly()
{
    VoTestLog log;
    CWareManagerFixture cw;
    RCTQCWareListModel model(cw.manager, nullptr);
    for (const char *md5 : {"a", "b", "c"}) {
        // a has a document of its own, while b and c share one, so the report for /same has two
        // candidate rows.
        RCTQCWareListData *entry = makeEntry(QString::fromLatin1(md5), md5[0] == 'a' ? "/other" : "/same");
        model.addCourseWare(entry);
        entry->release();
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The signal is emitted by hand and no row has asked for a load, so the report goes to the
    // first row with that path: b, at row 1. The emitting thread is also the model's, so the count
    // can be checked at once.
    emit cw.manager->loadFinish(QStringLiteral("/same"), QString());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);

    // A second argument that is not empty is an error text: it is logged with the path and no row
    // is repainted.
    emit cw.manager->loadFinish(QStringLiteral("/same"), QStringLiteral("broken"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(VoTestLog::count(2, QStringLiteral("cwarelist"),
                              QStringLiteral("course ware load error: /same: broken")), 1);
}

void tst_RCTQCWareListModel::annotationsFollowPage()
{
    // The last argument puts the entry on page 2. Annotations for page 3, whether a full set or a
    // message, must leave it alone.
    RCTQCWareListData *entry = makeEntry(QStringLiteral("a"), QString(), 0, QString(), 0, 0, 0, 2);
    m_model->addCourseWare(entry);
    entry->release();
    m_model->setAnnotations(QStringLiteral("a"), 3, QVariantList{rectRecord(1, 1)});
    QCOMPARE(entry->annotationCount(), 0);
    m_model->setAnnotations(QStringLiteral("a"), 2, QVariantList{rectRecord(1, 1)});
    QCOMPARE(entry->annotationCount(), 1);
    m_model->updateAnnotations(QStringLiteral("a"), 3, annotMessage(3, {rectRecord(1, 2)}));
    QCOMPARE(entry->annotationCount(), 1);
    // Message 3 adds its records to those already there, so the count goes from 1 to 2.
    m_model->updateAnnotations(QStringLiteral("a"), 2, annotMessage(3, {rectRecord(1, 2)}));
    QCOMPARE(entry->annotationCount(), 2);
    m_model->setAnnotations(QStringLiteral("zz"), 2, QVariantList{rectRecord(1, 1)}); // unknown: nothing
}

void tst_RCTQCWareListModel::entriesFreedWithModel()
{
    // The second a is a row without a place in the index. Clearing has to release references held
    // by rows as well as those held by the index.
    addRows({"a", "b", "a"});
    m_model->clearCourseWares(false);
    QCOMPARE(WEXAObject::liveCount("RCTQCWareListData"), 0);
    addRows({"a", "b"});
    // Naming b twice puts one entry into two rows, while a loses its row and stays only in the
    // index. Deleting the model must balance both situations.
    m_model->sortCourseWares({"b", "b"});
    QCOMPARE(rowMd5s(), (QStringList{"b", "b"}));
    // cleanup() deletes the model and checks that nothing is left
}

QTEST_MAIN(tst_RCTQCWareListModel)
#include "tst_rctqcwarelistmodel.moc"
