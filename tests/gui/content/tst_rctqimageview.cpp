// The image view and its navigator: fitting, zoom (and the refused zoom),
// rotation, navigator placement and hiding, panning, the latest request
// only, saveImage, and pixels.
#include "content/image/rctqimagethumb.h"
#include "content/image/rctqimageview.h"
#include "content/image/rctqimageviewmanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <votestimages.h>
#include <wexautils.h>

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

// The picture files and the host window are made once and shared by all tests, while each test
// gets a kit of its own. Most tests go through loaded(), which creates the view, sets the image
// and waits for the load; they then change props with update() and read the view, the recorded
// events or the log.
class tst_RCTQImageView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fit_data();
    void fit();
    void manualScaleSurvivesResize();
    void scaleRefused_data();
    void scaleRefused();
    void rotateAndSave();
    void saveFailures();
    void latestRequestOnly();
    void navigatorPlacement_data();
    void navigatorPlacement();
    void navigatorHides();
    void panByMouse();
    void imageInPixels();
    void svgOfHugePicture();
    void decodedPastItsHeader_data();
    void decodedPastItsHeader();

private:
    // The view is created under tag 2. update() and the manager calls in the tests use the same
    // number, so they have to change together.
    RCTQImageView *create(const QVariantMap &props) { return m_views.create<RCTQImageView>(*m_kit, 2, props); }
    bool update(const QVariantMap &props) { return m_views.update(*m_kit, 2, props); }
    QString url(const QString &name) const { return QUrl::fromLocalFile(m_dir.filePath(name)).toString(); }
    RCTQImageView *loaded(const QString &name, int w, int h, const QVariantMap &more = QVariantMap());
    static QVariantMap frame(int w, int h) { return {{"left", 0}, {"top", 0}, {"width", w}, {"height", h}}; }

    QTemporaryDir m_dir;
    ViewFixture m_views{QStringLiteral("RCTQImageView")};
    QScopedPointer<WexaTestKit> m_kit;
};

