// The label family: prop tables of the label and line edit managers, the
// label's text through its shadow view, elision, images and movies.
#include "controls/rctqlabel.h"
#include "controls/rctqlabelmanager.h"
#include "controls/rctqlineedit.h"
#include "controls/rctqlineeditmanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtGui/QMovie>
#include <QtTest/QtTest>

// Drives a label through a test kit's bridge and compares the widget with the props it was given.
// The first slot to run writes the image and movie files and shows the host; the tests after it
// use their own kit, so no view or loader state passes from one to the next, only the files and
// the fixture. Images and movies arrive later than the update that asks for them, so those tests
// wait either for the label to change or for the loader's pending count to reach zero.
class tst_RCTQLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void propTableChain_data();
    void propTableChain();
    void textThroughShadowView();
    void elidedText();
    void sameTextDoesNothing_data();
    void sameTextDoesNothing();
    void imageLoads();
    void movieLoads();
    void destroyedDuringLoad();

private:
    // A label of the kit's runtime inside the fixture's shown host.
    RCTQLabel *create(WexaTestKit &kit, int tag, const QVariantMap &props)
    {
        return m_views.create<RCTQLabel>(kit, tag, props);
    }
    bool update(WexaTestKit &kit, int tag, const QVariantMap &props) { return m_views.update(kit, tag, props); }
    QString fileUrl(const QString &name) const;
    static bool waitForLoads(WexaTestKit &kit);

    // Lives as long as the test object, so the files written once at the start are there for the
    // loading tests; the directory goes with it.
    QTemporaryDir m_dir;
    ViewFixture m_views{QStringLiteral("RCTQLabel")};
};

namespace {

// A 1x1 GIF of two frames that loops for ever: a movie that keeps running.
QByteArray animatedGif()
{
    // The length is passed because the data holds zero bytes, at which a constructor without a
    // length would stop. The three terms are the sizes of the three literal rows; change a row and
    // its term must change too.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00" // screen, a global table of 2 colours
                   "\x00\x00\x00\xff\xff\xff"
                   "\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", // loop for ever
                   13 + 6 + 19);
    // Counted by rows in the same way, since this part holds zero bytes as well.
    const QByteArray frame("\x21\xf9\x04\x00\x0a\x00\x00\x00"               // 100 ms
                           "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00" // 1x1 at 0,0
                           "\x02\x02\x44\x01\x00",                         // pixel 0
                           8 + 10 + 5);
    gif += frame;
    gif += frame;
    gif += ';';
    return gif;
}

} // namespace

void tst_RCTQLabel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Both movies have the same content and differ only in name: movieLoads needs two URLs to swap
    // one movie for another.
    for (const char *name : {"a.gif", "c.gif"}) {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file object goes out of scope at the end of each pass, which closes and flushes it
        // before a test reads the file.
        QVERIFY(file.write(animatedGif()) > 0);
    }
    // The sizes differ so that a test can tell from the pixmap's size alone which file is shown:
    // 8x6 is a.png, 12x4 is b.png.
    const QList<QPair<QString, QSize>> images{
        {QStringLiteral("a.png"), QSize(8, 6)},
        {QStringLiteral("b.png"), QSize(12, 4)},
        {QStringLiteral("c.png"), QSize(5, 5)},
    };
    for (const auto &entry : images) {
        QImage image(entry.second, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_dir.filePath(entry.first)));
    }
    m_views.showHost();
}

// Does not look whether the file exists, so the same helper makes the URLs for the loads that have
// to fail.
QString tst_RCTQLabel::fileUrl(const QString &name) const
{
    return QUrl::fromLocalFile(m_dir.filePath(name)).toString();
}

// Waits on the loader's count, not on the label. A failed load ends the wait just as a good one
// does, so callers check afterwards what the label shows.
bool tst_RCTQLabel::waitForLoads(WexaTestKit &kit)
{
    return WexaTestKit::waitFor([&kit] { return kit.bridge()->imageLoader()->pendingLoads() == 0; });
}

// Each row needs the complete list of the manager's own props, because the test compares it with
// all the keys of the table: a prop added to a manager fails here until it is added to the row.
void tst_RCTQLabel::propTableChain_data()
{
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<QStringList>("props");
    QTest::addColumn<QString>("eventProp");
    QTest::addColumn<int>("eventFlags");

    // There is no text in this list, although the other tests set it: a label's text goes through
    // the shadow view, while the line edit below has text in its own table.
    QTest::newRow("label") << QStringLiteral("RCTQLabel")
                           << QStringList{"alignment", "indent", "margin", "openExternalLinks", "image", "movie",
                                          "scaledContents", "textFormat", "textInteractionFlags",
                                          "wordWrap", "onLinkActivated", "onLinkHovered", "mostRecentEventCount",
                                          "elided"}
                           << QStringLiteral("onLinkActivated") << 0;
    QTest::newRow("line edit") << QStringLiteral("RCTQLineEdit")
                               << QStringList{"alignment", "cursorMoveStyle", "cursorPosition", "dragEnabled",
                                              "echoMode", "frame", "inputMask", "maxLength", "modified",
                                              "placeholderText", "readOnly", "text", "mostRecentEventCount",
                                              "onCursorPositionChanged", "onEditingFinished", "onReturnPressed",
                                              "onSelectionChanged", "onTextChanged", "onTextEdited"}
                               << QStringLiteral("onTextChanged") << 1;
}

