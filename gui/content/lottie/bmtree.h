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

// The members of json's root object that a header read needs ("ip", "op",
// "fr", "w", "h", "markers"; "chars" as a one-element array when it is a
// non-empty array), without building the rest of the document: a check of
// the whole text's syntax and a parse of those members only, several times
// faster than a whole parse of a large document. Gives what readJson gives
// for the same bytes (the same refusals and error texts, through readJson
// itself whenever the quick check does not pass); *members is the number of
// members of the root object (0 for a document that is no object).
bool readHeader(const QByteArray &json, QJsonObject *header, int *members, QString *error);

// Builds the layers of document under root: image layers get their asset
// (with "fileSource" = source, where relative image files are looked up);
// layers are children in reverse JSON order, each matte source ("td") placed
// right before the layer that it mattes. -1 when the document is empty.
int build(BMBase *root, const QJsonObject &document, const QUrl &source);
} // namespace BMTree

#endif // BMTREE_H
