/*
 * Turns the JSON of layers, their fill effects and image assets into objects that can be evaluated
 * for a frame and handed to a LottieRenderer. BMLayer::construct picks the class from "ty", and
 * the constructors read the settings once. For each frame updateProperties() converts the frame to
 * the layer's own time, evaluates transform, effects and content, and then resolves the parent
 * chain. It has to run before render(), because renderTransforms() walks the m_parents list that
 * it fills. Image layers draw through a BMImage child, whose pixels come from a data URI or from a
 * file beside the animation.
 */
#include "content/lottie/bmlayer.h"
#include "content/lottie/lottierenderer.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QUrl>
#include <QtGui/QImageReader>

#include <wexaimage.h>
#include <wexalog.h>
#include <wexautils.h>

namespace {

// Parent chains longer than this (or cycles) are cut.
constexpr int MaxParentDepth = 32;
// Pictures larger than this on either side are not read.
constexpr int MaxImageSide = 8192;

// The picture of an image asset; name says which in a warning.
QImage readImage(QIODevice *device, const QString &name)
{
    QImageReader reader(device);
    // An SVG asset: QtSvg decodes the pictures it embeds whole as it reads it.
    QString why;
    // Both tests come before read(), so a refused picture costs no full decode here. A null image
    // is the sign of refusal, and readPicture() passes it on unscaled.
    if (!wexa_image_embedded_within_bound(&reader, &why)) {
        wexa_warning("lottie", "image asset refused: %s: %s", qPrintable(name), qPrintable(why));
        return QImage();
    }
    // The size it decodes to: an icon's or a GIF's header can declare less.
    const QSize size = wexa_image_decoded_size(&reader);
    // The sides are tested first, so the product is at most 8192 * 8192 = 67108864 when it is
    // compared with the pixel limit.
    if (size.isValid()
        && (size.width() > MaxImageSide || size.height() > MaxImageSide
            || qint64(size.width()) * size.height() > wexa_max_decoded_pixels())) {
        wexa_warning("lottie", "image asset refused: %s: picture too large: %dx%d", qPrintable(name), size.width(),
                     size.height());
        return QImage();
    }
    return reader.read();
}

} // namespace

// ---- fill effect --------------------------------------------------------------------------

BMFillEffect::BMFillEffect(const QJsonObject &json)
{
    readBase(json);
    // Full opacity stands when the effect has no seventh control. The scale here is 0 to 1, unlike
    // the 0 to 100 of BMFill.
    m_opacity.setValue(1);
    const QJsonArray values = json.value(QLatin1String("ef")).toArray();
    // The effect's controls: colour (a colour control, "ty" 2) and opacity
    // (the seventh control).
    for (int i = 0; i < values.size(); ++i) {
        const QJsonObject control = values.at(i).toObject();
        // Colour is matched by type at any position and opacity by position. The type test comes
        // first, so a colour control at index 6 is taken as colour. With several colour controls
        // the last one wins.
        if (control.value(QLatin1String("ty")).toInt() == 2)
            m_color.construct(control.value(QLatin1String("v")));
        else if (i == 6)
            m_opacity.construct(control.value(QLatin1String("v")));
    }
}

void BMFillEffect::update(qreal frame)
{
    m_color.update(frame);
    m_opacity.update(frame);
}

// Channels are clamped to 0..1 and missing ones count as 0, so [1, 0.5] gives red 1, green 0.5,
// blue 0. The result is opaque; opacity() is kept apart from it.
QColor BMFillEffect::color() const
{
    const QVector<qreal> &c = m_color.value();
    const auto channel = [&c](int i) { return i < c.size() ? qBound<qreal>(0, c.at(i), 1) : 0; };
    return QColor::fromRgbF(channel(0), channel(1), channel(2));
}

// Passing *this with its concrete type selects the renderer's overload for this class; the other
// render() one-liners work the same way.
void BMFillEffect::render(LottieRenderer &renderer) const { renderer.render(*this); }

// ---- layers -------------------------------------------------------------------------------

