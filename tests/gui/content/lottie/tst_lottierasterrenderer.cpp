// The element tree and the raster renderer: 64x64 frames of one-element
// fixtures compared with rlottie's rendering of the same document, and the
// renderer's own rules (mattes at scale 2, repeater copies, fill effects).
#include "lottiefixtures.h"
#include "lottieoracle.h"

#include "content/lottie/bmlayer.h"

#include <QtTest/QtTest>

using namespace Lf;

// Renders small documents and checks the pixels. matchesReference() compares whole frames with
// rlottie's; most other tests probe single pixels at places where a right and a wrong rendering
// differ. On the 64x64 canvas at size 64 a document unit is a pixel, so the expected positions can
// be worked out from the fixture's numbers. Three tests skip documents and use the elements
// directly: the image, the transforms and the trim path.
class tst_LottieRasterRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesReference_data();
    void matchesReference();
    void matteAtScaleTwo();
    void twoMattePairs();
    void roundCorners();
    void repeaterCopies();
    void repeaterOfNoCopies();
    void repeaterStaysInItsGroup();
    void fillEffectKeepsBrush();
    void emptyMatteHidesItsLayer();
    void imageTopLeftTruncated();
    void skewZeroIsBasicTransform();
    void trimKeepsCurves_data();
    void trimKeepsCurves();
};

namespace {

// Keeps the order of the list, on which both the stacking and the pairing of mattes with their
// layers depend.
QJsonArray layers(std::initializer_list<QJsonObject> list)
{
    QJsonArray a;
    for (const QJsonObject &o : list)
        a.append(o);
    return a;
}

// `c` is the centre, not a corner: centre (4, 4) with size 8x8 covers 0 to 8 both ways.
QJsonObject filledRect(QPointF c, QSizeF s, double r = 1, double g = 0, double b = 0)
{
    return group({rect(c, s), fill(r, g, b)});
}

QRgb pixel(const QImage &image, int x, int y) { return image.pixel(x, y); }

} // namespace