void tst_RCTQImageView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The sizes carry the expected numbers: wide.png must shrink to fit the views, small.png fits
    // most of them as it is, and turn.png is not square, so a quarter turn shows in its size.
    const QList<std::tuple<QString, QSize, QColor>> images{
        {"wide.png", {1000, 500}, Qt::red},
        {"small.png", {50, 40}, Qt::green},
        {"turn.png", {200, 100}, Qt::blue},
        {"big.png", {2000, 2000}, Qt::yellow},
    };
    for (const auto &entry : images) {
        QImage image(std::get<1>(entry), QImage::Format_ARGB32);
        image.fill(std::get<2>(entry));
        QVERIFY(image.save(m_dir.filePath(std::get<0>(entry))));
    }
    QFile huge(m_dir.filePath("huge.svg"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    QVERIFY(huge.write(voSvgEmbedding(voSmallPngClaiming(16000, 16000))) > 0);
    const QByteArray hugePng = voBlankPng(16000, 16000);
    for (const auto &file : {std::make_pair("huge.ico", voIconOf(hugePng)),
                             std::make_pair("huge.cur", voIconOf(hugePng, true)),
                             std::make_pair("screen.gif", voGifOfScreen(8000, 5001))}) {
        QFile out(m_dir.filePath(QString::fromLatin1(file.first)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Compares the full length, since a file cut short could fail to load for a reason other
        // than the one the test is about.
        QCOMPARE(out.write(file.second), qint64(file.second.size()));
    }
    // Larger than the biggest frame the tests use, 400 x 400, so the host does not clip a view.
    m_views.host()->resize(800, 800);
    m_views.showHost();
}

void tst_RCTQImageView::init()
{
    // Starts each test with no view and no recorded events from the one before. The log is reached
    // through static functions of the kit, so a test that counts lines from a clean start calls
    // clearLogs itself.
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
}

// Deletes the kit before init makes the next one. In init the new kit is constructed before reset
// would delete an old one, so without this two kits would exist at once.
void tst_RCTQImageView::cleanup() { m_kit.reset(); }

// Creates the view without an image and sets the image afterwards, so the spy is in place when the
// load starts. The style and the two event props replace entries of the same name in more. Returns
// null if the view cannot be created or no loadFinished comes within 30 seconds. A load that
// failed also ends in loadFinished, so the view comes back then too, with a null image; the tests
// of refused pictures rely on that.
RCTQImageView *tst_RCTQImageView::loaded(const QString &name, int w, int h, const QVariantMap &more)
{
    QVariantMap props = more;
    props.insert("style", frame(w, h));
    props.insert("onLoadFinished", true);
    props.insert("onScaleChanged", true);
    RCTQImageView *view = create(props);
    if (!view)
        return nullptr;
    QSignalSpy finished(view, &RCTQImageView::loadFinished);
    // The result is not checked here: an update that fails shows as the timeout below.
    update({{"image", url(name)}});
    if (!finished.wait(30000))
        return nullptr;
    return view;
}

void tst_RCTQImageView::fit_data()
{
    QTest::addColumn<QString>("name");
    // The factor is the smaller of the two side ratios, capped at 1. In the 400 x 400 view
    // wide.png gives min(400/1000, 400/500) = 0.4; small.png gives min(400/50, 400/40) = 8, which
    // becomes 1.
    QTest::addColumn<double>("factor");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("larger, fitted") << "wide.png" << 0.4 << QSize(400, 200);
    QTest::newRow("smaller, own size") << "small.png" << 1.0 << QSize(50, 40);
}

void tst_RCTQImageView::fit()
{
    QFETCH(QString, name);
    QFETCH(double, factor);
    QFETCH(QSize, shown);
    RCTQImageView *view = loaded(name, 400, 400);
    QVERIFY(view);
    QCOMPARE(view->scale(), factor);
    QCOMPARE(view->displaySize(), shown);
    QCOMPARE(view->label()->pixmap(Qt::ReturnByValue).size(), shown);
    m_kit->drain();
    const QList<WexaRecord> events = m_kit->records(WEXABridge::ViewEvent, "onScaleChanged");
    QVERIFY(!events.isEmpty());
    // More than one scale event may be sent on the way, so the last one has to carry the final
    // factor. The load, in contrast, must be reported exactly once.
    QCOMPARE(events.last().body.toMap().value("factor").toDouble(), factor);
    const QList<WexaRecord> loads = m_kit->records(WEXABridge::ViewEvent, "onLoadFinished");
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads.first().body.toMap().value("error").toInt(), 0);
}

void tst_RCTQImageView::manualScaleSurvivesResize()
{
    RCTQImageView *view = loaded("wide.png", 400, 400);
    QVERIFY(view);
    // Setting a scale ends the fitting: 1000 x 500 times 2 is 2000 x 1000, larger than the view.
    QVERIFY(update({{"scale", 2.0}}));
    QCOMPARE(view->label()->size(), QSize(2000, 1000));
    QCOMPARE(view->displaySize(), QSize(2000, 1000));
    QVERIFY(update({{"style", frame(300, 300)}}));
    // Fitting to the new 300 x 300 frame would have given 0.3.
    QCOMPARE(view->scale(), 2.0);
    QCOMPARE(view->label()->size(), QSize(2000, 1000));
    // A new image fits again.
    QSignalSpy finished(view, &RCTQImageView::loadFinished);
    QVERIFY(update({{"image", url("small.png")}}));
    QVERIFY(finished.wait());
    QCOMPARE(view->scale(), 1.0);
    QVERIFY(update({{"style", frame(20, 20)}}));
    // Fitting follows resizes again after the new image: min(20/50, 20/40) = 0.4. Had the view
    // merely reset its scale to 1, this would still read 1.
    QCOMPARE(view->scale(), 0.4);
}

void tst_RCTQImageView::scaleRefused_data()
{
    QTest::addColumn<double>("factor");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -2.0;
    QTest::newRow("not a number") << qQNaN();
    QTest::newRow("infinite") << qInf();
    // The bound is on the area: 8192 x 8192 is 67,108,864 pixels, and 12000 x 6000 is 72,000,000.
    QTest::newRow("beyond the pixel bound") << 12.0; // 12000 x 6000 > 8192 x 8192 pixels
    // Finite, so a check for infinity lets it through, yet 1000 times this is far beyond the range
    // of int.
    QTest::newRow("huge") << 1e300;
}

void tst_RCTQImageView::scaleRefused()
{
    QFETCH(double, factor);
    RCTQImageView *view = loaded("wide.png", 400, 400);
    QVERIFY(view);
    const QSize label = view->label()->size();
    // Calls the view directly, so the value reaches setScale without passing through the props.
    view->setScale(factor);
    // Still the fitted scale, 400/1000: a refused factor changes neither the scale nor the label.
    QCOMPARE(view->scale(), 0.4);
    QCOMPARE(view->label()->size(), label);
    // Just inside the bound is fine: 8000 x 4000.
    view->setScale(8.0);
    // Also shows that a refusal does not stop the view from taking a valid factor later. 8000 x
    // 4000 is 32,000,000 pixels.
    QCOMPARE(view->label()->size(), QSize(8000, 4000));
}

void tst_RCTQImageView::rotateAndSave()
{
    RCTQImageView *view = loaded("turn.png", 400, 400);
    QVERIFY(view);
    QVERIFY(update({{"rotate", 90}}));
    // The turn applies to the image itself and not just to its display, so 200 x 100 becomes 100 x
    // 200 here and in the saved file.
    QCOMPARE(view->image().size(), QSize(100, 200));
    const QString path = m_dir.filePath("saved.png");
    const WexaAnswer answer = m_kit->callAndWait(m_kit->module<RCTQImageViewManager>(), "saveImage", {2, path});
    QVERIFY(answer.answered);
    QCOMPARE(answer.args.value(0).toBool(), true);
    // A successful save answers true and the MD5 of the file written; a failed one answers false
    // alone.
    QCOMPARE(answer.args.value(1).toString(), QString::fromLatin1(hbFileMd5(path)));
    QCOMPARE(QImage(path).size(), QSize(100, 200));
    // The angle is absolute, measured from the loaded picture. If it were added to the current
    // one, 0 would leave the image at 100 x 200.
    QVERIFY(update({{"rotate", 0}}));
    QCOMPARE(view->image().size(), QSize(200, 100));
}

// Goes through the failures one after another: no image yet, no such view, a view of another
// class, a path that cannot be written. Each must answer false and log its own line.
void tst_RCTQImageView::saveFailures()
{
    QVERIFY(create({{"style", frame(100, 100)}}));
    auto *manager = m_kit->module<RCTQImageViewManager>();
    // The counts below are exact, so lines from earlier tests must not be among them.
    WexaTestKit::clearLogs();
    WexaAnswer answer = m_kit->callAndWait(manager, "saveImage", {2, m_dir.filePath("none.png")});
    QCOMPARE(answer.args, QVariantList{false});
    QCOMPARE(WexaTestKit::logCount(2, "imgviewmgr", "no view image: "), 1);
    answer = m_kit->callAndWait(manager, "saveImage", {99, m_dir.filePath("none.png")});
    QCOMPARE(answer.args, QVariantList{false});
    QCOMPARE(WexaTestKit::logCount(2, "imgviewmgr", "invalid view: 99"), 1);
    // A view of another class does not do either.
    QVERIFY(m_kit->bridge()->uiManager()->createView(3, "RCTQLabel", 0, {}));
    answer = m_kit->callAndWait(manager, "saveImage", {3, m_dir.filePath("none.png")});
    QCOMPARE(answer.args, QVariantList{false});
    QCOMPARE(WexaTestKit::logCount(2, "imgviewmgr", "invalid view: 3"), 1);
    // With an image, a path that cannot be written.
    QSignalSpy finished(qobject_cast<RCTQImageView *>(m_kit->bridge()->uiManager()->findView(2)->widget()),
                        &RCTQImageView::loadFinished);
    // From here on the view has an image, so the save gets past the "no view image" check and
    // fails at the file.
    QVERIFY(update({{"image", url("small.png")}}));
    QVERIFY(finished.wait());
    answer = m_kit->callAndWait(manager, "saveImage", {2, m_dir.filePath("no/such/folder.png")});
    QCOMPARE(answer.args, QVariantList{false});
    QCOMPARE(WexaTestKit::logCount(2, "imgviewmgr", "save image error: "), 1);
    m_kit->call(manager, "fitToWindow", {99});
    // Two, because the log has not been cleared since saveImage was called with 99 above. The log
    // line is what shows that fitToWindow refused the tag.
    QCOMPARE(WexaTestKit::logCount(2, "imgviewmgr", "invalid view: 99"), 2);
}

void tst_RCTQImageView::latestRequestOnly()
{
    RCTQImageView *view = create({{"style", frame(400, 400)}});
    QVERIFY(view);
    QSignalSpy finished(view, &RCTQImageView::loadFinished);
    // Two sources in a row: the first load is dropped, the second shows.
    QVERIFY(update({{"image", url("big.png")}}));
    QVERIFY(update({{"image", url("small.png")}}));
    // Waits for the loader to run empty and not for a signal: a dropped load emits none, and
    // waiting for the first signal would not show whether a second one follows.
    QVERIFY(WexaTestKit::waitFor([this] { return m_kit->bridge()->imageLoader()->pendingLoads() == 0; }));
    // Delivers events still queued, so that a stray loadFinished from the dropped load would be
    // counted below.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(view->image().size(), QSize(50, 40));
    // Null drops a load still running and empties the view.
    QVERIFY(update({{"image", url("wide.png")}}));
    // Sent while wide.png may still be loading. If that load were not dropped, its picture would
    // appear after the view had been emptied.
    QVERIFY(update({{"image", QVariant()}}));
    QVERIFY(WexaTestKit::waitFor([this] { return m_kit->bridge()->imageLoader()->pendingLoads() == 0; }));
    QCoreApplication::processEvents();
    QVERIFY(view->image().isNull());
    QVERIFY(view->label()->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!view->getImageJS().isValid());
}

void tst_RCTQImageView::navigatorPlacement_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QPoint>("topLeft");
    // wide.png at scale 1 in 300 x 300 scrolls; the thumbnail is 100 x 50.
    QTest::newRow("from the top left") << QPoint(10, 10) << QPoint(10, 10);
    // A negative offset measures from the opposite edge to the thumbnail's far side: x is 300 - 10
    // - 100 = 190 and y is 300 - 10 - 50 = 240.
    QTest::newRow("from the bottom right") << QPoint(-10, -10) << QPoint(300 - 10 - 100, 300 - 10 - 50);
}

void tst_RCTQImageView::navigatorPlacement()
{
    QFETCH(QPoint, offset);
    QFETCH(QPoint, topLeft);
    // frameShape 0 is QFrame::NoFrame, so no border takes part in the expected positions.
    RCTQImageView *view =
        loaded("wide.png", 300, 300, {{"frameShape", 0}, {"thumbOffset", QVariantList{offset.x(), offset.y()}},
                                      {"thumbSize", QVariantList{100, 100}}});
    QVERIFY(view);
    QCOMPARE(view->thumbOffset(), offset);
    // thumbSize is a limit and not the final size: 1000 x 500 fitted into 100 x 100 keeps its
    // proportions and gives 100 x 50.
    QCOMPARE(view->navigator()->size(), QSize(100, 50));
    QVERIFY(!view->navigator()->isVisible()); // fitted: nothing to scroll
    QVERIFY(update({{"scale", 1.0}}));
    // The navigator need not be visible as soon as update returns, so the test waits for it.
    QVERIFY(WexaTestKit::waitFor([view] { return view->navigator()->isVisible(); }));
    QCOMPARE(view->navigator()->pos(), topLeft);
    // The visible part, centred: the viewport over the 1000 x 500 image.
    const QRect part = view->navigator()->viewRect();
    QVERIFY(part.x() > 0 && part.y() > 0);
    QVERIFY(part.width() < 100 && part.height() < 50);
}

void tst_RCTQImageView::navigatorHides()
{
    RCTQImageView *view = loaded("wide.png", 300, 300, {{"thumbSize", QVariantList{100, 100}}});
    QVERIFY(view);
    QVERIFY(update({{"scale", 1.0}}));
    QVERIFY(WexaTestKit::waitFor([view] { return view->navigator()->isVisible(); }));
    // Four seconds after the last scroll.
    QTRY_VERIFY_WITH_TIMEOUT(!view->navigator()->isVisible(), 30000);
    // A scroll bar signals a change of value only when the value differs. 10 is far from the
    // centred position, so this counts as a scroll.
    view->horizontalScrollBar()->setValue(10);
    // Checked without waiting: the navigator must be back by the time setValue returns.
    QVERIFY(view->navigator()->isVisible());
}

void tst_RCTQImageView::panByMouse()
{
    RCTQImageView *view = loaded("wide.png", 300, 300, {{"thumbSize", QVariantList{100, 100}}});
    QVERIFY(view);
    QVERIFY(update({{"scale", 1.0}}));
    QScrollBar *h = view->horizontalScrollBar();
    QScrollBar *v = view->verticalScrollBar();
    // Both directions need room to scroll, or the values would be clamped and the drag would show
    // nothing.
    QVERIFY(h->maximum() > 0 && v->maximum() > 0);
    const int h0 = h->value();
    const int v0 = v->value();
    // The mouse events have to go to the scroll area's viewport widget, and the qualified name
    // makes sure that the base class's viewport() is the one called.
    QWidget *viewport = view->QAbstractScrollArea::viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(150, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 130), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    // The picture follows the mouse, so the scroll values move the other way: 150 to 120 adds 30
    // horizontally, and 150 to 130 adds 20 vertically.
    QCOMPARE(h->value(), h0 + 30);
    QCOMPARE(v->value(), v0 + 20);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(120, 130));
    // After the release a move pans no more.
    QMouseEvent after(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // If the pan were still active, going from x 120 to x 10 would add another 110.
    QCoreApplication::sendEvent(viewport, &after);
    QCOMPARE(h->value(), h0 + 30);
}

void tst_RCTQImageView::imageInPixels()
{
    // Without a frame, coordinates in the grabbed picture start at the viewport's corner, so the
    // pixel positions below can be read as image positions.
    RCTQImageView *view = loaded("wide.png", 400, 400, {{"frameShape", 0}});
    QVERIFY(view);
    QImage shot = view->grab().toImage();
    // 400 x 200 of red at the top (the scroll area's default alignment).
    QCOMPARE(QColor(shot.pixel(200, 100)), QColor(Qt::red));
    // Close to the bottom left corner of the 400 x 200 picture, so the red has to reach its edges
    // and not just its middle.
    QCOMPARE(QColor(shot.pixel(5, 195)), QColor(Qt::red));
    QVERIFY(QColor(shot.pixel(200, 250)) != QColor(Qt::red));
    // Centred by the alignment prop: rows 100..299.
    QVERIFY(update({{"alignment", int(Qt::AlignCenter)}}));
    // The picture has to be grabbed again, as shot holds the pixels from before the change.
    shot = view->grab().toImage();
    QCOMPARE(QColor(shot.pixel(200, 200)), QColor(Qt::red));
    // Row 50 was red before the change. Rows 50 and 350 lie on either side of the centred picture,
    // so together they show that it moved and did not grow.
    QVERIFY(QColor(shot.pixel(200, 50)) != QColor(Qt::red));
    QVERIFY(QColor(shot.pixel(200, 350)) != QColor(Qt::red));
}

// An SVG picture whose embedded picture declares 16000 x 16000 pixels is
// not decoded (QtSvg would decode it whole as it reads the document): the
// load fails with the reason.
void tst_RCTQImageView::svgOfHugePicture()
{
    // Not null although the picture is refused, because the failure is also reported through
    // loadFinished.
    RCTQImageView *view = loaded("huge.svg", 400, 400);
    QVERIFY(view);
    QVERIFY(view->image().isNull());
    m_kit->drain();
    const QList<WexaRecord> loads = m_kit->records(WEXABridge::ViewEvent, "onLoadFinished");
    QCOMPARE(loads.size(), 1);
    QVERIFY(loads.first().body.toMap().value("error").toInt() != 0);
    QCOMPARE(loads.first().body.toMap().value("errorString").toString(),
             "embedded picture too large: 16000x16000: " + url("huge.svg"));
    // The log is not cleared first. The count still holds, since no other test loads huge.svg.
    QCOMPARE(WexaTestKit::logCount(2, "wexaimage", "embedded picture too large: 16000x16000: "), 1);
}

void tst_RCTQImageView::decodedPastItsHeader_data()
{
    QTest::addColumn<QString>("name");
    // The start of the expected error text; the test adds ": " and the file's URL.
    QTest::addColumn<QString>("reason");
    QTest::newRow("ICO") << "huge.ico" << "picture too large: 16000x16000";
    QTest::newRow("CUR") << "huge.cur" << "picture too large: 16000x16000";
    QTest::newRow("GIF") << "screen.gif" << "picture too large: 8000x5001";
}

// An icon's directory says 256 x 256 at most, while Qt decodes a PNG entry
// whole at the PNG's own size; a GIF decodes to its logical screen, which
// its size leaves out beside a small frame. The load fails with the size
// decoded.
void tst_RCTQImageView::decodedPastItsHeader()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    RCTQImageView *view = loaded(name, 400, 400);
    QVERIFY(view);
    // No part of the refused picture may be kept, and the sizes in the reasons are those that
    // decoding would give, not those from the file's header.
    QVERIFY(view->image().isNull());
    m_kit->drain();
    const QList<WexaRecord> loads = m_kit->records(WEXABridge::ViewEvent, "onLoadFinished");
    // A refused picture still ends the load exactly once, with an error code other than 0.
    QCOMPARE(loads.size(), 1);
    QVERIFY(loads.first().body.toMap().value("error").toInt() != 0);
    QCOMPARE(loads.first().body.toMap().value("errorString").toString(), reason + ": " + url(name));
}

QTEST_MAIN(tst_RCTQImageView)
#include "tst_rctqimageview.moc"
