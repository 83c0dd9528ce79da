// What the decoding bound costs: pictures decoded through the runtime
// (WEXAImage, which checks an SVG document's embedded pictures before Qt
// decodes it) beside Qt's reader alone (the header's size, then the
// picture: the runtime's work before the check), and SVG documents read
// by QtSvg after the check (the SVG view, the icons) beside QtSvg alone:
// pictures of the formats whose header can declare less (ICO, GIF) among
// them, and documents naming a picture file; courseware pictures read
// reduced (MlImageReader, which first weighs what the decoder holds)
// beside Qt's reader asked for the same size; and a picture file loaded by
// the runtime's image loader (judged, read and decoded on a worker) beside
// Qt's reader of the file.
// ROUNDS rounds (default 7), both sides in turns, each a batch of decodes;
// medians of wall and thread CPU time per decode. Both sides' pictures must
// be equal, pixel for pixel; the run fails otherwise.
//
// Usage: bench_images (run by scripts/bench-images.sh)
#include "votestimages.h"

#include <mlimagereader.h>
#include <wexaimage.h>
#include <wexatestkit.h>

#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// An SVG document of side x side with count filled and stroked paths.
QByteArray svgPaths(int side, int count)
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" + QByteArray::number(side) + "' height='" +
                     QByteArray::number(side) + "'>";
    for (int i = 0; i < count; ++i) {
        const int x = (i * 37) % side, y = (i * 53) % side;
        svg += "<path d='M" + QByteArray::number(x) + " " + QByteArray::number(y) + " l 20 5 l -5 20 q -10 -5 -15 "
               "-25 z' fill='#" + QByteArray::number(0x102030 + i * 997 % 0xefcfcf, 16).rightJustified(6, '0') +
               "' stroke='black' stroke-width='0.5'/>";
    }
    return svg + "</svg>";
}

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, width, height);
    fill.setColorAt(0, Qt::red);
    fill.setColorAt(1, Qt::blue);
    painter.fillRect(image.rect(), fill);
    painter.drawEllipse(image.rect().adjusted(10, 10, -10, -10));
    return image;
}

QImage readerDecode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (qint64(reader.size().width()) * reader.size().height() > wexa_max_decoded_pixels())
        return QImage();
    return reader.read();
}

QImage runtimeDecode(const QByteArray &bytes)
{
    auto *image = new WEXAImage(nullptr, bytes, QStringLiteral("bench"));
    const QImage picture = image->image();
    image->release();
    return picture;
}

