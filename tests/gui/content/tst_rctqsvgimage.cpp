// The SVG image view: load events, the same and the empty source, text given
// directly, fitting by resize mode (contain and cover by ratio), pixels, and
// the manager's methods that always answer.
#include "content/image/rctqsvgimage.h"
#include "content/image/rctqsvgimagemanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <votestimages.h>

#include <QtSvg/QSvgRenderer>
#include <QtTest/QtTest>

namespace {
// A red square that fills its whole 100 x 100 view box, so a pixel is red exactly where the
// document is drawn. Its 1:1 ratio against the 200 x 100 view is what makes contain and cover look
// different.
const char RedSquare[] = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
                         "<rect width='100' height='100' fill='#ff0000'/></svg>";
// Differs from RedSquare in both size and colour, so renderer()->defaultSize() alone tells which
// of the two documents the view holds.
const char BlueWide[] = "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='100' viewBox='0 0 400 100'>"
                        "<rect width='400' height='100' fill='#0000ff'/></svg>";
// These names are used twice: switches() sets them as props to turn the events on, and the tests
// compare them with the names of the recorded events.
const QStringList LoadEvents{"onLoadStart", "onProgress", "onError", "onLoad", "onLoadEnd"};
} // namespace

// The temporary folder and the host are shared by all tests, while the kit is made anew for each
// one. A test makes its view with create(), changes props with update(), lets loads finish with
// settle() and then reads the events with eventNames().
class tst_RCTQSvgImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void loadEvents_data();
    void loadEvents();
    void sourceForms_data();
    void sourceForms();
    void embeddedPictureBeyondTheBound();
    void namedWithoutItsSuffix();
    void emptySourceClears();
    void loadReplacesText();
    void noSwitchesNoEvents();
    void targetRect_data();
    void targetRect();
    void modesInPixels_data();
    void modesInPixels();
    void managerAnswers();

private:
    // create() and update() pass the same number, 2, so an update reaches the view that create()
    // made in the same test.
    RCTQSvgImage *create(const QVariantMap &props) { return m_views.create<RCTQSvgImage>(*m_kit, 2, props); }
    bool update(const QVariantMap &props) { return m_views.update(*m_kit, 2, props); }
    // The file need not exist: the error row of loadEvents() builds its failing source from a name
    // that was never written.
    QString url(const QString &name) const { return QUrl::fromLocalFile(m_dir.filePath(name)).toString(); }
    QStringList eventNames();
    // Waits until the image loader has no load pending, then runs the event loop once and drains
    // the kit, so that events queued by a finished load are recorded before a test reads them.
    // Returns false when the wait ran out, hence the QVERIFY around each call.
    bool settle()
    {
        const bool done = WexaTestKit::waitFor([this] { return m_kit->bridge()->imageLoader()->pendingLoads() == 0; });
        QCoreApplication::processEvents();
        m_kit->drain();
        return done;
    }
    // Props that turn on every load event and give the view 200 x 100 pixels. The pixel checks
    // rely on this size: (100, 50) is the centre and (10, 50) lies near the left edge.
    static QVariantMap switches()
    {
        QVariantMap map;
        for (const QString &name : LoadEvents)
            map.insert(name, true);
        map.insert("style", QVariantMap{{"left", 0}, {"top", 0}, {"width", 200}, {"height", 100}});
        return map;
    }

    QTemporaryDir m_dir;
    ViewFixture m_views{QStringLiteral("RCTQSvgImage")};
    QScopedPointer<WexaTestKit> m_kit;
};

