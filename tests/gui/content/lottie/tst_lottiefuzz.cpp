// A fuzzed corpus of Lottie documents: mutated fixtures are read, built,
// evaluated and painted, and nothing may crash (the sanitizers watch).
#include "lottiefixtures.h"
#include "lottieoracle.h"

#include "content/lottie/lottieanimation.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

using namespace Lf;

// Puts damaged documents through the whole path from text to pixels. seeds() supplies intact
// documents, the two tests spoil them in different ways, and exercise() reads, evaluates and
// paints the result at several frames. No picture is compared: a run passes when it gets to its
// end. hostileValues() also loads its spoiled seeds into the widget.
class tst_LottieFuzz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mutatedDocuments();
    void hostileValues();
};

namespace {

// Seed documents that use every element kind.
QList<QByteArray> seeds()
{
    const QJsonObject tr = shapeTransform({{"sk", k(20)}, {"sa", k(30)}, {"r", keys({{0, 0}, {10, 90}})}});
    // "p" counts two colour stops of four numbers; the four numbers after them are opacity stops.
    const QJsonObject gradient{{"ty", "gf"}, {"t", 2}, {"s", k({8, 8})}, {"e", k({40, 40})}, {"h", k(30)}, {"a", k(20)},
                               {"g", QJsonObject{{"p", 2}, {"k", k({0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0.5})}}}};
    const QJsonObject repeater{{"ty", "rp"}, {"c", k(4)}, {"o", k(1)},
                               {"tr", QJsonObject{{"p", k({5, 0})}, {"r", k(10)}, {"s", k({90, 90})}, {"so", k(100)}, {"eo", k(10)}}}};
    const QJsonObject trim{{"ty", "tm"}, {"s", keys({{0, 0}, {20, 50}})}, {"e", k(80)}, {"o", k(45)}, {"m", 2}};
    const QJsonArray shapes{group({path({{1, 2}, {30, 40}, {50, 8}}, true), rect({20, 20}, {10, 30}, 4), ellipse({30, 30}, {9, 12}),
                                   QJsonObject{{"ty", "rd"}, {"r", k(3)}}, stroke(0, 0, 1, 3), fill(1, 0, 0, 60), gradient,
                                   repeater, trim},
                                  tr)};
    // The colour sits in the third entry and the list ends there, so reading later entries has to
    // cope with their absence.
    const QJsonObject effect{{"ty", 21}, {"ef", QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{{"ty", 2}, {"v", k({0, 1, 0, 1})}}}}};
    const QJsonObject null{{"ty", 3}, {"ind", 9}, {"ip", 0}, {"op", 60}, {"ks", transform({{"p", k({3, 3})}})}};
    return {document({null, shapeLayer(shapes, {{"parent", 9}, {"ef", QJsonArray{effect}}})}),
            document({shapeLayer(shapes, {{"td", 1}}), shapeLayer(shapes, {{"tt", 2}, {"ind", 2}}),
                      QJsonObject{{"ty", 2}, {"refId", "x"}, {"ip", 0}, {"op", 9}, {"ks", transform()}}},
                     {{"assets", QJsonArray{QJsonObject{{"id", "x"}, {"p", "data:image/png;base64,AAAA"}}}}})};
}

void exercise(const QByteArray &json)
{
    // Many mutations are no longer valid documents. No tree is a normal outcome here and ends the
    // case.
    const std::unique_ptr<BMBase> root = LottieOracle::blueprint(json);
    if (!root)
        return;
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // Frames before the start, within the range and far beyond it. The tree is built once and
    // evaluated anew for every frame, so values left over from one frame meet the next.
    for (int frame : {-3, 0, 7, 59, 1000000}) {
        image.fill(Qt::transparent);
        LottieOracle::paint(*LottieOracle::evaluate(*root, frame), frame, QSizeF(64, 64), &image);
    }
}

} // namespace

void tst_LottieFuzz::initTestCase()
{
    // Bad documents log; the run is about crashes.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.lottieqt.*=false"));
}

void tst_LottieFuzz::mutatedDocuments()
{
    // A fixed seed gives the same 1500 documents in each run, so a crash can be repeated.
    QRandomGenerator random(20240611);
    const QList<QByteArray> corpus = seeds();
    const QByteArray tokens[] = {"-1", "1e308", "-1e308", "null", "\"x\"", "[]", "{}", "[[[[1]]]]", "0", "1000000000",
                                 "true", "[1e308,-1e308]"};
    for (int i = 0; i < 1500; ++i) {
        QByteArray json = corpus.at(i % corpus.size());
        // One to four edits, piled on the same copy.
        const int edits = 1 + random.bounded(4);
        for (int e = 0; e < edits; ++e) {
            // Needs a non-empty text, since bounded() wants a positive limit; the check at the end
            // of the loop keeps it so.
            const int at = random.bounded(json.size());
            switch (random.bounded(4)) {
            case 0: // a byte flipped
                json[at] = char(random.bounded(256));
                break;
            case 1: // a cut
                json.truncate(at);
                break;
            case 2: { // a number or value replaced by a hostile one
                // Takes the digits from `at` onwards, so hitting the second digit of 60 keeps the
                // 6 in front of the new token. Where no digit stands, one byte is replaced.
                int end = at;
                while (end < json.size() && (QChar::fromLatin1(json.at(end)).isDigit() || json.at(end) == '.'))
                    ++end;
                json.replace(at, qMax(1, end - at), tokens[random.bounded(int(std::size(tokens)))]);
                break;
            }
            default: // a piece repeated
                json.insert(at, json.mid(random.bounded(json.size()), random.bounded(200)));
                break;
            }
            // A cut at position 0 leaves nothing to edit. The empty text is still exercised.
            if (json.isEmpty())
                break;
        }
        exercise(json);
    }
}

void tst_LottieFuzz::hostileValues()
{
    // Values of the wrong kind in every place a value is read.
    for (const QByteArray &seed : seeds()) {
        for (const QByteArray &value : {QByteArray("\"text\""), QByteArray("null"), QByteArray("-5"),
                                        QByteArray("1e308"), QByteArray("{\"a\":1,\"k\":[{\"t\":5},{\"t\":1,\"s\":7}]}")}) {
            QByteArray json = seed;
            // The new value takes the place of "k" and the old one slides under "x", so the
            // document stays well formed. This depends on the exact text the fixtures produce:
            // with other spacing or key order nothing would be replaced and the seeds would run
            // unchanged.
            json.replace("{\"a\":0,\"k\":", "{\"a\":0,\"k\":" + value + ",\"x\":");
            exercise(json);
            LottieAnimation widget;
            widget.setProperty("autoPlay", false);
            widget.load(json);
            widget.resize(16, 16);
            widget.grab();
        }
    }
    // A copy count, image size and group depth beyond their bounds.
    exercise(document({shapeLayer({group({rect({1, 1}, {1, 1}), fill(1, 0, 0),
                                          QJsonObject{{"ty", "rp"}, {"c", k(1e9)}, {"tr", QJsonObject()}}})})}));
    // Forty more groups are wrapped around this one, far deeper than the seeds go.
    QJsonObject deep = group({rect({1, 1}, {1, 1})});
    for (int i = 0; i < 40; ++i)
        deep = group({deep});
    exercise(document({shapeLayer({deep})}));
}

QTEST_MAIN(tst_LottieFuzz)
#include "tst_lottiefuzz.moc"