QImage rendered(QSvgRenderer &renderer)
{
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QImage svgAlone(const QByteArray &bytes)
{
    QSvgRenderer renderer(bytes);
    return rendered(renderer);
}

QImage svgChecked(const QByteArray &bytes)
{
    if (!wexa_svg_within_bound(bytes, QString()))
        return QImage();
    QSvgRenderer renderer(bytes);
    return rendered(renderer);
}

// A picture file read for a courseware page (at most 1.69 MP).
const qint64 kPagePixels = 1690000;

QImage pageRead(const QString &path)
{
    return MlImageReader::read(path, kPagePixels);
}

QImage pageReaderAlone(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (qint64(size.width()) * size.height() > kPagePixels)
        reader.setScaledSize(MlImageReader::reducedSize(size, kPagePixels));
    QImage image = reader.read();
    if (qint64(image.width()) * image.height() > kPagePixels)
        image = image.scaled(MlImageReader::reducedSize(image.size(), kPagePixels), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

// A picture file through the runtime's image loader, as an image view
// loads one, until its completion; uncached.
QImage loaderRead(WexaTestKit *kit, const QString &path)
{
    ImageLoader *loader = kit->bridge()->imageLoader();
    auto *handler = new ImageLoaderHandler(true);
    QEventLoop loop;
    QObject::connect(handler, &ImageLoaderHandler::imageLoaderCompletion, &loop, &QEventLoop::quit);
    loader->loadImageWithURLRequest(WEXAURLRequest::fromVariant(path), handler);
    loop.exec();
    QImage picture;
    if (WEXAImage *image = handler->queryImage()) {
        picture = image->image();
        image->release();
    }
    handler->release();
    loader->clearCache();
    return picture;
}

QImage fileReaderAlone(const QString &path)
{
    QImageReader reader(path);
    if (qint64(reader.size().width()) * reader.size().height() > wexa_max_decoded_pixels())
        return QImage();
    return reader.read();
}

struct Side
{
    const char *name;
    std::function<QImage(const QByteArray &)> decode;
    std::vector<double> wall, cpu;
    QImage last;
};

// Both sides on bytes, in turns; false when their pictures differ.
bool compare(const char *what, const QByteArray &bytes, int batch, int rounds, Side a, Side b)
{
    for (int round = 0; round < rounds; ++round) {
        Side *order[2] = {round % 2 ? &b : &a, round % 2 ? &a : &b};
        for (Side *side : order) {
            QElapsedTimer clock;
            clock.start();
            const double cpu = threadCpuMs();
            for (int i = 0; i < batch; ++i)
                side->last = side->decode(bytes);
            side->cpu.push_back((threadCpuMs() - cpu) / batch);
            side->wall.push_back(clock.nsecsElapsed() / 1e6 / batch);
        }
    }
    const bool same = !a.last.isNull() && a.last == b.last;
    std::printf("%s (%d bytes, %dx%d), %d rounds of %d:\n", what, int(bytes.size()), a.last.width(), a.last.height(),
                rounds, batch);
    for (const Side *side : {&a, &b})
        std::printf("  %-32s %9.3f ms   CPU %9.3f ms\n", side->name, median(side->wall), median(side->cpu));
    std::printf("  ratio (CPU) %.3f; pictures %s\n", median(a.cpu) / median(b.cpu), same ? "equal" : "DIFFER");
    return same;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int rounds = qMax(1, qEnvironmentVariableIntValue("ROUNDS") ? qEnvironmentVariableIntValue("ROUNDS") : 7);
    const QByteArray png = voEncodeImage(gradient(256, 256), "PNG");
    const QByteArray jpeg = voEncodeImage(gradient(1600, 1200), "JPEG");
    const QByteArray icon = svgPaths(48, 40);
    const QByteArray map = svgPaths(800, 8000);
    const QByteArray embedding = voSvgEmbedding(voEncodeImage(gradient(512, 512), "PNG"), 300);
    // An icon of a 256x256 PNG entry, a GIF, and a document naming a PNG
    // file by its path and by its name without the suffix.
    const QByteArray ico = voIconOf(png);
    const QByteArray gif = voGifOfScreen(256, 256);
    QTemporaryDir folder;
    // The files: each side reads the path it is given as bytes.
    const auto write = [&folder](const char *name, const QByteArray &bytes) {
        QFile file(folder.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? file.fileName() : QString();
    };
    const QByteArray pngFile = write("picture.png", png).toUtf8();
    const QByteArray jpegFile = write("picture.jpg", jpeg).toUtf8();
    const QByteArray iconFile = write("icon.svg", icon).toUtf8();
    if (pngFile.isEmpty() || jpegFile.isEmpty() || iconFile.isEmpty())
        return 1;
    QFile named(folder.filePath("named.png"));
    if (!named.open(QIODevice::WriteOnly) || named.write(png) != png.size())
        return 1;
    named.close();
    const auto naming = [](const QString &path) {
        return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='256' "
               "height='256'><image width='256' height='256' xlink:href='" + QFile::encodeName(path) + "'/></svg>";
    };
    bool ok = true;
    const auto runtimeSide = [] { return Side{"runtime (WEXAImage)", runtimeDecode, {}, {}, {}}; };
    const auto readerSide = [] { return Side{"Qt's reader alone", readerDecode, {}, {}, {}}; };
    ok &= compare("PNG 256x256", png, 200, rounds, runtimeSide(), readerSide());
    ok &= compare("JPEG 1600x1200", jpeg, 10, rounds, runtimeSide(), readerSide());
    ok &= compare("SVG icon, 40 paths", icon, 200, rounds, runtimeSide(), readerSide());
    ok &= compare("SVG embedding a 512x512 PNG", embedding, 20, rounds, runtimeSide(), readerSide());
    ok &= compare("ICO of a 256x256 PNG", ico, 200, rounds, runtimeSide(), readerSide());
    ok &= compare("GIF of a 256x256 screen", gif, 200, rounds, runtimeSide(), readerSide());
    const auto checkedSide = [] { return Side{"checked, then QtSvg", svgChecked, {}, {}, {}}; };
    const auto aloneSide = [] { return Side{"QtSvg alone", svgAlone, {}, {}, {}}; };
    ok &= compare("SVG view: icon, 40 paths", icon, 200, rounds, checkedSide(), aloneSide());
    ok &= compare("SVG view: map, 8000 paths", map, 3, rounds, checkedSide(), aloneSide());
    ok &= compare("SVG view: embedding a 512x512 PNG", embedding, 20, rounds, checkedSide(), aloneSide());
    ok &= compare("SVG view: naming a 256x256 PNG", naming(named.fileName()), 100, rounds, checkedSide(),
                  aloneSide());
    ok &= compare("SVG view: naming it without its suffix", naming(folder.filePath("named")), 100, rounds,
                  checkedSide(), aloneSide());
    const auto onPath = [](QImage (*read)(const QString &)) {
        return [read](const QByteArray &path) { return read(QString::fromUtf8(path)); };
    };
    const auto pageSide = [&] { return Side{"runtime (MlImageReader)", onPath(pageRead), {}, {}, {}}; };
    const auto pageAloneSide = [&] { return Side{"Qt's reader, reduced", onPath(pageReaderAlone), {}, {}, {}}; };
    ok &= compare("page: PNG 256x256", pngFile, 200, rounds, pageSide(), pageAloneSide());
    ok &= compare("page: JPEG 1600x1200", jpegFile, 10, rounds, pageSide(), pageAloneSide());
    ok &= compare("page: SVG icon, 40 paths", iconFile, 200, rounds, pageSide(), pageAloneSide());
    WexaTestKit kit;
    const auto loaderSide = [&] {
        return Side{"runtime (image loader)",
                    [&kit](const QByteArray &path) { return loaderRead(&kit, QString::fromUtf8(path)); }, {}, {}, {}};
    };
    const auto fileAloneSide = [&] { return Side{"Qt's reader of the file", onPath(fileReaderAlone), {}, {}, {}}; };
    ok &= compare("loaded file: PNG 256x256", pngFile, 200, rounds, loaderSide(), fileAloneSide());
    ok &= compare("loaded file: JPEG 1600x1200", jpegFile, 10, rounds, loaderSide(), fileAloneSide());
    ok &= compare("loaded file: SVG icon, 40 paths", iconFile, 200, rounds, loaderSide(), fileAloneSide());
    return ok ? 0 : 1;
}