BMLayer *BMLayer::construct(const QJsonObject &json)
{
    // A missing or non-integer "ty" becomes -1 and ends in the default branch, so callers must be
    // ready for null. A layer that is returned is newly allocated.
    switch (json.value(QLatin1String("ty")).toInt(-1)) {
    case 1: {
        // A solid layer is a filled rectangle of its size.
        const qreal w = BMValue::number(json.value(QLatin1String("sw")));
        const qreal h = BMValue::number(json.value(QLatin1String("sh")));
        const QColor c(json.value(QLatin1String("sc")).toString());
        // The copy keeps the keys that BMLayer reads, such as "ks", "ip" and "op", and replaces
        // just "shapes". BMRect takes its position as the centre: a 100 x 50 solid gets p = (50,
        // 25) and so covers (0, 0) to (100, 50). The fill has no "o", which leaves it at full
        // opacity.
        QJsonObject solid = json;
        solid.insert(QLatin1String("shapes"),
                     QJsonArray{QJsonObject{{QLatin1String("ty"), QLatin1String("rc")},
                                            {QLatin1String("p"), QJsonArray{w / 2, h / 2}},
                                            {QLatin1String("s"), QJsonArray{w, h}}},
                                QJsonObject{{QLatin1String("ty"), QLatin1String("fl")},
                                            {QLatin1String("c"), QJsonArray{c.redF(), c.greenF(), c.blueF(), 1}}}});
        return new BMShapeLayer(solid);
    }
    case 2:
        return new BMImageLayer(json);
    case 3:
        return new BMNullLayer(json);
    case 4:
        return new BMShapeLayer(json);
    default:
        return nullptr;
    }
}

// The transform is allocated even when "ks" is missing, so the other methods use m_transform
// without a null test.
BMLayer::BMLayer(const QJsonObject &json)
    : m_transform(new BMBasicTransform(json.value(QLatin1String("ks")).toObject()))
{
    readBase(json);
    // -1 stands for "none" in both indexes. The parent search stops at a negative number, so a
    // layer without "ind" cannot be found as a parent.
    m_index = json.value(QLatin1String("ind")).toInt(-1);
    m_parentIndex = json.value(QLatin1String("parent")).toInt(-1);
    m_inPoint = BMValue::number(json.value(QLatin1String("ip")));
    m_outPoint = BMValue::number(json.value(QLatin1String("op")));
    m_startTime = BMValue::number(json.value(QLatin1String("st")));
    m_stretch = BMValue::number(json.value(QLatin1String("sr")), 1);
    // updateProperties() divides by the stretch, so zero would break the local time and a negative
    // value would run it backwards.
    if (m_stretch <= 0)
        m_stretch = 1;
    m_maskLayer = BMValue::number(json.value(QLatin1String("td"))) != 0;
    m_clipMode = qBound(0, json.value(QLatin1String("tt")).toInt(), 4);
    for (const QJsonValue &effect : json.value(QLatin1String("ef")).toArray()) {
        // Effects of other types are dropped here and have no influence on the drawing.
        if (effect.toObject().value(QLatin1String("ty")).toInt() == 21)
            m_effects.append(new BMFillEffect(effect.toObject()));
    }
}

// Transform and effects are copied deeply because each layer deletes its own. m_parents is left
// empty on purpose: its pointers lead into the other layer's tree, and updateProperties() finds
// the matching layers again. A new member has to be added to this list by hand, or copies will
// silently hold its default.
BMLayer::BMLayer(const BMLayer &other)
    : BMBase(other)
    , m_transform(new BMBasicTransform(*other.m_transform))
    , m_index(other.m_index)
    , m_parentIndex(other.m_parentIndex)
    , m_inPoint(other.m_inPoint)
    , m_outPoint(other.m_outPoint)
    , m_startTime(other.m_startTime)
    , m_stretch(other.m_stretch)
    , m_clipMode(other.m_clipMode)
    , m_maskLayer(other.m_maskLayer)
{
    for (const BMFillEffect *effect : other.m_effects)
        m_effects.append(new BMFillEffect(*effect));
}

BMLayer::~BMLayer()
{
    // The layers in m_parents are borrowed from the root's children and must not be deleted here.
    delete m_transform;
    qDeleteAll(m_effects);
}

// The span is half open: with in point 0 and out point 60, frames 0 to 59 are active. The
// comparison uses the animation's frame, not the layer's local time.
bool BMLayer::active(int frame) const { return !hidden() && frame >= m_inPoint && frame < m_outPoint; }