void tst_LottieRasterRenderer::matchesReference_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("frame");

    const QPointF c(32, 32);
    QTest::newRow("rect") << document(layers({shapeLayer({filledRect({30, 34}, {30, 20})})})) << 0;
    QTest::newRow("ellipse") << document(layers({shapeLayer({group({ellipse(c, {40, 24}), fill(0, 0, 1)})})})) << 0;
    QTest::newRow("rounded rect") << document(layers({shapeLayer({group({rect(c, {44, 44}, 12), fill(0, 1, 0)})})})) << 0;
    QTest::newRow("free-form") << document(layers({shapeLayer({group(
        {path({{8, 56}, {32, 6}, {56, 56}}, true), fill(1, 1, 0)})})})) << 0;
    // Tangents are relative to their vertex: the first curve leaves (10, 32) towards (10, 12) and
    // reaches (54, 32) from (54, 12).
    QTest::newRow("bezier outline") << document(layers({shapeLayer({group({QJsonObject{
        {"ty", "sh"}, {"ks", k(QJsonObject{{"c", true},
                                          {"v", QJsonArray{nums({10, 32}), nums({54, 32})}},
                                          {"i", QJsonArray{nums({0, 20}), nums({0, -20})}},
                                          {"o", QJsonArray{nums({0, -20}), nums({0, 20})}}})}},
        fill(0, 0.5, 1)})})})) << 0;
    QTest::newRow("stroke") << document(layers({shapeLayer({group({ellipse(c, {40, 40}), stroke(1, 0, 1, 6)})})})) << 0;
    QTest::newRow("fill and stroke") << document(layers({shapeLayer({group(
        {rect(c, {30, 30}), stroke(0, 0, 0, 4), fill(1, 0.5, 0)})})})) << 0;
    QTest::newRow("fill opacity") << document(layers({shapeLayer({group({rect(c, {40, 40}), fill(0, 0, 1, 50)})})})) << 0;
    // Two stops, each an offset and a colour: red at 0 and blue at 1.
    QJsonObject linear{{"ty", "gf"}, {"t", 1}, {"o", k(100)}, {"s", k({8, 0})}, {"e", k({56, 0})},
                       {"g", QJsonObject{{"p", 2}, {"k", k({0, 1, 0, 0, 1, 0, 0, 1})}}}};
    QTest::newRow("linear gradient") << document(layers({shapeLayer({group({rect(c, {48, 48}), linear})})})) << 0;
    QJsonObject radial = linear;
    radial.insert("t", 2);
    radial.insert("s", k({32, 32}));
    // The end point lies 24 from the centre while the rectangle reaches 30, so the area beyond the
    // last stop is compared as well.
    radial.insert("e", k({56, 32}));
    QTest::newRow("radial gradient") << document(layers({shapeLayer({group({rect(c, {60, 60}), radial})})})) << 0;
    // The anchor is taken off before scaling: the centre lands at 32 - 1.5 * 5 = 24.5 across and
    // 32 - 2 * 5 = 22 down, with a size of 30x20.
    QTest::newRow("layer transform") << document(layers({shapeLayer(
        {filledRect({0, 0}, {20, 10})},
        {{"ks", transform({{"a", k({5, 5})}, {"p", k({32, 32})}, {"s", k({150, 200})}})}})})) << 0;
    QTest::newRow("group transform and opacity") << document(layers({shapeLayer({group(
        {rect({0, 0}, {20, 20}), fill(0, 1, 0)},
        shapeTransform({{"p", k({20, 40})}, {"r", k(45)}, {"o", k(50)}}))})})) << 0;
    QTest::newRow("layer opacity") << document(layers({shapeLayer({filledRect(c, {40, 40}, 0, 0, 0)},
                                                                  {{"ks", transform({{"o", k(40)}})}})})) << 0;
    // The child inherits position and scale: its centre (5, 5) becomes (30, 20) and its side grows
    // from 10 to 20.
    QJsonObject nullLayer{{"ty", 3}, {"ind", 7}, {"ip", 0}, {"op", 60}, {"st", 0},
                          {"ks", transform({{"p", k({20, 10})}, {"s", k({200, 200})}})}};
    QTest::newRow("parent null layer") << document(layers({nullLayer, shapeLayer({filledRect({5, 5}, {10, 10})},
                                                                                 {{"parent", 7}, {"ind", 2}})})) << 0;
    // The position is given as two separate properties, x and y, instead of one pair.
    QTest::newRow("split position") << document(layers({shapeLayer({filledRect({0, 0}, {16, 16})},
        {{"ks", transform({{"p", QJsonObject{{"s", true}, {"x", k(40)}, {"y", k(20)}}}})}})})) << 0;
    // Halfway between the keyframes the square is at (30, 30).
    QTest::newRow("linear keyframes") << document(layers({shapeLayer({filledRect({0, 0}, {16, 16})},
        {{"ks", transform({{"p", keys({{0, nums({10, 10})}, {10, nums({50, 50})}})}})}})})) << 5;
    // One frame before the next keyframe the square must still be at (10, 10); interpolated it
    // would be at (46, 46).
    QTest::newRow("hold keyframes") << document(layers({shapeLayer({filledRect({0, 0}, {16, 16})},
        {{"ks", transform({{"p", keys({{0, nums({10, 10})}, {10, nums({50, 50})}}, true)}})}})})) << 9;
    // Frame 3 and not 5: this curve is symmetric, so halfway it gives the same position as a
    // linear one and would prove nothing.
    QTest::newRow("bezier easing") << document(layers({shapeLayer({filledRect({0, 0}, {16, 16})},
        {{"ks", transform({{"p", keys({{0, nums({10, 32})}, {10, nums({54, 32})}}, false, {0.8, 0}, {0.2, 1})}})}})})) << 3;
    QTest::newRow("animated fill colour") << document(layers({shapeLayer({group(
        {rect(c, {40, 40}), QJsonObject{{"ty", "fl"}, {"o", k(100)},
                                       {"c", keys({{0, nums({1, 0, 0, 1})}, {10, nums({0, 0, 1, 1})}})}}})})})) << 5;
    // The layer starts at frame 10, so frame 5 is empty. matchesReference() knows this row by its
    // name.
    QTest::newRow("layer time span") << document(layers({shapeLayer({filledRect(c, {40, 40})}, {{"ip", 10}})})) << 5;
    // The line is 48 long; 25 to 75 percent leaves the part from x = 20 to x = 44.
    QTest::newRow("trim path") << document(layers({shapeLayer({group(
        {path({{8, 32}, {56, 32}}, false), stroke(0, 0, 0, 6),
         QJsonObject{{"ty", "tm"}, {"s", k(25)}, {"e", k(75)}, {"o", k(0)}, {"m", 1}}})})})) << 0;
    // Round caps make the ends of the trimmed ring visible. The offset of 200 degrees is about
    // 55.6 percent, so the kept part runs from 65.6 to 125.6 percent, over the point where the
    // outline closes.
    QJsonObject wideRing = stroke(0, 0.5, 1, 10);
    wideRing.insert("lc", 2);
    QTest::newRow("trim path of a wide ring") << document(layers({shapeLayer({group(
        {ellipse(c, {44, 44}), wideRing,
         QJsonObject{{"ty", "tm"}, {"s", k(10)}, {"e", k(70)}, {"o", k(200)}, {"m", 1}}})})})) << 0;
    // The copies have their centres at x = 8, 24 and 40.
    QTest::newRow("repeater") << document(layers({shapeLayer({group(
        {rect({8, 32}, {8, 8}), fill(1, 0, 0),
         QJsonObject{{"ty", "rp"}, {"c", k(3)}, {"o", k(0)},
                     {"tr", QJsonObject{{"p", k({16, 0})}, {"a", k({0, 0})}, {"s", k({100, 100})}, {"r", k(0)},
                                        {"so", k(100)}, {"eo", k(100)}}}}})})})) << 0;
    // Copies turned about the repeater's anchor; copies of a group that has
    // a transform of its own (turned, scaled about its anchor), moved in the
    // repeater's group; a fractional scale per copy with an offset.
    const auto repeater = [](int copies, double offset, QJsonObject tr) {
        return QJsonObject{{"ty", "rp"}, {"c", k(copies)}, {"o", k(offset)}, {"m", 1}, {"tr", tr}};
    };
    // Each step is a quarter turn about the canvas centre: a square at (32, 12) comes again at
    // (52, 32), (32, 52) and (12, 32).
    const QJsonObject quarterTurns{{"ty", "tr"}, {"p", k({0, 0})}, {"a", k({32, 32})}, {"s", k({100, 100})},
                                   {"r", k(90)}, {"so", k(100)}, {"eo", k(100)}};
    QTest::newRow("repeater about its anchor") << document(layers({shapeLayer({group(
        {rect({32, 12}, {8, 8}), fill(1, 0, 0), repeater(4, 0, quarterTurns)})})})) << 0;
    QTest::newRow("repeater of a turned group") << document(layers({shapeLayer({group(
        {group({rect({0, 0}, {8, 8}), fill(1, 0, 0)}, shapeTransform({{"p", k({32, 12})}, {"r", k(20)}})),
         repeater(4, 0, quarterTurns)})})})) << 0;
    // The group's own anchor and scale put the square's centre at 32 - 1.5 * 4 = 26 and 12 - 4 =
    // 8, before the repeater turns it.
    QTest::newRow("repeater of a scaled group") << document(layers({shapeLayer({group(
        {group({rect({0, 0}, {8, 8}), fill(1, 0, 0)},
               shapeTransform({{"p", k({32, 12})}, {"a", k({4, 4})}, {"s", k({150, 100})}})),
         repeater(4, 0, quarterTurns)})})})) << 0;
    // With an offset of 1 the first copy has already been moved, turned and scaled by one step.
    QTest::newRow("repeater scaling with an offset") << document(layers({shapeLayer({group(
        {group({ellipse({0, 0}, {10, 6}), fill(0, 0, 1)}, shapeTransform({{"p", k({32, 16})}, {"r", k(30)}})),
         repeater(5, 1, QJsonObject{{"ty", "tr"}, {"p", k({2, 3})}, {"a", k({32, 32})}, {"s", k({90, 90})},
                                    {"r", k(60)}, {"so", k(100)}, {"eo", k(30)}})})})})) << 0;
    QTest::newRow("repeater fading in") << document(layers({shapeLayer({group(
        {rect({8, 32}, {8, 8}), fill(1, 0, 0),
         repeater(4, 0, QJsonObject{{"ty", "tr"}, {"p", k({14, 0})}, {"a", k({0, 0})}, {"s", k({100, 100})},
                                    {"r", k(0)}, {"so", k(0)}, {"eo", k(100)}})})})})) << 0;
    // A solid is placed by its corner, not its centre: it covers 10 to 40 across and 10 to 30
    // down.
    QTest::newRow("solid layer") << document(layers({QJsonObject{{"ty", 1}, {"ind", 1}, {"ip", 0}, {"op", 60}, {"st", 0},
                                                                 {"sw", 30}, {"sh", 20}, {"sc", "#00ff00"},
                                                                 {"ks", transform({{"p", k({10, 10})}})}}})) << 0;
    // The squares overlap from 25 to 39 both ways, where the colour tells which one is on top. The
    // next row asks the same of two groups within one layer.
    QTest::newRow("stacked layers") << document(layers({shapeLayer({filledRect({24, 24}, {30, 30}, 0, 0, 1)}),
                                                        shapeLayer({filledRect({40, 40}, {30, 30})})})) << 0;
    QTest::newRow("stacked items") << document(layers({shapeLayer({filledRect({24, 24}, {30, 30}, 0, 0, 1),
                                                                   filledRect({40, 40}, {30, 30})})})) << 0;
}

