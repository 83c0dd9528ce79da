// The slider and the progress bars: values applied quietly under the
// event-count rule, the sliders' shared style (jump to a click, no paging,
// one per bridge, re-made when deleted), and the round bar's ring.
#include "controls/rctqprogressbar.h"
#include "controls/rctqroundprogressbar.h"
#include "controls/rctqslider.h"
#include "controls/rctqslidermanager.h"
#include "core/voguientry.h"

#include "viewfixture.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

// Covers the slider and two progress bars at three levels: through the bridge with a kit and
// fixture, through the slider manager for the style its views share, and directly on round bars
// built without a bridge. The bridge tests check that a value from outside the script raises
// eventCount and that a script value with an older count is dropped. The round bar tests work out
// text, arc and square by numbers before one last test looks at painted pixels.
class tst_RCTQSlider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void controlledValue_data();
    void controlledValue();
    void styleHints();
    void grooveClickJumps();
    void sharedStyle();
    void styleDeletedUnderSlider();
    void roundText_data();
    void roundText();
    void roundWidths_data();
    void roundWidths();
    void roundSpan_data();
    void roundSpan();
    void roundGeometry();
    void roundPaints();

private:
    static QList<WexaRecord> events(WexaTestKit &kit, const QString &name = QString())
    {
        // Delivers what is queued before reading, so that an expected count of zero is not just a
        // matter of asking too early.
        kit.drain();
        return kit.records(WEXABridge::ViewEvent, name);
    }
};

void tst_RCTQSlider::initTestCase()
{
    QVERIFY(QApplication::style());
}

void tst_RCTQSlider::controlledValue_data()
{
    QTest::addColumn<QString>("viewName");
    QTest::addColumn<int>("countOffset");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("expected");

    for (const char *view : {"RCTQSlider", "RCTQProgressBar", "RCTQRoundProgressBar"}) {
        const QString name = QString::fromLatin1(view);
        QTest::addRow("%s up to date", view) << name << 0 << 40 << 40;
        // Keeps 10, the value set as if by the user, because the count sent is one short of the
        // view's.
        QTest::addRow("%s behind the user", view) << name << -1 << 40 << 10;
    }
    // Out of range: the slider clamps, the progress bar keeps its value, the
    // round bar takes it as it is.
    QTest::newRow("RCTQSlider above the range") << "RCTQSlider" << 0 << 500 << 99;
    // The limits are Qt's defaults. A QSlider runs from 0 to 99, so 500 becomes 99; a QProgressBar
    // runs from 0 to 100 and ignores a value outside it, so 10 stays.
    QTest::newRow("RCTQProgressBar above the range") << "RCTQProgressBar" << 0 << 500 << 10;
    QTest::newRow("RCTQRoundProgressBar above the range") << "RCTQRoundProgressBar" << 0 << 500 << 500;
}

void tst_RCTQSlider::controlledValue()
{
    QFETCH(QString, viewName);
    QFETCH(int, countOffset);
    QFETCH(int, written);
    QFETCH(int, expected);

    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewFixture views(viewName);
    WEXAView *view = views.create<WEXAView>(kit, 2, {{"value", 5}});
    QVERIFY(view);
    // Held as a plain QObject: the three widgets have different classes, so the test reaches them
    // only by names, the setValue slot and the valueJS property.
    QObject *widget = view->widget();
    QVERIFY(views.update(kit, 2, {{"onValueChanged", true}}));
    // A change the script did not make (the user's drag, say) is reported
    // and raises the count.
    QVERIFY(QMetaObject::invokeMethod(widget, "setValue", Q_ARG(int, 10)));
    const QList<WexaRecord> user = events(kit, "onValueChanged");
    QCOMPARE(user.size(), 1);
    QCOMPARE(user.first().body.toMap().value("eventCount").toInt(), 1);
    // The 5 given at creation was the script's own value and is not counted, so the count is 1 and
    // not 2.
    QCOMPARE(view->eventCount, 1);
    kit.clearRecords();

    // The view's count is 1, so the rows send 1, which is accepted, or 0, which is behind and
    // refused.
    QVERIFY(views.update(kit, 2, {{"mostRecentEventCount", view->eventCount + countOffset}, {"value", written}}));
    QCOMPARE(widget->property("valueJS").toInt(), expected);
    // A script's value never comes back.
    QCOMPARE(events(kit).size(), 0);
    QCOMPARE(view->eventCount, 1);
}

