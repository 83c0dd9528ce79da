#include "content/lottie/bmtree.h"
#include "content/lottie/bmlayer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QHash>
#include <QtCore/QMap>

namespace {

// The deepest nesting of arrays and objects in json, outside strings.
int nestingDepth(const QByteArray &json, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = qMax(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

bool BMTree::readJson(const QByteArray &json, QJsonObject *root, QString *error)
{
    *root = QJsonObject();
    if (json.size() > MaxJsonBytes) {
        *error = QStringLiteral("document too large (%1 bytes)").arg(json.size());
        return false;
    }
    if (nestingDepth(json, MaxJsonDepth) > MaxJsonDepth) {
        *error = QStringLiteral("document nested too deep");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return false;
    }
    *root = document.object();
    return true;
}

int BMTree::build(BMBase *root, const QJsonObject &document, const QUrl &source)
{
    if (document.isEmpty())
        return -1;
    QMap<QString, QJsonObject> assets;
    for (const QJsonValue &value : document.value(QLatin1String("assets")).toArray()) {
        QJsonObject asset = value.toObject();
        asset.insert(QLatin1String("fileSource"), QJsonValue::fromVariant(source));
        assets.insert(asset.value(QLatin1String("id")).toVariant().toString(), asset);
    }
    // One picture per asset, shared by all the layers that show it.
    QHash<QString, QImage> pictures;
    const QJsonArray layers = document.value(QLatin1String("layers")).toArray();
    QVector<BMLayer *> built(layers.size(), nullptr);
    for (int i = layers.size() - 1; i >= 0; --i) {
        QJsonObject json = layers.at(i).toObject();
        BMLayer *layer = nullptr;
        if (json.value(QLatin1String("ty")).toInt(-1) == 2) {
            const QString id = json.value(QLatin1String("refId")).toVariant().toString();
            const QJsonObject asset = assets.value(id);
            json.insert(QLatin1String("asset"), asset);
            auto picture = pictures.find(id);
            if (picture == pictures.end())
                picture = pictures.insert(id, BMImage::readPicture(asset));
            layer = new BMImageLayer(json, picture.value());
        } else {
            layer = BMLayer::construct(json);
        }
        if (!layer)
            continue;
        built[i] = layer;
        // A matte source mattes the layer that follows it in the JSON list,
        // which is drawn right after it.
        const int target = i + 1 < built.size() && built.at(i + 1) ? root->children().indexOf(built.at(i + 1)) : -1;
        if (layer->isMaskLayer() && target >= 0)
            root->insertChild(target, layer);
        else
            root->appendChild(layer);
    }
    return 0;
}