void tst_LottieRasterRenderer::matchesReference()
{
    QFETCH(QByteArray, json);
    QFETCH(int, frame);
    const QImage ours = LottieOracle::ours(json, frame, 64);
    const QImage reference = LottieOracle::reference(json, frame, 64);
    const qreal mismatch = LottieOracle::mismatch(ours, reference);
    // Comes before the check below, because a failing QVERIFY2 returns at once and no picture
    // would be written.
    if (mismatch > 0.03) {
        // Side by side, four times larger, for a look at the difference.
        QImage pair(64 * 8 + 8, 64 * 4, QImage::Format_ARGB32_Premultiplied);
        // Two pictures of 256 pixels with a gap of 8 between them, which makes the 520 pixels of
        // width.
        pair.fill(Qt::white);
        QPainter painter(&pair);
        painter.drawImage(QRect(0, 0, 256, 256), ours);
        painter.drawImage(QRect(264, 0, 256, 256), reference);
        painter.end();
        pair.save(QDir::temp().filePath(QStringLiteral("lottie-%1.png").arg(QTest::currentDataTag())));
    }
    // `mismatch` is a share from 0 to 1: up to 3 percent of the pixels may differ.
    QVERIFY2(mismatch <= 0.03, qPrintable(QStringLiteral("%1% of pixels differ").arg(mismatch * 100)));
    // Two empty pictures prove nothing, but for the layer out of its span.
    if (QByteArray(QTest::currentDataTag()) != "layer time span")
        QVERIFY(LottieOracle::coverage(reference) > 0.01);
}

