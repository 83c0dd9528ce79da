// The crop view on the crop widget: each crop is published into the image
// cache under a new URL that replaces the last, the crop's size cap, saving,
// the change timer while dragging, and pixels of the selection.
#include "content/image/rctqimageedit.h"
#include "content/image/rctqimageeditmanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <wexautils.h>

#include <QtTest/QtTest>

class tst_RCTQImageEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void publishesEachCrop();
    void maxRectSizeCapsCrop();
    void saveBeforeImage();
    void destroyRemovesCrop();
    void dragPublishesAtRelease();
    void keysMoveSelection();
    void failedLoadKeepsCrop();
    void selectionInPixels();

private:
    RCTQImageEdit *create(const QVariantMap &props) { return m_views.create<RCTQImageEdit>(*m_kit, 2, props); }
    bool update(const QVariantMap &props) { return m_views.update(*m_kit, 2, props); }
    QString url(const QString &name) const { return QUrl::fromLocalFile(m_dir.filePath(name)).toString(); }
    RCTQImageEdit *loaded(const QString &name, const QVariantMap &more = QVariantMap());
    WEXAImage *cached(const QString &key) const { return m_kit->bridge()->imageLoader()->queryImageForUrl(key); }

    QTemporaryDir m_dir;
    ViewFixture m_views{QStringLiteral("RCTQImageEdit")};
    QScopedPointer<WexaTestKit> m_kit;
};

void tst_RCTQImageEdit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Left half red, right half blue: a crop shows which part it took.
    QImage image(600, 300, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 300; ++y)
        for (int x = 300; x < 600; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    QVERIFY(image.save(m_dir.filePath("halves.png")));
    QImage square(300, 300, QImage::Format_ARGB32);
    square.fill(Qt::green);
    QVERIFY(square.save(m_dir.filePath("square.png")));
    m_views.host()->resize(800, 800);
    m_views.showHost();
}

void tst_RCTQImageEdit::init()
{
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
}

void tst_RCTQImageEdit::cleanup() { m_kit.reset(); }

RCTQImageEdit *tst_RCTQImageEdit::loaded(const QString &name, const QVariantMap &more)
{
    QVariantMap props = more;
    props.insert("style", QVariantMap{{"left", 0}, {"top", 0}, {"width", 400}, {"height", 300}});
    props.insert("onImageChanged", true);
    RCTQImageEdit *view = create(props);
    if (!view)
        return nullptr;
    QSignalSpy changed(view, &RCTQImageEdit::imageChanged);
    update({{"image", url(name)}});
    return changed.wait(30000) ? view : nullptr;
}

void tst_RCTQImageEdit::publishesEachCrop()
{
    RCTQImageEdit *view = loaded("halves.png");
    QVERIFY(view);
    const QString first = view->cacheKey();
    QVERIFY(!first.isEmpty());
    // The shown image is 400 x 200 (scale 2/3), the selection its centred
    // 200-pixel square: 300 x 300 of the source around its middle.
    QCOMPARE(view->displayScale(), 2.0 / 3.0);
    QCOMPARE(view->selection(), QRect(100, 50, 200, 200));
    WEXAImage *crop = cached(first);
    QVERIFY(crop);
    QCOMPARE(crop->image().size(), QSize(300, 300));
    QCOMPARE(QColor(crop->image().pixel(10, 150)), QColor(Qt::red));
    QCOMPARE(QColor(crop->image().pixel(290, 150)), QColor(Qt::blue));
    crop->release();
    m_kit->drain();
    const QList<WexaRecord> events = m_kit->records(WEXABridge::ViewEvent, "onImageChanged");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().body.toMap().value("url").toString(), first);

    // A new image: a new URL, and the old one no longer resolves.
    QSignalSpy changed(view, &RCTQImageEdit::imageChanged);
    QVERIFY(update({{"image", url("square.png")}}));
    QVERIFY(changed.wait());
    const QString second = view->cacheKey();
    QVERIFY(second != first);
    QVERIFY(!cached(first));
    crop = cached(second);
    QVERIFY(crop);
    QCOMPARE(QColor(crop->image().pixel(5, 5)), QColor(Qt::green));
    crop->release();
}

void tst_RCTQImageEdit::maxRectSizeCapsCrop()
{
    RCTQImageEdit *view = loaded("halves.png", {{"maxRectSize", QVariantList{128, 200}}});
    QVERIFY(view);
    WEXAImage *crop = cached(view->cacheKey());
    QVERIFY(crop);
    QCOMPARE(crop->image().size(), QSize(128, 128));
    crop->release();
    const QString path = m_dir.filePath("crop.png");
    const WexaAnswer answer = m_kit->callAndWait(m_kit->module<RCTQImageEditManager>(), "saveImage", {2, path});
    QCOMPARE(answer.args.value(0).toBool(), true);
    QCOMPARE(answer.args.value(1).toString(), QString::fromLatin1(hbFileMd5(path)));
    QCOMPARE(QImage(path).size(), QSize(128, 128));
}