void tst_RCTQSlider::styleHints()
{
    RCTQSliderStyle style;
    QCOMPARE(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton | Qt::MiddleButton));
    // No button is left for paging; one listed here as well would compete with the jump to the
    // click.
    QCOMPARE(style.styleHint(QStyle::SH_Slider_PageSetButtons), 0);
    // A hint the style does not treat itself has to come out as the application's style gives it.
    QCOMPARE(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay),
             QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
}

void tst_RCTQSlider::grooveClickJumps()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    ViewFixture views(QStringLiteral("RCTQSlider"));
    views.showHost();
    auto *slider = views.create<RCTQSlider>(kit, 2, {{"orientation", "Horizontal"},
                                                    {"style", QVariantMap{{"left", 0}, {"top", 0}, {"width", 200}}},
                                                    {"onValueChanged", true}});
    QVERIFY(slider);
    QCOMPARE(slider->width(), 200);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        // Back to 0 for each button, or the middle button would pass on the value the left one
        // left behind.
        slider->setValue(0);
        QTest::mouseClick(slider, button, {}, QPoint(150, slider->height() / 2));
        // A click at 150 of 200 is three quarters along, about 74 on a range of 0 to 99; the
        // margin allows for the handle's size, which depends on the style. Paging from 0 would
        // give just one page step, 10 by default, and fail.
        QVERIFY2(slider->value() > 60 && slider->value() < 90, qPrintable(QString::number(slider->value())));
    }
    // The user's move was reported.
    QVERIFY(!events(kit, "onValueChanged").isEmpty());
}

void tst_RCTQSlider::sharedStyle()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQSliderManager>();
    QVERIFY(manager);
    // The test owns these views. They are declared after the kit and so destroyed before it, while
    // the bridge and the style they use still exist.
    QScopedPointer<WEXAView> first(manager->createView());
    QScopedPointer<WEXAView> second(manager->createView());
    RCTQSliderStyle *style = qobject_cast<RCTQSliderStyle *>(first->widget()->style());
    QVERIFY(style);
    QCOMPARE(second->widget()->style(), style);
    // As a child of the bridge the style is deleted with it, and other managers can find it there.
    QCOMPARE(style->parent(), kit.bridge());

    // A second manager on the same bridge finds it.
    RCTQSliderManager other;
    // This manager belongs to no kit and has made no view; the bridge is all it has to find the
    // style by.
    other.setBridge(kit.bridge());
    QCOMPARE(other.sliderStyle(), style);

    // Another bridge makes its own.
    WexaTestKit otherKit;
    QVERIFY(otherKit.loadModules(&wexa_load_module));
    RCTQSliderStyle *otherStyle = otherKit.module<RCTQSliderManager>()->sliderStyle();
    QVERIFY(otherStyle);
    QVERIFY(otherStyle != style);
    QCOMPARE(otherStyle->parent(), otherKit.bridge());
}

void tst_RCTQSlider::styleDeletedUnderSlider()
{
    WexaTestKit kit;
    QVERIFY(kit.loadModules(&wexa_load_module));
    auto *manager = kit.module<RCTQSliderManager>();
    QScopedPointer<WEXAView> live(manager->createView());
    QWidget *slider = live->widget();
    QVERIFY(qobject_cast<RCTQSliderStyle *>(slider->style()));
    slider->resize(120, 24);
    slider->show();

    // The bridge's owner drops the style: the live slider falls back to the
    // application's style and still paints; the manager makes a new one.
    delete manager->sliderStyle();
    QCOMPARE(slider->style(), QApplication::style());
    QVERIFY(!slider->grab().isNull());
    QScopedPointer<WEXAView> next(manager->createView());
    auto *fresh = qobject_cast<RCTQSliderStyle *>(next->widget()->style());
    QVERIFY(fresh);
    QCOMPARE(fresh->parent(), kit.bridge());
    // Exactly one: the manager has noticed that its old style is gone, and has not made a second
    // one beside the new.
    QCOMPARE(kit.bridge()->findChildren<RCTQSliderStyle *>().size(), 1);
}