void tst_LottieRasterRenderer::matteAtScaleTwo()
{
    // The widget scales the painter to its size: the matte's clip must land
    // where its outline was drawn, not twice as far.
    const QJsonObject matte = shapeLayer({group({ellipse({32, 32}, {40, 40}), fill(1, 1, 1)})}, {{"td", 1}});
    // Mode 1 shows the layer inside the matte, mode 2 outside it.
    for (int mode : {1, 2}) {
        const QByteArray json = document(layers({matte, shapeLayer({filledRect({32, 32}, {64, 30})}, {{"tt", mode}, {"ind", 2}})}));
        // At size 128 the circle has its centre at (64, 64) and a radius of 40. Scaled twice, it
        // would be centred at (128, 128) with radius 80, and (64, 64), about 90 away, would fall
        // outside.
        const QImage ours = LottieOracle::ours(json, 0, 128);
        // Inside the circle and the band: shown only for the alpha matte.
        QCOMPARE(qAlpha(pixel(ours, 64, 64)) > 200, mode == 1);
        // This is (2, 32) on the canvas: within the band but left of the circle, which begins at x
        // = 12.
        QCOMPARE(qAlpha(pixel(ours, 4, 64)) > 200, mode == 2);
    }
}

void tst_LottieRasterRenderer::twoMattePairs()
{
    // Each matte source clips the layer after it in the JSON list only: a
    // square over the upper band, a circle over the lower one.
    const QJsonObject square = shapeLayer({group({rect({32, 16}, {20, 20}), fill(1, 1, 1)})}, {{"td", 1}, {"ind", 1}});
    const QJsonObject circle = shapeLayer({group({ellipse({32, 44}, {16, 16}), fill(1, 1, 1)})}, {{"td", 1}, {"ind", 3}});
    // Source and target alternate, so a clip left over from the first pair would show in the
    // second.
    const QByteArray json = document(layers({square, shapeLayer({filledRect({32, 16}, {64, 8}, 0, 0, 1)}, {{"tt", 1}, {"ind", 2}}),
                                             circle, shapeLayer({filledRect({32, 44}, {64, 8})}, {{"tt", 1}, {"ind", 4}})}));
    const QImage image = LottieOracle::ours(json, 0, 64);
    QCOMPARE(pixel(image, 32, 16), qRgb(0, 0, 255));
    QCOMPARE(qAlpha(pixel(image, 4, 16)), 0);
    QCOMPARE(pixel(image, 32, 44), qRgb(255, 0, 0));
    // At this height the circle spans x = 24 to 40, so 30 is inside and 16 outside. The square
    // ends at y = 26; its clip would leave the lower band empty.
    QCOMPARE(qAlpha(pixel(image, 30, 44)), 255);
    QCOMPARE(qAlpha(pixel(image, 16, 44)), 0);
}