void tst_RCTQSvgImage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The declared picture size is what matters here: the PNG claims 16000 x 16000 pixels while
    // its own data stays small.
    const QByteArray huge = voSvgEmbedding(voSmallPngClaiming(16000, 16000));
    // A braced list in a range-for needs one element type, so the two literals are wrapped in
    // QByteArray to match the pair that holds huge. Each file is closed, and so flushed, when out
    // goes out of scope at the end of its round.
    for (const auto &file : {std::make_pair("red.svg", QByteArray(RedSquare)),
                             std::make_pair("wide.svg", QByteArray(BlueWide)), std::make_pair("huge.svg", huge)}) {
        QFile out(m_dir.filePath(QString::fromLatin1(file.first)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    m_views.showHost();
}

void tst_RCTQSvgImage::init()
{
    // A new kit brings its own bridge, loader and event records. cleanup() has already dropped the
    // previous one, so two kits never live side by side.
    m_kit.reset(new WexaTestKit);
    QVERIFY(m_kit->loadModules(&wexa_load_module));
}

void tst_RCTQSvgImage::cleanup() { m_kit.reset(); }

// Reads and clears in one step, so a second call reports only what happened since the first. A
// test that also needs the event bodies must copy the records before calling this, and a bare call
// serves to throw away events that are of no interest.
QStringList tst_RCTQSvgImage::eventNames()
{
    QStringList names;
    for (const WexaRecord &record : m_kit->records(WEXABridge::ViewEvent)) {
        if (record.name != QLatin1String("onProgress")) // as many as the loader reports
            names.append(record.name);
    }
    m_kit->clearRecords();
    return names;
}

// Both outcomes begin with onLoadStart and close with onLoadEnd; only the event between them
// differs.
void tst_RCTQSvgImage::loadEvents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("success") << "red.svg" << QStringList{"onLoadStart", "onLoad", "onLoadEnd"};
    QTest::newRow("error") << "missing.svg" << QStringList{"onLoadStart", "onError", "onLoadEnd"};
}

void tst_RCTQSvgImage::loadEvents()
{
    QFETCH(QString, file);
    QFETCH(QStringList, events);
    RCTQSvgImage *view = create(switches());
    QVERIFY(view);
    // The 30 x 20 given here differs from the document's own 100 x 100, so the sizes checked in
    // onLoad must come from the source and not from the SVG.
    const QVariantList source{QVariantMap{{"uri", url(file)}, {"width", 30}, {"height", 20}}};
    QVERIFY(update({{"source", source}}));
    QVERIFY(settle());
    // Taken before eventNames() clears the kit's records; the loop below still needs the bodies.
    const QList<WexaRecord> records = m_kit->records(WEXABridge::ViewEvent);
    QCOMPARE(eventNames(), events);
    for (const WexaRecord &record : records) {
        if (record.name == QLatin1String("onLoad")) {
            const QVariantMap body = record.body.toMap().value("source").toMap();
            QCOMPARE(body.value("width").toInt(), 30);
            QCOMPARE(body.value("height").toInt(), 20);
            QCOMPARE(body.value("url").toString(), url(file));
            QVERIFY(view->renderer());
            QCOMPARE(view->getSvgXmlData(), QString::fromLatin1(RedSquare));
        } else if (record.name == QLatin1String("onError")) {
            QVERIFY(!record.body.toMap().value("error").toString().isEmpty());
            QVERIFY(!view->renderer());
        }
    }
    // The same source again: no events, no reload.
    QVERIFY(update({{"source", source}}));
    // Checked before settle(), which would itself wait until a load started by mistake had
    // finished and so hide it.
    QCOMPARE(m_kit->bridge()->imageLoader()->pendingLoads(), 0);
    QVERIFY(settle());
    QCOMPARE(eventNames(), QStringList());
}

// Every form of image source loads: a URL text, a map, and a list whose
// first entry is one of them.
void tst_RCTQSvgImage::sourceForms_data()
{
    // QTest compares the type of each value with its column, so the rows wrap texts, maps and
    // lists in a QVariant explicitly.
    QTest::addColumn<QVariant>("source");
    QTest::newRow("text") << QVariant(url("red.svg"));
    QTest::newRow("map") << QVariant(QVariantMap{{"uri", url("red.svg")}});
    // A plain file path without the file: scheme must load like the URL does.
    QTest::newRow("path in a map") << QVariant(QVariantMap{{"uri", m_dir.filePath("red.svg")}});
    QTest::newRow("list of a text") << QVariant(QVariantList{url("red.svg")});
    QTest::newRow("list of a map") << QVariant(QVariantList{QVariantMap{{"uri", url("red.svg")}}});
}

void tst_RCTQSvgImage::sourceForms()
{
    QFETCH(QVariant, source);
    RCTQSvgImage *view = create(switches());
    QVERIFY(view);
    QVERIFY(update({{"source", source}}));
    QVERIFY(settle());
    QCOMPARE(eventNames(), (QStringList{"onLoadStart", "onLoad", "onLoadEnd"}));
    QVERIFY(view->renderer());
    QCOMPARE(view->getSvgXmlData(), QString::fromLatin1(RedSquare));
    // The centre of the 200 x 100 view: with a 100 x 100 square it is covered whatever the resize
    // mode, so red here means the loaded document was really painted.
    QCOMPARE(QColor(view->grab().toImage().pixel(100, 50)), QColor(Qt::red));
    // The same source again loads nothing.
    QVERIFY(update({{"source", source}}));
    QVERIFY(settle());
    QCOMPARE(eventNames(), QStringList());
}

// QtSvg decodes the pictures a document embeds whole as it reads it: a
// document whose picture declares 16000 x 16000 pixels is not read, given
// as text (a warning) or as a source (its load fails; the document drawn
// so far stays).
void tst_RCTQSvgImage::embeddedPictureBeyondTheBound()
{
    RCTQSvgImage *view = create(switches());
    QVERIFY(view);
    const QString huge = QString::fromLatin1(voSvgEmbedding(voSmallPngClaiming(16000, 16000)));
    QVERIFY(update({{"svgXmlData", huge}}));
    QVERIFY(!view->renderer());
    // A refused document leaves no renderer, yet the property still reads back the text it was
    // given.
    QCOMPARE(view->getSvgXmlData(), huge);
    QCOMPARE(WexaTestKit::logCount(2, "svgimage", "svg document refused: embedded picture too large: 16000x16000"), 1);
    // The same kind of document with a 2 x 2 picture is read, so it is the declared size that
    // causes the refusal, not the embedding.
    QVERIFY(update({{"svgXmlData", QString::fromLatin1(voSvgEmbedding(voSmallPngClaiming(2, 2)))}}));
    QVERIFY(view->renderer());

    // Gives the view a drawn document first; the failing load that follows must leave it in place,
    // which the 100 x 100 default size at the end confirms.
    QVERIFY(update({{"svgXmlData", QString::fromLatin1(RedSquare)}}));
    QVERIFY(update({{"source", url("huge.svg")}}));
    QVERIFY(settle());
    const QList<WexaRecord> records = m_kit->records(WEXABridge::ViewEvent);
    QCOMPARE(eventNames(), (QStringList{"onLoadStart", "onError", "onLoadEnd"}));
    for (const WexaRecord &record : records) {
        if (record.name == QLatin1String("onError"))
            QCOMPARE(record.body.toMap().value("error").toString(),
                     "embedded picture too large: 16000x16000: " + url("huge.svg"));
    }
    QVERIFY(view->renderer());
    QCOMPARE(view->renderer()->defaultSize(), QSize(100, 100));
}

// A document naming a picture without its suffix makes QtSvg read the name
// with each picture suffix Qt knows appended, on the GUI thread: a large
// picture is refused, and a FIFO, which would hold the GUI thread until a
// writer came, is never opened.
void tst_RCTQSvgImage::namedWithoutItsSuffix()
{
    RCTQSvgImage *view = create(switches());
    QVERIFY(view);
    // The log is shared by the whole class and embeddedPictureBeyondTheBound() logs the same
    // 16000x16000 message, so the counts below start from an empty log.
    WexaTestKit::clearLogs();
    QTemporaryDir dir;
    QFile big(dir.filePath("big.png"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.write(voBlankPng(16000, 16000)) > 0);
    // Closed before any document names it, so the picture is complete on disk when it is looked
    // up.
    big.close();
    VoFifoWatch fifo(dir.filePath("fifo.bmp"));
    QVERIFY(fifo.isMade());
    // Builds a 20 x 20 document whose only content is a link to a file in dir, by absolute path.
    // The callers pass the name without its suffix: "fifo" for fifo.bmp and "big" for big.png.
    const auto naming = [&dir](const QString &name) {
        return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='20' "
               "height='20'><image width='20' height='20' xlink:href='" + dir.filePath(name) + "'/></svg>";
    };
    QVERIFY(update({{"svgXmlData", naming("fifo")}}));
    QCOMPARE(fifo.opened(), 0);
    QVERIFY(!view->renderer());
    QCOMPARE(WexaTestKit::logCount(2, "svgimage", "svg document refused: embedded picture not a regular file: "
                                                  + dir.filePath("fifo.bmp")), 1);
    QVERIFY(update({{"svgXmlData", naming("big")}}));
    QVERIFY(!view->renderer());
    QCOMPARE(WexaTestKit::logCount(2, "svgimage", "svg document refused: embedded picture too large: 16000x16000"), 1);
    // No file matches this name with any suffix. A picture that is simply missing does not cause a
    // refusal, so the document is read.
    QVERIFY(update({{"svgXmlData", naming("none")}}));
    QVERIFY(view->renderer());
}

void tst_RCTQSvgImage::emptySourceClears()
{
    RCTQSvgImage *view = create(switches());
    QVERIFY(view);
    // Text comes first and the load replaces it, so the view has held two documents before the
    // source is cleared.
    QVERIFY(update({{"svgXmlData", QString::fromLatin1(BlueWide)}}));
    QVERIFY(view->renderer());
    QVERIFY(update({{"source", QVariantList{url("red.svg")}}}));
    QVERIFY(settle());
    eventNames();
    // Two forms count as empty: a list without entries, and a list whose map has a width but no
    // uri.
    for (const QVariant &empty : {QVariant(QVariantList{}), QVariant(QVariantList{QVariantMap{{"width", 5}}})}) {
        // In the first round this source is already set and nothing loads. In the second it
        // follows a cleared source, so it has to load again, which the renderer check below
        // confirms.
        QVERIFY(update({{"source", QVariantList{url("red.svg")}}}));
        QVERIFY(settle());
        eventNames();
        QVERIFY(view->renderer());
        QVERIFY(update({{"source", empty}}));
        QVERIFY(settle());
        QCOMPARE(eventNames(), QStringList());
        QVERIFY(!view->renderer());
        QVERIFY(!view->getImageSource().isValid());
        QCOMPARE(view->getSvgXmlData(), QString::fromLatin1(RedSquare)); // the bytes stay
    }
}

void tst_RCTQSvgImage::loadReplacesText()
{
    RCTQSvgImage *view = create(switches());
    QVERIFY(view);
    QVERIFY(update({{"source", QVariantList{url("red.svg")}}}));
    // The text arrives while the load is still pending and shows at once, as the 400 x 100 size
    // proves. When the load then finishes it takes over both the text and the renderer, so the
    // later arrival wins.
    QVERIFY(update({{"svgXmlData", QString::fromLatin1(BlueWide)}}));
    QCOMPARE(view->renderer()->defaultSize(), QSize(400, 100));
    QVERIFY(settle());
    QCOMPARE(view->getSvgXmlData(), QString::fromLatin1(RedSquare));
    QCOMPARE(view->renderer()->defaultSize(), QSize(100, 100));
}

void tst_RCTQSvgImage::noSwitchesNoEvents()
{
    RCTQSvgImage *view = create({});
    QVERIFY(view);
    // None of the five load events is turned on; onPartialLoad is, and it too must record nothing.
    QVERIFY(update({{"source", QVariantList{url("red.svg")}}, {"onPartialLoad", true}}));
    QVERIFY(settle());
    // Shows that the load did succeed, so the empty record list is due to the missing switches and
    // not to a load that never ran.
    QVERIFY(view->renderer());
    QCOMPARE(m_kit->records(WEXABridge::ViewEvent).size(), 0);
}

// The document is scaled by one factor and centred, so offsets can be negative. For "contain,
// tall" the factors are 200/100 = 2 and 350/200 = 1.75; the smaller gives 175 x 350, and the left
// offset of 12.5 becomes 12.
void tst_RCTQSvgImage::targetRect_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("document");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QRect>("target");
    QTest::newRow("center, fits") << 3 << QSize(50, 50) << QSize(200, 100) << QRect(75, 25, 50, 50);
    // Center keeps a document's size only while it fits. Here 400 x 100 is scaled by 0.5 to 200 x
    // 50, and (100 - 50) / 2 = 25 is the top offset.
    QTest::newRow("center, too wide") << 3 << QSize(400, 100) << QSize(200, 100) << QRect(0, 25, 200, 50);
    QTest::newRow("cover, square in wide") << 1 << QSize(100, 100) << QSize(200, 100) << QRect(0, -50, 200, 200);
    // By ratio, the tall document stays inside the view (not 200 x 400).
    QTest::newRow("contain, tall") << 0 << QSize(100, 200) << QSize(200, 350) << QRect(12, 0, 175, 350);
    // Cover takes the larger factor, 2, giving 200 x 400; (350 - 400) / 2 = -25 cuts the same
    // amount off the top and the bottom.
    QTest::newRow("cover, tall") << 1 << QSize(100, 200) << QSize(200, 350) << QRect(0, -25, 200, 400);
    QTest::newRow("contain, wide") << 0 << QSize(400, 100) << QSize(200, 200) << QRect(0, 75, 200, 50);
    // Contain also enlarges: the factors are 20 and 10, and the smaller turns 10 x 20 into 100 x
    // 200, centred at x = 50.
    QTest::newRow("contain, enlarged") << 0 << QSize(10, 20) << QSize(200, 200) << QRect(50, 0, 100, 200);
    QTest::newRow("stretch") << 2 << QSize(10, 20) << QSize(200, 200) << QRect(0, 0, 200, 200);
    QTest::newRow("repeat") << 4 << QSize(10, 20) << QSize(200, 200) << QRect(0, 0, 200, 200);
    // A document without a size has no ratio to keep, so the whole view is the target.
    QTest::newRow("empty document") << 0 << QSize(0, 0) << QSize(200, 200) << QRect(0, 0, 200, 200);
}

void tst_RCTQSvgImage::targetRect()
{
    QFETCH(int, mode);
    QFETCH(QSize, document);
    QFETCH(QSize, view);
    QFETCH(QRect, target);
    QCOMPARE(RCTQSvgImage::targetRect(RCTQSvgImage::VOResizeMode(mode), document, QRect(QPoint(), view)), target);
}

// In the 200 x 100 view, contain and center put the 100 x 100 square at x 50 to 149 and leave x =
// 10 bare. Cover enlarges it to 200 x 200 and stretch fills the view, so both paint x = 10 red.
void tst_RCTQSvgImage::modesInPixels_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("edgeRed");
    QTest::newRow("contain") << 0 << false;
    QTest::newRow("cover") << 1 << true;
    QTest::newRow("stretch") << 2 << true;
    QTest::newRow("center") << 3 << false;
}

