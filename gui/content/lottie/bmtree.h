#ifndef BMTREE_H
#define BMTREE_H

// Reading a Lottie document: bounded JSON parsing, and building the element
// tree (the blueprint) of its layers. Any thread; no shared state.
#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

class BMBase;

namespace BMTree {
// Documents above these bounds are refused before they are parsed.
constexpr int MaxJsonBytes = 32 * 1024 * 1024;
constexpr int MaxJsonDepth = 96;

// Parses json as one JSON object. False with a reason in error when the
// bytes are too large, nest too deep, or are no JSON; an array or a scalar
// document gives true with an empty object.
bool readJson(const QByteArray &json, QJsonObject *root, QString *error);

// Builds the layers of document under root: image layers get their asset
// (with "fileSource" = source, where relative image files are looked up);
// layers are children in reverse JSON order, each matte source ("td") placed
// right before the layer that it mattes. -1 when the document is empty.
int build(BMBase *root, const QJsonObject &document, const QUrl &source);
} // namespace BMTree

#endif // BMTREE_H