void BMLayer::updateProperties(int frame)
{
    // Keyframes count in local time: frame 30 with start 10 and stretch 2 gives (30 - 10) / 2 =
    // 10. Effects get this value cut to a whole number, while the transform and update() get the
    // fraction too.
    const qreal local = (frame - m_startTime) / m_stretch;
    m_transform->evaluate(local);
    for (BMFillEffect *effect : qAsConst(m_effects))
        effect->updateProperties(int(local));
    update(local);

    // Parents are the root's layers with the "ind" that "parent" names; their
    // transforms count whether or not the parent itself is shown.
    m_parents.clear();
    const BMBase *root = parent();
    int wanted = m_parentIndex;
    // The walk ends at a layer without a parent, at an index that no other layer has, at the depth
    // limit, or at a layer already in the list. The last case stops a loop such as B to C to B
    // when it is entered from A; a loop back to this layer is stopped by the test against this.
    while (root && wanted >= 0 && m_parents.size() < MaxParentDepth) {
        const BMLayer *found = nullptr;
        for (const BMBase *child : root->children()) {
            const auto *layer = dynamic_cast<const BMLayer *>(child);
            // When several layers share an index, the first among the root's children is taken.
            if (layer && layer != this && layer->m_index == wanted) {
                found = layer;
                break;
            }
        }
        if (!found || m_parents.contains(found))
            break;
        // The parent may be hidden, outside its span or not yet updated for this frame, so its
        // transform is evaluated here. It uses the parent's own start time and stretch, not those
        // of this layer.
        const_cast<BMLayer *>(found)->m_transform->evaluate((frame - found->m_startTime) / found->m_stretch);
        m_parents.append(found);
        wanted = found->m_parentIndex;
    }
}

// Transforms accumulate in the renderer, so the list is walked backwards to apply the outermost
// parent first and this layer's own transform last.
void BMLayer::renderTransforms(LottieRenderer &renderer) const
{
    // A parent passes on its placement, not its opacity.
    for (int i = m_parents.size() - 1; i >= 0; --i) {
        // clearOpacity() works on a copy, since the parent still needs its opacity when it is
        // drawn itself.
        BMBasicTransform placement(*m_parents.at(i)->m_transform);
        placement.clearOpacity();
        placement.render(renderer);
    }
    m_transform->render(renderer);
    for (const BMFillEffect *effect : m_effects) {
        if (!effect->hidden())
            effect->render(renderer);
    }
}

BMShapeLayer::BMShapeLayer(const QJsonObject &json)
    : BMLayer(json)
{
    BMShapeItems::constructList(this, json.value(QLatin1String("shapes")).toArray(), 0);
}

// m_trim is not copied, as it would point into the other layer's items. It stays null until
// update() looks it up in this tree, so a copy must be updated before it is rendered.
BMShapeLayer::BMShapeLayer(const BMShapeLayer &other)
    : BMLayer(other)
{
}

void BMShapeLayer::update(qreal frame)
{
    m_trim = BMGroup::findTrim(*this);
    BMGroup::updateItems(*this, frame);
}

void BMShapeLayer::render(LottieRenderer &renderer) const
{
    // Saving and restoring the state keeps this layer's transforms and effects from reaching the
    // layers drawn after it.
    renderer.saveState();
    renderer.render(*this);
    renderTransforms(renderer);
    BMGroup::renderItems(*this, m_trim, renderer);
    renderer.restoreState();
}

// ---- images -------------------------------------------------------------------------------

QString BMImage::assetFile(const QJsonObject &asset)
{
    const QString folder = asset.value(QLatin1String("u")).toString();
    const QString file = asset.value(QLatin1String("p")).toString();
    // The two strings are joined without a separator: "images/" and "a.png" give images/a.png,
    // whereas "images" would give imagesa.png.
    const QString relative = folder + file;
    // Only a relative path inside the animation's own folder is read: no
    // absolute path, no climbing out with "..".
    if (file.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('/'))
        || relative.contains(QLatin1Char('\\')) || relative.contains(QLatin1Char(':')))
        return QString();
    // Whole path parts are compared, so a name such as a..b.png is still accepted.
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.contains(QLatin1String("..")))
        return QString();
    const QUrl source(asset.value(QLatin1String("fileSource")).toString());
    if (!source.isLocalFile())
        return QString();
    const QDir base = QFileInfo(source.toLocalFile()).absoluteDir();
    const QString baseReal = QFileInfo(base.absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, which makes a missing picture
    // end in the empty result below. The slash added to the base keeps a sibling folder from
    // matching: /x/anim2/a.png does not start with /x/anim/.
    const QString real = QFileInfo(base.filePath(relative)).canonicalFilePath();
    // Links may still point elsewhere: the real path must stay inside.
    if (baseReal.isEmpty() || real.isEmpty() || !real.startsWith(baseReal + QLatin1Char('/')))
        return QString();
    return real;
}