void tst_RCTQSlider::roundText_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("textStyle");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("text"); // given text
    QTest::addColumn<bool>("textVisible");
    QTest::addColumn<QString>("shown");

    QTest::newRow("percent") << 0 << 100 << 75 << 1 << 0 << "" << true << "75%";
    QTest::newRow("value") << 0 << 100 << 75 << 2 << 0 << "" << true << "75";
    QTest::newRow("value of maximum") << 0 << 100 << 75 << 4 << 0 << "" << true << "75/100";
    // Two thirds are 66.67 percent, which no decimals round to 67 and one decimal, in the next
    // row, to 66.7.
    QTest::newRow("two of three") << 0 << 3 << 2 << 1 << 0 << "" << true << "67%";
    QTest::newRow("precision") << 0 << 3 << 2 << 1 << 1 << "" << true << "66.7%";
    QTest::newRow("style 3 shows none") << 0 << 100 << 75 << 3 << 0 << "" << true << "";
    QTest::newRow("style 0 shows none") << 0 << 100 << 75 << 0 << 0 << "" << true << "";
    QTest::newRow("hidden") << 0 << 100 << 75 << 1 << 0 << "" << false << "";
    // Hiding concerns only the text made from the value; a given text is returned all the same.
    QTest::newRow("given text while hidden") << 0 << 100 << 75 << 1 << 0 << "busy" << false << "busy";
    // From minimum to maximum: half of the range.
    QTest::newRow("percent from minimum") << 50 << 100 << 75 << 1 << 0 << "" << true << "50%";
    // An empty or reversed range shows no progress instead of dividing by zero.
    QTest::newRow("maximum equals minimum") << 40 << 40 << 40 << 1 << 0 << "" << true << "0%";
    QTest::newRow("zero range at zero") << 0 << 0 << 0 << 1 << 0 << "" << true << "0%";
    // Plain division would give (30 - 50) / (10 - 50), which is 50%. The 0% shows that a reversed
    // range is caught, not just an empty one.
    QTest::newRow("maximum below minimum") << 50 << 10 << 30 << 1 << 0 << "" << true << "0%";
}

void tst_RCTQSlider::roundText()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(int, textStyle);
    QFETCH(int, precision);
    QFETCH(QString, text);
    QFETCH(bool, textVisible);
    QFETCH(QString, shown);

    // Needs neither parent nor bridge: displayText is worked out from the properties without
    // painting.
    RCTQRoundProgressBar bar(nullptr);
    bar.setProperty("minimum", minimum);
    bar.setProperty("maximum", maximum);
    bar.setValueJS(value);
    bar.setProperty("textStyle", textStyle);
    bar.setPrecision(precision);
    bar.setProperty("text", text);
    bar.setProperty("textVisible", textVisible);
    QCOMPARE(bar.property("textVisible").toBool(), textVisible);
    QCOMPARE(bar.displayText(), shown);
}

void tst_RCTQSlider::roundSpan_data()
{
    // Spans are in sixteenths of a degree, as QPainter::drawArc takes them: a full turn is 5760
    // and a negative span runs clockwise. So 75 of 100 clockwise is -4320, three quarters of 5760.
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<int>("span");

    QTest::newRow("three quarters clockwise") << 0 << 100 << 75 << true << -4320;
    QTest::newRow("three quarters counter-clockwise") << 0 << 100 << 75 << false << 4320;
    QTest::newRow("half of 50..100") << 50 << 100 << 75 << true << -2880;
    // A value of -25 is minus a quarter of the range, and the sign for clockwise turns it round to
    // plus 1440. The value is not clamped to the range.
    QTest::newRow("below the range sweeps back") << 0 << 100 << -25 << true << 1440;
    // One and a half times 5760. The span is not cut down to a full turn either.
    QTest::newRow("above the range, more than a turn") << 0 << 100 << 150 << true << -8640;
    QTest::newRow("maximum equals minimum") << 7 << 7 << 7 << true << 0;
    // Dividing would give one half here; the expected span is 0, as for an empty range.
    QTest::newRow("maximum below minimum") << 10 << 0 << 5 << true << 0;
}

void tst_RCTQSlider::roundSpan()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(bool, clockwise);
    QFETCH(int, span);

    RoundProgressBar bar;
    QSignalSpy changed(&bar, &RoundProgressBar::valueChanged);
    bar.setdefault(90, clockwise);
    bar.setMinimum(minimum);
    bar.setMaximum(maximum);
    bar.setValue(value);
    // A bar starts at 75, so setting 75 changes nothing and must not signal. The same counts show
    // that moving the minimum or maximum sends no valueChanged.
    QCOMPARE(changed.size(), value == 75 ? 0 : 1); // 75 from construction
    QCOMPARE(bar.arcSpan(), span);
}

