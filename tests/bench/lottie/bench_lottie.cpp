// Our Lottie element tree and raster renderer beside rlottie on the same
// documents, in one run, both sides in turns: wall and CPU time per frame
// (rlottie rasterises on a pool of threads, we draw on one), the time to
// read a large document, and a check that both drew the same pictures.
// Run by scripts/bench-lottie.sh.
#include "../../gui/content/lottie/lottiefixtures.h"
#include "../../gui/content/lottie/lottieoracle.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Lf;

namespace {

constexpr int Side = 512;
constexpr int Frames = 60;
constexpr int Layers = 50;
// Share of differing pixels above which the two sides drew different work.
constexpr qreal MaxMismatch = 0.03;

// 50 layers, each a group with an animated ellipse or rounded rectangle, a
// fill and every third a stroke, moving, turning and growing over the 60
// frames. "ddd": 0 on every layer: rlottie leaves out the rotation of a
// layer that does not say it is 2D.
QByteArray fiftyLayers()
{
    QJsonArray layers;
    for (int i = 0; i < Layers; ++i) {
        const double x = 40 + (i * 37) % 432, y = 40 + (i * 71) % 432;
        QJsonArray items{i % 2 ? ellipse({0, 0}, {60, 40}) : rect({0, 0}, {50, 50}, 8),
                         fill((i % 5) / 5.0, (i % 7) / 7.0, (i % 3) / 3.0, 80)};
        if (i % 3 == 0)
            items.insert(1, stroke(0, 0, 0, 3));
        const QJsonObject ks = transform({{"p", keys({{0, nums({x, y})}, {30, nums({Side - x, Side - y})}, {59, nums({x, y})}},
                                                     false, {0.4, 0}, {0.6, 1})},
                                          {"r", keys({{0, 0}, {59, 360}})},
                                          {"s", keys({{0, nums({100, 100})}, {30, nums({150, 150})}, {59, nums({100, 100})}})}});
        layers.append(shapeLayer({group(items)},
                                 {{"ind", i + 1}, {"ddd", 0}, {"nm", QStringLiteral("layer %1").arg(i)}, {"ks", ks}}));
    }
    return document(layers, {{"w", Side}, {"h", Side}, {"op", Frames - 1}});
}

// A loading spinner: four rings with wide round-capped strokes whose trim
// paths chase each other round, the layer turning.
QByteArray spinner()
{
    QJsonArray layers;
    for (int i = 0; i < 4; ++i) {
        const double d = 420 - i * 90;
        const QJsonObject trim{{"ty", "tm"}, {"m", 1}, {"o", keys({{0, 0}, {59, 360 + i * 90}})},
                               {"s", keys({{0, 0}, {30, 60}, {59, 0}}, false, {0.4, 0}, {0.6, 1})},
                               {"e", keys({{0, 10}, {30, 95}, {59, 10}}, false, {0.4, 0}, {0.6, 1})}};
        QJsonObject ring = stroke(0.2 * i, 0.5, 1 - 0.2 * i, 36);
        ring.insert("lc", 2);
        const QJsonObject ks = transform({{"p", k({Side / 2, Side / 2})}, {"r", keys({{0, 0}, {59, 360 - i * 45}})}});
        layers.append(shapeLayer({group({ellipse({0, 0}, {d, d}), ring, trim})},
                                 {{"ind", i + 1}, {"ddd", 0}, {"nm", QStringLiteral("ring %1").arg(i)}, {"ks", ks}}));
    }
    return document(layers, {{"w", Side}, {"h", Side}, {"op", Frames - 1}});
}

// A document of about 400 kB: many layers of outlines with keyframes.
QByteArray largeDocument()
{
    QJsonArray layers;
    for (int i = 0; i < 240; ++i) {
        QList<QPointF> points;
        for (int p = 0; p < 24; ++p)
            points.append(QPointF((i * 13 + p * 17) % Side, (i * 7 + p * 29) % Side));
        const QJsonObject ks = transform({{"p", keys({{0, nums({10.0 + i, 20})}, {30, nums({200, 10.0 + i})}, {59, nums({10.0 + i, 20})}})},
                                          {"r", keys({{0, 0}, {59, 90}})}});
        layers.append(shapeLayer({group({path(points, true), fill(0.5, (i % 9) / 9.0, 0.2), stroke(0, 0, 0, 2)})},
                                 {{"ind", i + 1}, {"ddd", 0}, {"ks", ks}}));
    }
    return document(layers, {{"w", Side}, {"h", Side}, {"op", Frames - 1}});
}

qint64 nowNs(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Wall and CPU time of one call (CPU time of the whole process, so that
// work on helper threads counts).
struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

template<typename F>
Cost measure(F &&work)
{
    const qint64 wall = nowNs(CLOCK_MONOTONIC), cpu = nowNs(CLOCK_PROCESS_CPUTIME_ID);
    work();
    return {(nowNs(CLOCK_MONOTONIC) - wall) / 1e6, (nowNs(CLOCK_PROCESS_CPUTIME_ID) - cpu) / 1e6};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Side2
{
    std::vector<double> wall, cpu, prepare;
    void add(const Cost &c, double prepareMs = 0)
    {
        wall.push_back(c.wallMs);
        cpu.push_back(c.cpuMs);
        prepare.push_back(prepareMs);
    }
};

std::unique_ptr<rlottie::Animation> loadRlottie(const QByteArray &json, const std::string &key)
{
    return rlottie::Animation::loadFromData(LottieOracle::typeFirst(QJsonDocument::fromJson(json).object()).toStdString(),
                                            key, "", false);
}

// The largest share of differing pixels over a few frames at full size.
qreal worstMismatch(const QByteArray &json)
{
    qreal worst = 0;
    for (int frame : {0, Frames / 3, 2 * Frames / 3})
        worst = qMax(worst, LottieOracle::mismatch(LottieOracle::ours(json, frame, Side), LottieOracle::reference(json, frame, Side)));
    return worst;
}

// One play of all frames by each side, in turns; medians per frame.
bool compare(const char *name, const QByteArray &json, int rounds)
{
    const qreal mismatch = worstMismatch(json);
    const std::unique_ptr<BMBase> blueprint = LottieOracle::blueprint(json);
    const auto reference = loadRlottie(json, name);
    if (!blueprint || !reference) {
        std::printf("%s: a side did not load\n", name);
        return false;
    }
    QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
    const auto ours = [&](double *prepareMs) {
        return measure([&] {
            qint64 prepare = 0;
            for (int frame = 0; frame < Frames; ++frame) {
                const qint64 start = nowNs(CLOCK_MONOTONIC);
                const std::unique_ptr<BMBase> tree = LottieOracle::evaluate(*blueprint, frame);
                prepare += nowNs(CLOCK_MONOTONIC) - start;
                image.fill(Qt::transparent);
                LottieOracle::paint(*tree, frame, QSizeF(Side, Side), &image);
            }
            *prepareMs = prepare / 1e6;
        });
    };
    const auto theirs = [&] {
        return measure([&] {
            for (int frame = 0; frame < Frames; ++frame) {
                image.fill(Qt::transparent);
                rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), Side, Side, image.bytesPerLine());
                reference->renderSync(frame, surface, false);
            }
        });
    };
    Side2 a, b;
    for (int r = 0; r < rounds; ++r) {
        double prepare = 0;
        if (r % 2)
            b.add(theirs());
        const Cost mine = ours(&prepare);
        a.add(mine, prepare);
        if (r % 2 == 0)
            b.add(theirs());
    }
    const double ow = median(a.wall) / Frames, oc = median(a.cpu) / Frames, op = median(a.prepare) / Frames;
    const double rw = median(b.wall) / Frames, rc = median(b.cpu) / Frames;
    std::printf("%s: %d frames at %dx%d, medians of %d rounds; pixels differing (worst of 3 frames): %.2f%%%s\n", name, Frames,
                Side, Side, rounds, mismatch * 100, mismatch > MaxMismatch ? "  MISMATCH" : "");
    std::printf("  ours     %6.2f ms wall  %6.2f ms CPU per frame  (prepare %.2f ms)\n", ow, oc, op);
    std::printf("  rlottie  %6.2f ms wall  %6.2f ms CPU per frame\n", rw, rc);
    std::printf("  ours / rlottie: wall %.2f, CPU %.2f\n", ow / rw, oc / rc);
    return mismatch <= MaxMismatch;
}

// Reading a large document: our header read (what load does on the GUI
// thread), our whole parse and tree build (the frame thread), and rlottie's
// load.
void compareLoad(int rounds)
{
    const QByteArray json = largeDocument();
    const std::string typed = LottieOracle::typeFirst(QJsonDocument::fromJson(json).object()).toStdString();
    std::vector<double> header, build, theirs;
    for (int r = 0; r < rounds; ++r) {
        header.push_back(measure([&] {
                             QJsonObject values;
                             QString error;
                             int members = 0;
                             BMTree::readHeader(json, &values, &members, &error);
                         }).wallMs);
        build.push_back(measure([&] {
                            QJsonObject document;
                            QString error;
                            BMTree::readJson(json, &document, &error);
                            BMBase root;
                            BMTree::build(&root, document, QUrl());
                        }).wallMs);
        theirs.push_back(measure([&] {
                             auto animation = rlottie::Animation::loadFromData(typed, "load" + std::to_string(r), "", false);
                         }).wallMs);
    }
    std::printf("load of a %d kB document, medians of %d rounds:\n", int(json.size() / 1024), rounds);
    std::printf("  ours     %6.2f ms reading its header (GUI thread), %6.2f ms parsing it and building the tree (frame thread)\n", median(header),
                median(build));
    std::printf("  rlottie  %6.2f ms loadFromData\n", median(theirs));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int rounds = qMax(1, qEnvironmentVariableIntValue("ROUNDS") ? qEnvironmentVariableIntValue("ROUNDS") : 7);
    bool same = compare("layers", fiftyLayers(), rounds);
    same = compare("spinner", spinner(), rounds) && same;
    compareLoad(rounds);
    if (!same)
        std::printf("the two sides drew different pictures: the times above compare different work\n");
    return same ? 0 : 1;
}