// An invalid size means "not declared" to the callers. It results when either side is missing, not
// a whole number, not positive, or above MaxImageSide.
QSize BMImage::declaredSize(const QJsonObject &asset)
{
    const int w = asset.value(QLatin1String("w")).toInt(), h = asset.value(QLatin1String("h")).toInt();
    return w > 0 && h > 0 && w <= MaxImageSide && h <= MaxImageSide ? QSize(w, h) : QSize();
}

QImage BMImage::readPicture(const QJsonObject &asset)
{
    QImage picture;
    const QString file = asset.value(QLatin1String("p")).toString();
    if (file.startsWith(QLatin1String("data:"))) {
        // data:image/png;base64,....
        const int comma = file.indexOf(QLatin1Char(','));
        // Data URIs without the base64 marker right before the comma are not decoded, and the
        // picture stays null.
        if (comma > 0 && file.leftRef(comma).endsWith(QLatin1String(";base64"))) {
            QByteArray bytes = QByteArray::fromBase64(file.midRef(comma + 1).toLatin1());
            // QBuffer reads from the byte array it is pointed at, so bytes must outlive it.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            picture = readImage(&buffer, asset.value(QLatin1String("id")).toString());
        }
    } else {
        const QString path = assetFile(asset);
        // Only a regular file is read: a FIFO in the animation's folder
        // would hold the loading thread for good.
        QFile device;
        if (!path.isEmpty() && wexa_open_regular_file(&device, path, QIODevice::ReadOnly))
            picture = readImage(&device, path);
    }
    const QSize size = declaredSize(asset);
    if (picture.isNull() || !size.isValid() || picture.size() == size)
        return picture;
    const qint64 pixels = qint64(size.width()) * size.height();
    // The limit is 2048 * 2048 = 4194304 pixels. A declared 1920 x 1080 is below it and gets
    // scaled. A declared 3000 x 2000 (6000000) is scaled from a 4000 x 3000 picture, but a 1000 x
    // 1000 picture is returned as it is.
    if (pixels <= qMax(MaxScaledPixels, qint64(picture.width()) * picture.height()))
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

BMImage::BMImage(const QJsonObject &asset)
    : BMImage(asset, readPicture(asset))
{
}

BMImage::BMImage(const QJsonObject &asset, const QImage &picture)
    : m_image(picture)
{
    m_name = asset.value(QLatin1String("id")).toString();
    m_size = declaredSize(asset);
    // Without a usable declared size the picture's own size counts; for a null picture that is an
    // empty size.
    if (!m_size.isValid())
        m_size = m_image.size();
}

// For a picture that comes from no asset: the size is the image's own, and topLeft() shifts it by
// half the radius. Position (100, 80) with radius 40 starts at (80, 60).
BMImage::BMImage(const QImage &image, const QPointF &position, qreal radius)
    : m_image(image)
    , m_size(image.size())
    , m_position(position)
    , m_radius(radius)
{
}

void BMImage::render(LottieRenderer &renderer) const { renderer.render(*this); }

BMImageLayer::BMImageLayer(const QJsonObject &json)
    : BMLayer(json)
{
    appendChild(new BMImage(json.value(QLatin1String("asset")).toObject()));
}

// The caller hands in the picture it has already read, so nothing is decoded again. QImage shares
// its pixels between copies.
BMImageLayer::BMImageLayer(const QJsonObject &json, const QImage &picture)
    : BMLayer(json)
{
    appendChild(new BMImage(json.value(QLatin1String("asset")).toObject(), picture));
}

// Follows the same order as BMShapeLayer::render(), with BMBase::render() in place of the walk
// over shape items.
void BMImageLayer::render(LottieRenderer &renderer) const
{
    renderer.saveState();
    renderer.render(*this);
    renderTransforms(renderer);
    BMBase::render(renderer);
    renderer.restoreState();
}