void tst_LottieRasterRenderer::roundCorners()
{
    // Rounded corners ("rd") round the rectangles of their group.
    const QByteArray json = document(layers({shapeLayer({group(
        {rect({32, 32}, {44, 44}), QJsonObject{{"ty", "rd"}, {"r", k(12)}}, fill(0, 1, 0)})})}));
    const QImage image = LottieOracle::ours(json, 0, 64);
    // The square begins at 10. With a radius of 12 the corner's arc is centred at (22, 22), almost
    // 15 from this pixel, so the corner is cut while the edge middles below stay filled.
    QCOMPARE(qAlpha(pixel(image, 11, 11)), 0);
    QCOMPARE(qAlpha(pixel(image, 32, 11)), 255);
    QCOMPARE(qAlpha(pixel(image, 11, 32)), 255);
    // The same as a rectangle with that roundness of its own.
    const QByteArray own = document(layers({shapeLayer({group({rect({32, 32}, {44, 44}, 12), fill(0, 1, 0)})})}));
    QCOMPARE(LottieOracle::mismatch(image, LottieOracle::ours(own, 0, 64), 0), 0.0);
}

void tst_LottieRasterRenderer::repeaterCopies()
{
    // 3 copies, offset 0, 10 px apart; opacity 100 -> 50 -> 0 from start to end.
    const QByteArray json = document(layers({shapeLayer({group(
        {rect({4, 4}, {8, 8}), fill(0, 0, 0),
         QJsonObject{{"ty", "rp"}, {"c", k(3)}, {"o", k(0)},
                     {"tr", QJsonObject{{"p", k({10, 0})}, {"a", k({0, 0})}, {"s", k({100, 100})}, {"r", k(0)},
                                        {"so", k(100)}, {"eo", k(20)}}}}})})}));
    // The opacity goes from 100 to 20 in two steps for three copies: 100, 60 and 20 percent. Of
    // 255 that is 255, 153 and 51. Dividing by the number of copies instead would give about 73
    // and 47 percent for the later two.
    const QImage image = LottieOracle::ours(json, 0, 64);
    QCOMPARE(qAlpha(pixel(image, 4, 4)), 255);
    QVERIFY(qAbs(qAlpha(pixel(image, 14, 4)) - 153) <= 2); // 60 %
    QVERIFY(qAbs(qAlpha(pixel(image, 24, 4)) - 51) <= 2);  // 20 %
    // Where a fourth copy would be.
    QCOMPARE(qAlpha(pixel(image, 34, 4)), 0);
}