// Covers both ways of calling propConfig, collecting tables into a list and looking up one entry,
// and then holds every entry of the own table against the meta-object it refers to.
void tst_RCTQLabel::propTableChain()
{
    QFETCH(QString, viewName);
    QFETCH(QStringList, props);
    QFETCH(QString, eventProp);
    QFETCH(int, eventFlags);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewManager *manager = kit.bridge()->uiManager()->managerForView(viewName);
    QVERIFY(manager);

    // With a list: the own table once, in front of whatever the base adds.
    WEXAPropTableList list;
    WEXAPropTableList baseList;
    const WEXAPropConfig *answer = manager->propConfig(QStringLiteral("alignment"), &list);
    // The qualified call bypasses the override and so gives what the base class alone answers and
    // adds; the override's result is measured against it.
    const WEXAPropConfig *baseAnswer = manager->ViewManager::propConfig(QStringLiteral("alignment"), &baseList);
    // With a list the returned pointer is the base's answer, even though alignment has an entry in
    // the own table. To get the own entry a caller passes no list, as further down.
    QCOMPARE(answer, baseAnswer);
    QCOMPARE(list.size(), 1 + baseList.size());
    const WEXAPropTable *own = list.first();
    QVERIFY(own);
    QVERIFY(!baseList.contains(own));
    QCOMPARE(list.mid(1), baseList);
    QStringList expected = props;
    // The names are sorted because keys() is compared just as it comes, so the table has to hand
    // out its keys in ascending order.
    expected.sort();
    QCOMPARE(own->keys(), expected);

    // The same table serves every later call.
    WEXAPropTableList again;
    manager->propConfig(QString(), &again);
    // Compares addresses, not contents: a table built anew for each call would fail here. The call
    // also shows that the list is filled for an empty prop name.
    QCOMPARE(again.first(), own);

    // Without a list: the own entry, else the base's answer.
    QCOMPARE(manager->propConfig(eventProp, nullptr), &own->find(eventProp).value());
    QCOMPARE(manager->propConfig(eventProp, nullptr)->flags, eventFlags);
    QCOMPARE(manager->propConfig(QStringLiteral("noSuchProp"), nullptr),
             manager->ViewManager::propConfig(QStringLiteral("noSuchProp"), nullptr));

    // Every entry names a real, writable member of the view or, for kind 2,
    // of the manager.
    QVERIFY(kit.bridge()->uiManager()->createView(2, viewName, 0, {}));
    QWidget *widget = kit.bridge()->uiManager()->findView(2)->widget();
    for (auto it = own->cbegin(); it != own->cend(); ++it) {
        const WEXAPropConfig &cfg = it.value();
        const QByteArray name = it.key().toLatin1();
        if (cfg.kind == 4) {
            // An event entry holds its signal in the form the SIGNAL macro makes, with a leading
            // 2, as in 2textChanged(QString). The digit is skipped and the rest normalised,
            // because indexOfSignal finds only a normalised signature without it.
            QVERIFY(cfg.extra && cfg.extra[0] == '2');
            const QByteArray signal = QMetaObject::normalizedSignature(cfg.extra + 1);
            QVERIFY2(widget->metaObject()->indexOfSignal(signal) >= 0, signal.constData());
        } else if (cfg.kind == 2) {
            QVERIFY2(manager->metaObject()->indexOfProperty(name) >= 0, name.constData());
        } else {
            QCOMPARE(cfg.kind, 1);
            const int index = widget->metaObject()->indexOfProperty(name);
            QVERIFY2(index >= 0, name.constData());
            QVERIFY2(widget->metaObject()->property(index).isWritable(), name.constData());
            // The equality works both ways: an enum property whose flags are not 2 fails, and so
            // does a plain property whose flags are 2.
            QCOMPARE(cfg.flags == 2, widget->metaObject()->property(index).isEnumType());
        }
    }
    kit.bridge()->uiManager()->dropView(2);
}

