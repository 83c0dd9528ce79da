// Frames per second preparing and drawing a 60-frame animation of 50 shape
// layers at 512x512: our element tree and raster renderer beside rlottie, in
// one run on the same document. Run by scripts/bench-lottie.sh.
#include "../../gui/content/lottie/lottiefixtures.h"
#include "../../gui/content/lottie/lottieoracle.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>

#include <cstdio>

using namespace Lf;

namespace {

constexpr int Side = 512;
constexpr int Frames = 60;
constexpr int Layers = 50;

// 50 layers, each a group with an animated ellipse or rounded rectangle, a
// fill and every third a stroke, moving and turning over the 60 frames.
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
        layers.append(shapeLayer({group(items)}, {{"ind", i + 1}, {"nm", QStringLiteral("layer %1").arg(i)}, {"ks", ks}}));
    }
    return document(layers, {{"w", Side}, {"h", Side}, {"op", Frames - 1}});
}

struct Result
{
    double prepareMs = 0;
    double drawMs = 0;
    double totalMs = 0;
};

Result runOurs(const QByteArray &json, int rounds)
{
    const std::unique_ptr<BMBase> blueprint = LottieOracle::blueprint(json);
    QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
    Result best{1e18, 1e18, 1e18};
    for (int r = 0; r < rounds; ++r) {
        qint64 prepare = 0, draw = 0;
        QElapsedTimer timer;
        for (int frame = 0; frame < Frames; ++frame) {
            timer.start();
            const std::unique_ptr<BMBase> tree = LottieOracle::evaluate(*blueprint, frame);
            prepare += timer.nsecsElapsed();
            timer.start();
            image.fill(Qt::transparent);
            LottieOracle::paint(*tree, frame, QSizeF(Side, Side), &image);
            draw += timer.nsecsElapsed();
        }
        if (prepare + draw < best.totalMs * 1e6)
            best = {prepare / 1e6, draw / 1e6, (prepare + draw) / 1e6};
    }
    return best;
}

double runRlottie(const QByteArray &json, int rounds)
{
    const std::string text = LottieOracle::typeFirst(QJsonDocument::fromJson(json).object()).toStdString();
    auto animation = rlottie::Animation::loadFromData(text, "bench", "", false);
    if (!animation)
        return -1;
    QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
    double best = 1e18;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (int frame = 0; frame < Frames; ++frame) {
            image.fill(Qt::transparent);
            rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), Side, Side, image.bytesPerLine());
            animation->renderSync(frame, surface, false);
        }
        best = qMin(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int rounds = qMax(1, qEnvironmentVariableIntValue("ROUNDS") ? qEnvironmentVariableIntValue("ROUNDS") : 5);
    const QByteArray json = fiftyLayers();
    // Both draw the same picture (a check that the comparison is fair).
    const qreal mismatch = LottieOracle::mismatch(LottieOracle::ours(json, 20, 128), LottieOracle::reference(json, 20, 128));
    const Result ours = runOurs(json, rounds);
    const double reference = runRlottie(json, rounds);
    std::printf("lottie %d layers, %d frames at %dx%d, best of %d rounds (pixels differing at 128 px: %.1f%%)\n",
                Layers, Frames, Side, Side, rounds, mismatch * 100);
    std::printf("  ours     %7.1f fps  (prepare %.1f ms, draw %.1f ms per %d frames)\n", Frames * 1000.0 / ours.totalMs,
                ours.prepareMs, ours.drawMs, Frames);
    std::printf("  rlottie  %7.1f fps\n", Frames * 1000.0 / reference);
    std::printf("  ours / rlottie time: %.2f\n", ours.totalMs / reference);
    return 0;
}