void tst_LottieRasterRenderer::repeaterOfNoCopies()
{
    // With a count of 0 the shape itself disappears too: the original counts as the first copy.
    const QByteArray json = document(layers({shapeLayer({group(
        {rect({32, 32}, {40, 40}), fill(0, 0, 0),
         QJsonObject{{"ty", "rp"}, {"c", k(0)}, {"o", k(0)}, {"tr", QJsonObject{{"p", k({10, 0})}}}}})})}));
    QCOMPARE(LottieOracle::coverage(LottieOracle::ours(json, 0, 64)), 0.0);
}

void tst_LottieRasterRenderer::repeaterStaysInItsGroup()
{
    // A sibling group after the repeater's group is drawn once.
    const QByteArray json = document(layers({shapeLayer(
        {filledRect({4, 40}, {8, 8}),
         group({rect({4, 4}, {8, 8}), fill(0, 0, 0),
                QJsonObject{{"ty", "rp"}, {"c", k(3)}, {"o", k(0)},
                            {"tr", QJsonObject{{"p", k({10, 0})}, {"s", k({100, 100})}}}}})})}));
    const QImage image = LottieOracle::ours(json, 0, 64);
    // The third copy is fully opaque although this repeater names no opacities, so missing ones
    // count as 100 percent.
    QCOMPARE(qAlpha(pixel(image, 24, 4)), 255);
    QCOMPARE(qAlpha(pixel(image, 4, 40)), 255);
    // A second copy of the sibling would be drawn here.
    QCOMPARE(qAlpha(pixel(image, 14, 40)), 0);
    QVERIFY(LottieOracle::mismatch(image, LottieOracle::reference(json, 0, 64)) <= 0.03);
}

void tst_LottieRasterRenderer::fillEffectKeepsBrush()
{
    // The entries are found by their place in the list, which is why the unused ones are filled
    // in: the third is the colour, here green, and the seventh the opacity.
    QJsonObject effect{{"ty", 21}, {"nm", "Fill"},
                       {"ef", QJsonArray{QJsonObject{{"ty", 10}}, QJsonObject{{"ty", 7}},
                                         QJsonObject{{"ty", 2}, {"v", k({0, 1, 0, 1})}}, QJsonObject{{"ty", 7}},
                                         QJsonObject{{"ty", 0}}, QJsonObject{{"ty", 0}},
                                         QJsonObject{{"ty", 0}, {"v", k(1)}}}}};
    const QByteArray json = document(layers(
        {shapeLayer({filledRect({16, 16}, {16, 16}, 1, 0, 0)}, {{"ef", QJsonArray{effect}}}),
         shapeLayer({filledRect({48, 48}, {16, 16}, 1, 0, 0)}, {{"ind", 2}})}));
    const QImage image = LottieOracle::ours(json, 0, 64);
    QCOMPARE(pixel(image, 16, 16), qRgb(0, 255, 0));
    // The sibling layer after the effect's layer fills again.
    QCOMPARE(pixel(image, 48, 48), qRgb(255, 0, 0));
}

void tst_LottieRasterRenderer::emptyMatteHidesItsLayer()
{
    // A matte source without outlines hides its pair, and only its pair.
    const QJsonObject matte = shapeLayer({group({fill(1, 1, 1)})}, {{"td", 1}, {"ind", 1}});
    // An empty outline must clip everything away. Taken as no clip at all, it would show the layer
    // at (16, 16).
    const QByteArray json = document(layers({matte, shapeLayer({filledRect({16, 16}, {16, 16})}, {{"tt", 1}, {"ind", 2}}),
                                             shapeLayer({filledRect({48, 48}, {16, 16})}, {{"ind", 3}})}));
    const QImage image = LottieOracle::ours(json, 0, 64);
    QCOMPARE(qAlpha(pixel(image, 16, 16)), 0);
    QCOMPARE(qAlpha(pixel(image, 48, 48)), 255);
}