void tst_RCTQImageEdit::saveBeforeImage()
{
    QVERIFY(create({}));
    auto *manager = m_kit->module<RCTQImageEditManager>();
    WexaTestKit::clearLogs();
    WexaAnswer answer = m_kit->callAndWait(manager, "saveImage", {2, m_dir.filePath("x.png")});
    QCOMPARE(answer.args, QVariantList{false});
    QCOMPARE(WexaTestKit::logCount(2, "imgeditmgr", "no preview image: "), 1);
    answer = m_kit->callAndWait(manager, "saveImage", {77, m_dir.filePath("x.png")});
    QCOMPARE(answer.args, QVariantList{false});
    QCOMPARE(WexaTestKit::logCount(2, "imgeditmgr", "invalid view: 77"), 1);
    QVERIFY(!QFile::exists(m_dir.filePath("x.png")));
}

void tst_RCTQImageEdit::destroyRemovesCrop()
{
    RCTQImageEdit *view = loaded("halves.png");
    QVERIFY(view);
    const QString key = view->cacheKey();
    WEXAImage *crop = cached(key);
    QVERIFY(crop);
    crop->release();
    m_kit->bridge()->uiManager()->dropView(2);
    QVERIFY(!cached(key));
}

void tst_RCTQImageEdit::dragPublishesAtRelease()
{
    RCTQImageEdit *view = loaded("halves.png");
    QVERIFY(view);
    const QString before = view->cacheKey();
    QSignalSpy changed(view, &RCTQImageEdit::imageChanged);
    // Drag the selection 60 pixels to the right: the crop moves by 90 source
    // pixels, and is published once, at the release.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 150), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QCOMPARE(view->selection(), QRect(160, 50, 200, 200));
    QCOMPARE(changed.size(), 0);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(260, 150));
    QCOMPARE(changed.size(), 1);
    QVERIFY(view->cacheKey() != before);
    QVERIFY(!cached(before));
    WEXAImage *crop = cached(view->cacheKey());
    QVERIFY(crop);
    // The crop starts at source x 240: red until 300, blue after.
    QCOMPARE(QColor(crop->image().pixel(55, 150)), QColor(Qt::red));
    QCOMPARE(QColor(crop->image().pixel(65, 150)), QColor(Qt::blue));
    crop->release();

    // A long drag publishes while it runs, at most every 500 ms.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(260, 150));
    QMouseEvent back(QEvent::MouseMove, QPointF(200, 150), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &back);
    QVERIFY(changed.wait(30000));
    QCOMPARE(changed.size(), 2);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(200, 150));
    QCOMPARE(changed.size(), 2); // nothing pending any more
    QCOMPARE(view->selection(), QRect(100, 50, 200, 200));

    // Not editable: the selection stays.
    QVERIFY(update({{"editable", false}}));
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(260, 150));
    QCOMPARE(view->selection(), QRect(100, 50, 200, 200));
    QCOMPARE(changed.size(), 2);
}

void tst_RCTQImageEdit::keysMoveSelection()
{
    RCTQImageEdit *view = loaded("halves.png");
    QVERIFY(view);
    QSignalSpy changed(view, &RCTQImageEdit::imageChanged);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(view->selection().topLeft(), QPoint(106, 50));
    // The selection stays on the image.
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->selection().topLeft(), QPoint(106, 50));
    QVERIFY(changed.wait(30000));
    QCOMPARE(changed.size(), 1);
}

void tst_RCTQImageEdit::failedLoadKeepsCrop()
{
    RCTQImageEdit *view = loaded("halves.png");
    QVERIFY(view);
    const QString key = view->cacheKey();
    QSignalSpy changed(view, &RCTQImageEdit::imageChanged);
    QVERIFY(update({{"image", url("missing.png")}}));
    QVERIFY(WexaTestKit::waitFor([this] { return m_kit->bridge()->imageLoader()->pendingLoads() == 0; }));
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 0);
    QCOMPARE(view->cacheKey(), key);
    // Null keeps the picture too.
    QVERIFY(update({{"image", QVariant()}}));
    QVERIFY(!view->image().isNull());
}

void tst_RCTQImageEdit::selectionInPixels()
{
    RCTQImageEdit *view = loaded("square.png");
    QVERIFY(view);
    // 300 x 300 fits the 400 x 300 view unscaled at x 50; the selection is
    // all of it. Make it smaller to see the dimmed ring around it.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(350, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 200), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(250, 200));
    QCOMPARE(view->selection(), QRect(50, 0, 200, 200));
    const QImage shot = view->grab().toImage();
    const QColor inside = shot.pixel(120, 120);
    const QColor outside = shot.pixel(300, 260);
    QCOMPARE(inside, QColor(Qt::green));
    QVERIFY(outside.green() < 200 && outside.green() > 100); // green under black of alpha 100
    QCOMPARE(QColor(shot.pixel(50 + 100, 0)), QColor(0, 102, 153)); // the frame's top edge
}

QTEST_MAIN(tst_RCTQImageEdit)
#include "tst_rctqimageedit.moc"