void tst_RCTQSvgImage::modesInPixels()
{
    QFETCH(int, mode);
    QFETCH(bool, edgeRed);
    RCTQSvgImage *view = create(switches());
    QVERIFY(view);
    QVERIFY(update({{"svgXmlData", QString::fromLatin1(RedSquare)}, {"resizeMode", mode}}));
    QCOMPARE(int(view->getResizeMode()), mode);
    const QImage shot = view->grab().toImage();
    QCOMPARE(QColor(shot.pixel(100, 50)), QColor(Qt::red));
    QCOMPARE(QColor(shot.pixel(10, 50)) == QColor(Qt::red), edgeRed);
}

void tst_RCTQSvgImage::managerAnswers()
{
    auto *manager = m_kit->module<RCTQSvgImageManager>();
    QVERIFY(manager);
    QCOMPARE(manager->getConstants(), QVariant(QVariantMap()));
    // Both methods are called without arguments and must still answer, here through the callback
    // with index 1 and one text.
    for (const char *method : {"getSize", "prefetchImage"}) {
        const WexaAnswer answer = m_kit->callAndWait(manager, method);
        QVERIFY(answer.answered);
        QCOMPARE(answer.index, 1);
        QCOMPARE(answer.args, QVariantList{QStringLiteral("unsupported")});
    }
}

// Makes the QApplication that widgets and pixmaps need. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_RCTQSvgImage)
#include "tst_rctqsvgimage.moc"