void tst_RCTQLabel::textThroughShadowView()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // The style gives a position but no width or height, so the size has to come from measuring
    // the text; the geometry check below relies on that.
    RCTQLabel *label = create(kit, 2, {{"text", "Hello"}, {"style", QVariantMap{{"left", 5}, {"top", 7}}}});
    QVERIFY(label);
    QCOMPARE(qstrcmp(label->shadowView()->shadowName(), "RCTQShadowLabel"), 0);
    QCOMPARE(label->shadowView()->shadowFlags(), 0x60000);
    QCOMPARE(label->getTextJS(), QStringLiteral("Hello"));
    QCOMPARE(label->text(), QStringLiteral("Hello"));
    QCOMPARE(label->geometry(), QRect(QPoint(5, 7), label->sizeHint()));

    // A longer text is in the label before the node is measured again.
    QVERIFY(update(kit, 2, {{"text", "Hello, everyone"}}));
    QCOMPARE(label->text(), QStringLiteral("Hello, everyone"));
    // Both sides use the new text. If the node were measured while the label still held Hello, the
    // geometry would keep the shorter width and differ from the hint.
    QCOMPARE(label->geometry(), QRect(QPoint(5, 7), label->sizeHint()));
}

void tst_RCTQLabel::elidedText()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    const QString whole = QStringLiteral("A rather long label text that does not fit");
    RCTQLabel *label = create(kit, 2, {{"elided", true}, {"text", whole},
                                       {"style", QVariantMap{{"left", 0}, {"top", 0}, {"width", 60}, {"height", 20}}}});
    QVERIFY(label);
    const QFontMetrics metrics = label->fontMetrics();
    const QSize natural(metrics.horizontalAdvance(whole), metrics.height());
    // Guards the rest of the test: in a font where the text fitted into 60 pixels, nothing would
    // be cut and the checks on the ellipsis would be meaningless.
    QVERIFY(natural.width() > 60);

    QCOMPARE(label->text(), metrics.elidedText(whole, Qt::ElideRight, 60));
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    // The label keeps the text twice: text() is the cut form on screen, getTextJS the whole one
    // that was set, which later widths are cut from.
    QCOMPARE(label->getTextJS(), whole);
    // The hint is that of the whole text. Taken from the cut text it would shrink with the label,
    // and a layout could never give the room back.
    QCOMPARE(label->sizeHint(), natural);
    QVERIFY(!label->minimumSizeHint().isValid());

    // Growing shows more of the text, and all of it once it fits.
    const QString narrow = label->text();
    // Halfway between 60 and the natural width, so there is more room but still not enough: with a
    // natural width of 240 this is 150.
    QVERIFY(update(kit, 2, {{"style", QVariantMap{{"width", natural.width() / 2 + 30}}}}));
    QCOMPARE(label->width(), natural.width() / 2 + 30);
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(label->text().length() > narrow.length());
    QVERIFY(update(kit, 2, {{"style", QVariantMap{{"width", natural.width()}}}}));
    QCOMPARE(label->text(), whole);
    QCOMPARE(label->sizeHint(), natural);

    // Off again: the whole text in a narrow label, and QLabel's own hints.
    QVERIFY(update(kit, 2, {{"style", QVariantMap{{"width", 60}}}}));
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(update(kit, 2, {{"elided", false}}));
    QCOMPARE(label->text(), whole);
    // The qualified call asks QLabel directly, so equality shows that the label's own hint no
    // longer takes part once elision is off.
    QCOMPARE(label->sizeHint(), label->QLabel::sizeHint());
    QVERIFY(label->minimumSizeHint().isValid());
}

void tst_RCTQLabel::sameTextDoesNothing_data()
{
    QTest::addColumn<bool>("elided");
    QTest::newRow("plain") << false;
    QTest::newRow("elided") << true;
}

void tst_RCTQLabel::sameTextDoesNothing()
{
    QFETCH(bool, elided);
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQLabel *label = create(kit, 2, {{"elided", elided}, {"text", "Same"}});
    QVERIFY(label);
    // Taken before the font changes, so it stands for the measure made when the text was first
    // set.
    const QSize hint = label->sizeHint();

    // A bigger font would change the measure, and a pixmap replaces the text;
    // the same text again neither measures nor shows anything.
    QFont font = label->font();
    // QFontInfo gives the pixel size really in use; QFont::pixelSize is -1 for a font set in
    // points, and three times that would be no valid size.
    font.setPixelSize(QFontInfo(font).pixelSize() * 3);
    label->setFont(font);
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::blue);
    label->setPixmap(pixmap);
    QVERIFY(update(kit, 2, {{"text", "Same"}}));
    QVERIFY(!label->pixmap(Qt::ReturnByValue).isNull());
    // Only the elided label has a measure of its own to keep. The plain one uses QLabel's hint,
    // which follows the pixmap and the font.
    if (elided)
        QCOMPARE(label->sizeHint(), hint);

    // The counter-check: a different text does replace the pixmap, so the result above was not due
    // to an update that never reached the label.
    QVERIFY(update(kit, 2, {{"text", "Other"}}));
    QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(label->text(), QStringLiteral("Other"));
    if (elided)
        QCOMPARE(label->sizeHint().height(), QFontMetrics(font).height());
}

