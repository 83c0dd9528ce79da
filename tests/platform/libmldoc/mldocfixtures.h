#ifndef MLDOCFIXTURES_H
#define MLDOCFIXTURES_H

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Courseware files made at test time.
namespace MlDocFixtures {

// A PDF written byte by byte: one page per size (in points), each filled
// with a coloured frame, and a top-level outline with one entry per title,
// the n-th pointing at page n (or the last page). True when written.
bool writePdf(const QString &path, const QList<QSizeF> &pagePoints, const QStringList &outlineTitles = {});

// A PDF of two pages of 200 x 200 points. The first draws one image
// declared side x side pixels (RGB, 8 bits) whose data is 3 bytes: poppler
// reads and scales every declared pixel in that one drawing operation
// (about 30 s for side 100000). The second is a filled frame.
bool writeHugeImagePdf(const QString &path, int side);

// A PDF of two pages of 400 x 300 points. The first is writePdf's first
// page. The second renders for hours: its content draws a form that draws
// another ten times, seven levels deep, over 200 small filled shapes (two
// thousand million fills); poppler polls its abort flag between them, so a render of
// it ends within milliseconds of its abort and not before. With fewer
// levels the second page is only slow (two: 20 000 fills, about half a
// second), its shapes coloured (r, 0.6, 0.7) with r from 0 to 0.9.
bool writeEndlessPagePdf(const QString &path, int levels = 7);

// A PDF of one page of 400 x 300 points whose page tree declares
// declaredPages pages, in a compressed cross-reference stream that declares
// as many objects (poppler takes the page count for true up to the object
// count): a few hundred bytes. One top-level outline entry per title, each
// pointing at the page.
bool writeDeclaredPagesPdf(const QString &path, int declaredPages, const QStringList &outlineTitles = {});

// A PDF of two pages of 400 x 300 points: the first saves the graphics state
// saves times, nested ("q q q ..."), then fills a red frame; the second is a
// filled blue frame.
bool writeNestedSavesPdf(const QString &path, int saves);

// A PDF whose page tree is written as tree: "p" a page, "[...]" a node of
// pages holding what it encloses, "^" a kid that refers to the root node
// and "~" one that refers to the node it is in (a cycle). The tree's root
// node declares declaredPages pages (its /Count), every other node the
// pages it holds. Page n (0-based, in the tree's order) is 100 + n points
// wide and 80 high. E.g. "[p[pp]]" is three pages, two in a nested node.
bool writePageTreePdf(const QString &path, const QByteArray &tree, int declaredPages);

// How the first page of writeImagePdf's files draws its image.
enum class ImageCoding {
    Jbig2, // a JBIG2 page of width x height (its page information), in an
           // image mask declared 1 x 1
    Jpx, // a JPEG 2000 codestream of width x height, one grey component
    Jp2, // the same in a JP2 file
    Dct, // a baseline JPEG of width x height, grey
    DctProgressive, // a progressive JPEG of width x height, grey
    Ccitt, // CCITT group 4 rows of width columns, in an image mask 1 x 1
    Flate, // an RGB image declared width x height, its data 3 bytes
    Scaled // an RGB image of 2 x 2 pixels drawn width x height points large
};
enum class ImagePlacement {
    XObject, // an image object the page draws
    Inline, // an image inside the page's content
    InlineHidden // the same in content that is hidden (optional content off)
};
// A PDF of two pages of 200 x 200 points: the first draws one image over
// the page, a few hundred bytes whatever sizes its coding declares; the
// second is a filled blue frame.
bool writeImagePdf(const QString &path, ImageCoding coding, int width, int height,
                   ImagePlacement placement = ImagePlacement::XObject);

// A PDF whose catalog's /Pages names the document's one page (300 x 200
// points, a filled frame) rather than a node of pages.
bool writeRootPagePdf(const QString &path);

// Where writeRepeatedPagePdf's files declare their rotation.
enum class RotationOn {
    Page, // the page the root lists times times
    Node, // the root, for the page it lists times times to inherit
    ListedNode // a node holding the page, which the root lists times times
};
// A PDF whose page tree holds one page (300 x 200 points, a filled frame)
// times times, with the rotation rotate.
bool writeRepeatedPagePdf(const QString &path, int times, qint64 rotate, RotationOn on = RotationOn::Page);

// What the page of writeRepeatedObjectsPdf's files repeats count times.
enum class Repeated {
    ImageByIndirectNames, // one image named count times in an /XObject dictionary of its own, each name drawn
    ImageByDirectNames, // the same names in a dictionary inside the page's resources
    ImageDrawn, // one image drawn count times under one name
    FormDrawn, // one form (drawing an image) drawn count times
    FormsNested, // count forms, each drawing the next, the last an image
    // count forms whose one resources dictionary (the page's too) names them
    // all, drawn in hidden content: poppler, which reads a form's resources
    // anew each time it draws it (the square of the page's size), skips
    // them; the weighing of the page's images does not
    FormsSharingResources,
    Type3Direct, // a Type 3 font of count glyphs inside the page's resources, shown count times
    Type3Indirect, // the same font as an object of its own
    Type3Glyphs, // a Type 3 font of count glyphs, each a deflated procedure of its own, shown once
    Patterns, // one tiling pattern named count times in a dictionary of its own, each name painted with
    Shadings, // one shading named count times in a dictionary of its own, each name painted
    InlineImages, // count inline images
    SoftMasks, // one graphics state with a soft mask named count times in a dictionary of its own, each set
    Annotations, // count annotations, each shown by the one form that draws an image
    InheritedResources // ImageByIndirectNames, the resources inherited from the page tree's node
};
// A PDF of one page of 200 x 200 points whose content repeats one kind of
// object count times. Its content starts with an inline image of one pixel
// (so the page's images are weighed before it is drawn); a few dozen bytes
// a repetition.
bool writeRepeatedObjectsPdf(const QString &path, Repeated kind, int count);

// A PDF of two pages of 200 x 200 points. The first draws images JPEG 2000
// images of 16 x 16 pixels whose coded data runs imageMegabytes MB (zeros
// after the codestream), deflated twice: a few hundred bytes each, which
// the weighing of the page's images reads whole, one after the other. The
// second is a filled blue frame.
bool writeSlowScanPdf(const QString &path, int images, int imageMegabytes);

// count page sizes all equal to size.
QList<QSizeF> samePages(int count, const QSizeF &size);

// A PDF through QPdfWriter: count pages of text and shapes; every page whose
// number is in landscapePages (0-based) is A4 landscape, the others A4
// portrait.
bool writeQtPdf(const QString &path, int count, const QList<int> &landscapePages = {});

// A picture of that size and format ("png", "jpg", "bmp"), a gradient.
bool writeImage(const QString &path, int width, int height, const char *format);

// A PNG whose header claims width x height but whose file is a few dozen
// bytes: its pixel data is a truncated deflate stream.
bool writePngHeader(const QString &path, quint32 width, quint32 height);
// The same for a BMP (a format that cannot decode at a reduced size): the
// header alone, no pixels.
bool writeBmpHeader(const QString &path, qint32 width, qint32 height);

// A file that claims to be a PDF and is not one.
bool writeCorruptPdf(const QString &path);

} // namespace MlDocFixtures

#endif // MLDOCFIXTURES_H