void tst_LottieRasterRenderer::imageTopLeftTruncated()
{
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    // Truncation goes towards zero: 10.7 becomes 10 and -3.4 becomes -3. Rounding would start at
    // column 11, and flooring to -4 would leave row 0 empty, so the pixel (10, 0) rules out both.
    BMImage element(picture, QPointF(10.7, -3.4), 0);
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        LottieRasterRenderer renderer(&painter);
        element.render(renderer);
    }
    QCOMPARE(pixel(image, 10, 0), qRgb(0, 0, 255));
    QCOMPARE(qAlpha(pixel(image, 9, 0)), 0);
    QCOMPARE(qAlpha(pixel(image, 10, 1)), 0); // rows -3 .. 0
}

void tst_LottieRasterRenderer::skewZeroIsBasicTransform()
{
    // The skew axis is set while the skew is 0, so an axis that had an effect of its own would
    // show.
    const QJsonObject values = transform({{"a", k({3, 4})}, {"p", k({20, 10})}, {"r", k(30)}, {"s", k({150, 50})},
                                          {"sk", k(0)}, {"sa", k(45)}});
    BMShapeTransform shape(values);
    BMBasicTransform basic(values);
    // The transforms hold no values for a frame until they are evaluated, so this comes before
    // they are applied.
    shape.evaluate(0);
    basic.evaluate(0);
    QTransform a, b;
    applyBMTransform(&a, shape, true);
    applyBMTransform(&b, basic, false);
    // QTransform compares its numbers exactly, so a zero skew may not even add a rounding error.
    QCOMPARE(a, b);
    // A skew moves points along the skew axis.
    BMShapeTransform skewed(transform({{"sk", k(30)}, {"sa", k(0)}}));
    skewed.evaluate(0);
    QTransform s;
    applyBMTransform(&s, skewed, true);
    // The point lies off the skew axis; the origin would stay where it is under any skew.
    QVERIFY(s.map(QPointF(0, 10)) != QPointF(0, 10));
}

void tst_LottieRasterRenderer::trimKeepsCurves_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("offset");
    QTest::newRow("a quarter") << 0.0 << 25.0 << 0.0;
    QTest::newRow("most of it") << 5.0 << 95.0 << 0.0;
    // 180 degrees is half the outline, so 60 to 90 percent becomes 110 to 140, which has to wrap
    // round to 10 to 40.
    QTest::newRow("across the end") << 60.0 << 90.0 << 180.0;
}

void tst_LottieRasterRenderer::trimKeepsCurves()
{
    // A trimmed circle stays made of curves: stroking many short lines with
    // a wide pen costs several times more than the curves they follow.
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, offset);
    BMTrimPath trim(QJsonObject{{"ty", "tm"}, {"s", k(start)}, {"e", k(end)}, {"o", k(offset)}, {"m", 1}});
    trim.updateProperties(0);
    QPainterPath circle;
    // Qt builds an ellipse from four cubic curves, 13 path elements with the opening move.
    circle.addEllipse(QPointF(0, 0), 100, 100);
    const QPainterPath trimmed = trim.trim(circle);
    int curves = 0;
    // A cubic curve takes three elements, of which only the first has this type, so the sum counts
    // curves and not their control points.
    for (int i = 0; i < trimmed.elementCount(); ++i)
        curves += trimmed.elementAt(i).type == QPainterPath::CurveToElement;
    // Room for six curves of three elements and two moves, 20 in all; an outline flattened to
    // short lines would need far more.
    QVERIFY2(trimmed.elementCount() <= 3 * 6 + 2, qPrintable(QString::number(trimmed.elementCount())));
    QVERIFY(curves >= 1);
    // The kept length, and every point of it on the circle.
    const qreal expected = circle.length() * (end - start) / 100;
    // Within one percent: for 60 to 90 the kept length is about 188.5 of 628.3.
    QVERIFY2(qAbs(trimmed.length() - expected) < expected * 0.01,
             qPrintable(QStringLiteral("%1 against %2").arg(trimmed.length()).arg(expected)));
    // The step of 0.125 is exact in binary, so the loop does reach 1 and tests nine points with
    // both ends.
    for (qreal t = 0; t <= 1; t += 0.125)
        QVERIFY(qAbs(QLineF(QPointF(0, 0), trimmed.pointAtPercent(t)).length() - 100) < 0.5);
}

QTEST_MAIN(tst_LottieRasterRenderer)
#include "tst_lottierasterrenderer.moc"