void tst_RCTQLabel::imageLoads()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    // Starts with a text so that the test can see the loaded image take its place.
    RCTQLabel *label = create(kit, 2, {{"text", "before"}});
    QVERIFY(label);

    QVERIFY(update(kit, 2, {{"image", fileUrl("a.png")}}));
    QVERIFY(WexaTestKit::waitFor([label] { return !label->pixmap(Qt::ReturnByValue).isNull(); }));
    QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(8, 6));
    QVERIFY(label->text().isEmpty());

    // Null empties the pixmap at once; a load still running shows its image.
    QVERIFY(update(kit, 2, {{"image", fileUrl("b.png")}}));
    // The event loop does not run between the two updates, so the load of b.png is still under way
    // when the null arrives.
    QVERIFY(update(kit, 2, {{"image", QVariant()}}));
    QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!label->getImageJS().isValid());
    // Null clears the label but does not cancel the load, which is why the 12x4 image still turns
    // up after the wait.
    QCOMPARE(kit.bridge()->imageLoader()->pendingLoads(), 1);
    QVERIFY(waitForLoads(kit));
    QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(12, 4));

    // A failed load leaves the label as it was.
    const QString missing = fileUrl("missing.png");
    QVERIFY(update(kit, 2, {{"image", missing}}));
    // The prop reads back as the new URL at once, before its load has ended, and so says nothing
    // about what is shown.
    QCOMPARE(label->getImageJS().toString(), missing);
    QVERIFY(waitForLoads(kit));
    QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(12, 4));
}

void tst_RCTQLabel::movieLoads()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    RCTQLabel *label = create(kit, 2, {});
    QVERIFY(label);

    QVERIFY(update(kit, 2, {{"movie", fileUrl("a.gif")}}));
    QVERIFY(WexaTestKit::waitFor([label] { return label->movie() != nullptr; }));
    // A QPointer, because the label may delete the movie when it is replaced; the pointer then
    // turns null and can still be tested.
    QPointer<QMovie> first = label->movie();
    QCOMPARE(first->state(), QMovie::Running);

    // A second movie replaces the first, which is stopped.
    QVERIFY(update(kit, 2, {{"movie", fileUrl("c.gif")}}));
    QVERIFY(WexaTestKit::waitFor([label, first] { return label->movie() && label->movie() != first; }));
    QVERIFY(!first || first->state() == QMovie::NotRunning);

    // A failed load after a shown movie leaves no movie.
    QVERIFY(update(kit, 2, {{"movie", fileUrl("missing.gif")}}));
    QVERIFY(waitForLoads(kit));
    // Differs from images: a failed image load keeps the old pixmap, while here the movie shown
    // before is gone.
    QVERIFY(!label->movie());

    // Null detaches the movie at once.
    QVERIFY(update(kit, 2, {{"movie", fileUrl("b.png")}}));
    // A still PNG serves as a movie too; the label only needs a QMovie to hold.
    QVERIFY(WexaTestKit::waitFor([label] { return label->movie() != nullptr; }));
    QVERIFY(update(kit, 2, {{"movie", QVariant()}}));
    QVERIFY(!label->movie());
    QVERIFY(!label->getMovieJS().isValid());
}

void tst_RCTQLabel::destroyedDuringLoad()
{
    // The later counts are compared with this one and not with zero, so handlers alive before the
    // test do not matter.
    const int handlers = WEXAObject::liveCount("ImageLoaderHandler");
    {
        WexaTestKit kit;
        QVERIFY(kit.loadModules(&wexa_load_module));
        QVERIFY(create(kit, 2, {}));
        QVERIFY(update(kit, 2, {{"image", fileUrl("a.png")}, {"movie", fileUrl("b.png")}}));
        QCOMPARE(kit.bridge()->imageLoader()->pendingLoads(), 2);
        QCOMPARE(WEXAObject::liveCount("ImageLoaderHandler"), handlers + 2);

        // Dropped before the event loop runs again, so both loads are surely still under way when
        // the label goes.
        kit.bridge()->uiManager()->dropView(2);
        QVERIFY(!kit.bridge()->uiManager()->findView(2));
        // The loads end without a label to report to (ASan watches), and the
        // loader's references were the handlers' last.
        QVERIFY(waitForLoads(kit));
        // Checked while the kit still lives: the handlers must go when their loads end, not merely
        // when the bridge is torn down.
        QCOMPARE(WEXAObject::liveCount("ImageLoaderHandler"), handlers);
    }
    QCOMPARE(WEXAObject::liveCount("ImageLoaderHandler"), handlers);
}

QTEST_MAIN(tst_RCTQLabel)
#include "tst_rctqlabel.moc"