void tst_RCTQSlider::roundGeometry()
{
    RoundProgressBar bar;
    QCOMPARE(bar.value(), 75);
    bar.resize(100, 80);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Thickest pen 18: side 80 - 2 - 18, margin 10, the dot on top.
    QCOMPARE(bar.squareSide(), 60);
    QCOMPARE(bar.squareMargin(), 10);
    // The square is placed by the same margin from the left and the top, so x is 10 + 60 / 2 = 40
    // and y is 10. In a widget of 100 x 80 the ring is therefore not centred across the width.
    QCOMPARE(bar.dotCentre(), QPoint(40, 10));
    // A new width takes effect on the square at once.
    bar.setOutterBarWidth(30);
    // 80 - 2 - 30 is 48, and the margin takes half of the remaining 32.
    QCOMPARE(bar.squareSide(), 48);
    QCOMPARE(bar.squareMargin(), 16);
    // Too small for the pens: a negative side, not clamped.
    bar.resize(20, 20);
    // 20 - 2 - 30, with the outer width of 30 still set. Callers of squareSide must be ready for a
    // negative result.
    QCOMPARE(bar.squareSide(), -12);
}

void tst_RCTQSlider::roundWidths_data()
{
    // Widths are stored clamped to 0..4096. The rows with the limits of int check that this
    // happens before the side is worked out, where subtracting the lowest int would overflow.
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("storedOuter");
    QTest::addColumn<int>("storedInner");
    QTest::addColumn<int>("side");

    // 100 x 80: the side is 80 - 2 - the thicker pen.
    const int low = std::numeric_limits<int>::min();
    const int high = std::numeric_limits<int>::max();
    QTest::newRow("outer 30") << 30 << 18 << 30 << 18 << 48;
    QTest::newRow("both 0") << 0 << 0 << 0 << 0 << 78;
    QTest::newRow("outer -5") << -5 << 18 << 0 << 18 << 60;
    QTest::newRow("outer int min") << low << 18 << 0 << 18 << 60;
    QTest::newRow("both int min") << low << low << 0 << 0 << 78;
    // The clamped width still makes the side negative, -4018, and the bar is painted in that state
    // too.
    QTest::newRow("inner int max") << 18 << high << 18 << 4096 << 80 - 2 - 4096;
    QTest::newRow("both int max") << high << high << 4096 << 4096 << 80 - 2 - 4096;
}

void tst_RCTQSlider::roundWidths()
{
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(int, storedOuter);
    QFETCH(int, storedInner);
    QFETCH(int, side);

    RCTQRoundProgressBar bar(nullptr);
    bar.resize(100, 80);
    // Turns on the outer ring and the dot, so that the grab at the end paints with the widths
    // under test.
    bar.setControlFlags(RoundProgressBar::ShowOuter | RoundProgressBar::ShowDot);
    // setProperty returns true only for a declared property. A misspelt name would merely create a
    // dynamic one, and the check would catch it.
    QVERIFY(bar.setProperty("outterWidth", outer));
    QVERIFY(bar.setProperty("innerWidth", inner));
    QCOMPARE(bar.property("outterWidth").toInt(), storedOuter);
    QCOMPARE(bar.property("innerWidth").toInt(), storedInner);
    QCOMPARE(bar.squareSide(), side);
    QVERIFY(!bar.grab().isNull());
}

void tst_RCTQSlider::roundPaints()
{
    // The arc runs clockwise from 12 o'clock: at 75 the left side (9 o'clock)
    // is inner colour, the top-left quarter only track colour.
    RCTQRoundProgressBar bar(nullptr);
    bar.setProperty("innerColor", QColor(Qt::red));
    bar.setProperty("outterColor", QColor(Qt::blue));
    // Text in the middle is switched off so that only the ring is painted.
    bar.setProperty("textVisible", false);
    bar.resize(100, 100);
    const QImage image = bar.grab().toImage();
    const int m = bar.squareMargin();
    const int side = bar.squareSide();
    // The centre is counted from the margin, the way the square is placed, and not from the middle
    // of the widget.
    const QPoint centre(m + side / 2, m + side / 2);
    QCOMPARE(image.pixelColor(m, centre.y()), QColor(Qt::red)); // 9 o'clock
    QCOMPARE(image.pixelColor(m + side, centre.y()), QColor(Qt::red)); // 3 o'clock
    // The factor is the cosine of 45 degrees, which puts the point on the ring's diagonal. With a
    // side of 80 and a margin of 10, d is 28 and the pixel is at 22,22.
    const int d = int(side / 2 * 0.7071);
    QCOMPARE(image.pixelColor(centre.x() - d, centre.y() - d), QColor(Qt::blue)); // between 9 and 12
    // With an empty range only the track shows.
    bar.setProperty("maximum", 0);
    const QImage empty = bar.grab().toImage();
    // The same pixel was the inner colour before, so the change comes from the range alone.
    QCOMPARE(empty.pixelColor(m, centre.y()), QColor(Qt::blue));
}

QTEST_MAIN(tst_RCTQSlider)
#include "tst_rctqslider.moc"
