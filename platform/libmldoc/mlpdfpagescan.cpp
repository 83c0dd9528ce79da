// libmldocpdf: the images of a page that poppler decodes before it asks the
// output device to draw them.
#include "mlpdfdecodecost_p.h"
#include "mlpdfrender_p.h"

#include <Dict.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Parser.h>
#include <Stream.h>

#include <QtCore/QByteArray>
#include <QtCore/QSet>

#include <cstring>
#include <vector>

namespace {

// poppler's objects held in this file's containers (an instantiation of
// std::vector<Object> itself would be exported with poppler's visibility).
struct Held
{
    Object object;
};

// The objects met so far, by number: each is read once.
class Visited
{
public:
    // False for a reference met before; true for anything else.
    bool first(const Object &ref)
    {
        if (!ref.isRef())
            return true;
        if (m_numbers.contains(ref.getRefNum()))
            return false;
        m_numbers.insert(ref.getRefNum());
        return true;
    }

private:
    QSet<int> m_numbers;
};

// How much of an inline image's data is read for its coding's headers.
const int InlineHeadBytes = 1 << 20;

// Whether a page may hold what PageScan weighs: a JPEG 2000 image among the
// image objects its resources reach, or the operator of an inline image
// ("BI" between white space) in a content stream they reach. Reads the
// resources and the content's bytes, not its operators: most pages hold
// neither, and reading their operators costs about a tenth of drawing them.
class QuickLook
{
public:
    bool page(Page *page)
    {
        Object *resources = page->getResourceDictObject();
        if (resources && lookIn(*resources))
            return true;
        Object contents = page->getContents();
        if (contents.isStream() && holdsInlineImage(contents.getStream()))
            return true;
        for (int i = 0; contents.isArray() && i < contents.arrayGetLength(); ++i) {
            Object part = contents.arrayGet(i);
            if (part.isStream() && holdsInlineImage(part.getStream()))
                return true;
        }
        Object annots = page->getAnnotsObject();
        for (int i = 0; annots.isArray() && i < annots.arrayGetLength(); ++i) {
            Object annot = annots.arrayGet(i);
            Object appearance = annot.isDict() ? annot.dictLookup("AP") : Object(objNull);
            Object normal = appearance.isDict() ? appearance.dictLookup("N") : Object(objNull);
            if (normal.isStream() && contentStream(appearance.getDict()->lookupNF("N"), normal))
                return true;
            for (int s = 0; normal.isDict() && s < normal.dictGetLength(); ++s) {
                Object state = normal.dictGetVal(s);
                if (state.isStream() && contentStream(normal.dictGetValNF(s), state))
                    return true;
            }
        }
        return false;
    }

private:
    bool firstVisit(const Object &ref) { return m_seen.first(ref); }

    bool contentStream(const Object &ref, Object &stream)
    {
        if (!firstVisit(ref) || m_depth > 64)
            return false;
        if (holdsInlineImage(stream.getStream()))
            return true;
        ++m_depth;
        const bool found = lookIn(stream.streamGetDict()->lookup("Resources"));
        --m_depth;
        return found;
    }

    static bool isJpx(const Object &filter)
    {
        if (filter.isName("JPXDecode"))
            return true;
        for (int i = 0; filter.isArray() && i < filter.arrayGetLength(); ++i) {
            if (filter.arrayGet(i).isName("JPXDecode"))
                return true;
        }
        return false;
    }

    bool lookIn(const Object &resources)
    {
        if (!resources.isDict())
            return false;
        const Object xObjects = resources.dictLookup("XObject");
        for (int i = 0; xObjects.isDict() && i < xObjects.dictGetLength(); ++i) {
            Object x = xObjects.dictGetVal(i);
            if (!x.isStream())
                continue;
            Dict *dict = x.streamGetDict();
            const Object subtype = dict->lookup("Subtype");
            if (subtype.isName("Image") && isJpx(dict->lookup("Filter")))
                return true;
            if (subtype.isName("Form") && contentStream(xObjects.dictGetValNF(i), x))
                return true;
        }
        const Object patterns = resources.dictLookup("Pattern");
        for (int i = 0; patterns.isDict() && i < patterns.dictGetLength(); ++i) {
            Object pattern = patterns.dictGetVal(i);
            if (pattern.isStream() && contentStream(patterns.dictGetValNF(i), pattern))
                return true;
        }
        const Object states = resources.dictLookup("ExtGState");
        for (int i = 0; states.isDict() && i < states.dictGetLength(); ++i) {
            const Object state = states.dictGetVal(i);
            const Object mask = state.isDict() ? state.dictLookup("SMask") : Object(objNull);
            Object group = mask.isDict() ? mask.dictLookup("G") : Object(objNull);
            if (group.isStream() && contentStream(mask.getDict()->lookupNF("G"), group))
                return true;
        }
        const Object fonts = resources.dictLookup("Font");
        for (int i = 0; fonts.isDict() && i < fonts.dictGetLength(); ++i) {
            const Object font = fonts.dictGetVal(i);
            if (!font.isDict() || !font.dictLookup("Subtype").isName("Type3") || !firstVisit(fonts.dictGetValNF(i)))
                continue;
            const Object glyphs = font.dictLookup("CharProcs");
            for (int g = 0; glyphs.isDict() && g < glyphs.dictGetLength(); ++g) {
                Object glyph = glyphs.dictGetVal(g);
                if (glyph.isStream() && contentStream(glyphs.dictGetValNF(g), glyph))
                    return true;
            }
            if (m_depth <= 64) {
                ++m_depth;
                const bool found = lookIn(font.dictLookup("Resources"));
                --m_depth;
                if (found)
                    return true;
            }
        }
        return false;
    }

    static bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }

    static bool holdsInlineImage(Stream *stream)
    {
        stream->reset();
        unsigned char chunk[65536];
        char last[3] = {' ', ' ', ' '};
        int n;
        while ((n = stream->doGetChars(int(sizeof chunk), chunk)) > 0) {
            for (int i = 0; i < n; ++i) {
                last[0] = last[1];
                last[1] = last[2];
                last[2] = char(chunk[i]);
                if (last[1] == 'B' && last[2] == 'I' && isWhite(last[0])) {
                    const int next = i + 1 < n ? chunk[i + 1] : stream->lookChar();
                    if (next == EOF || isWhite(char(next)) || next == '/')
                        return true;
                }
            }
        }
        return false;
    }

    Visited m_seen;
    int m_depth = 0;
};

class PageScan
{
public:
    PageScan(XRef *xref, qint64 limit) : m_xref(xref), m_limit(limit) { }

    void page(Page *page)
    {
        Object *resources = page->getResourceDictObject();
        m_resources.push_back(Held{resources && resources->isDict() ? resources->copy() : Object(objNull)});
        Object contents = page->getContents();
        if (contents.isStream() || contents.isArray())
            content(&contents);
        Object annots = page->getAnnotsObject();
        for (int i = 0; annots.isArray() && i < annots.arrayGetLength() && !over(); ++i) {
            Object annot = annots.arrayGet(i);
            Object appearance = annot.isDict() ? annot.dictLookup("AP") : Object(objNull);
            if (!appearance.isDict())
                continue;
            Object normal = appearance.dictLookup("N");
            if (normal.isStream()) {
                form(appearance.getDict()->lookupNF("N"), normal);
            } else if (normal.isDict()) {
                for (int s = 0; s < normal.dictGetLength() && !over(); ++s) {
                    Object state = normal.dictGetVal(s);
                    if (state.isStream())
                        form(normal.dictGetValNF(s), state);
                }
            }
        }
        m_resources.pop_back();
    }

    qint64 largest = 0;

private:
    bool over() const { return largest > m_limit; }

    void weigh(qint64 bytes) { largest = qMax(largest, bytes); }

    // name in the resources' category, innermost first, with the reference
    // it is named by.
    Object lookup(const char *category, const char *name, Object *ref)
    {
        for (auto it = m_resources.rbegin(); it != m_resources.rend(); ++it) {
            if (!it->object.isDict())
                continue;
            Object entries = it->object.dictLookup(category);
            if (!entries.isDict())
                continue;
            Object found = entries.dictLookup(name);
            if (!found.isNull()) {
                *ref = entries.getDict()->lookupNF(name).copy();
                return found;
            }
        }
        return Object(objNull);
    }

    // A content stream drawn once per reference (forms, patterns, glyphs),
    // with its own resources or the ones around it.
    void form(const Object &ref, Object &stream)
    {
        if (!m_seen.first(ref))
            return;
        if (m_resources.size() > 64)
            return;
        Object resources = stream.streamGetDict()->lookup("Resources");
        m_resources.push_back(Held{resources.isDict() ? std::move(resources) : Object(objNull)});
        content(&stream);
        m_resources.pop_back();
    }

    void content(Object *contents)
    {
        Parser parser(m_xref, contents, false);
        std::vector<Held> operands;
        for (Object obj = parser.getObj(); !obj.isEOF() && !obj.isError() && !over(); obj = parser.getObj()) {
            if (!obj.isCmd()) {
                if (operands.size() < 8)
                    operands.push_back(Held{std::move(obj)});
                continue;
            }
            const char *cmd = obj.getCmd();
            const Object *last = operands.empty() ? nullptr : &operands.back().object;
            if (!strcmp(cmd, "BI")) {
                inlineImage(&parser);
            } else if (last && last->isName()) {
                if (!strcmp(cmd, "Do"))
                    xObject(last->getName());
                else if (!strcmp(cmd, "gs"))
                    graphicsState(last->getName());
                else if (!strcmp(cmd, "scn") || !strcmp(cmd, "SCN"))
                    pattern(last->getName());
            }
            if (!strcmp(cmd, "Tf") && operands.size() >= 2 && operands[operands.size() - 2].object.isName())
                font(operands[operands.size() - 2].object.getName());
            operands.clear();
        }
    }

    void xObject(const char *name)
    {
        Object ref;
        Object obj = lookup("XObject", name, &ref);
        if (!obj.isStream())
            return;
        Object subtype = obj.streamGetDict()->lookup("Subtype");
        if (subtype.isName("Form"))
            form(ref, obj);
        else if (subtype.isName("Image"))
            weigh(MlPdfDecodeCost::decoderBytes(obj.getStream(), true, m_limit));
    }

    void graphicsState(const char *name)
    {
        Object ref;
        Object state = lookup("ExtGState", name, &ref);
        Object mask = state.isDict() ? state.dictLookup("SMask") : Object(objNull);
        if (!mask.isDict())
            return;
        Object group = mask.dictLookup("G");
        if (group.isStream())
            form(mask.getDict()->lookupNF("G"), group);
    }

    void pattern(const char *name)
    {
        Object ref;
        Object pattern = lookup("Pattern", name, &ref);
        if (pattern.isStream())
            form(ref, pattern);
    }

    void font(const char *name)
    {
        Object ref;
        Object font = lookup("Font", name, &ref);
        if (!font.isDict() || !font.dictLookup("Subtype").isName("Type3"))
            return;
        if (!m_seen.first(ref))
            return;
        Object glyphs = font.dictLookup("CharProcs");
        Object resources = font.dictLookup("Resources");
        m_resources.push_back(Held{resources.isDict() ? std::move(resources) : Object(objNull)});
        for (int i = 0; glyphs.isDict() && i < glyphs.dictGetLength() && !over(); ++i) {
            Object glyph = glyphs.dictGetVal(i);
            if (glyph.isStream())
                form(glyphs.dictGetValNF(i), glyph);
        }
        m_resources.pop_back();
    }

    // The dictionary up to ID, as poppler reads it, and the data up to EI
    // (white space, "EI", white space or the end), weighed as poppler
    // would decode them.
    void inlineImage(Parser *parser)
    {
        Object dict(new Dict(m_xref));
        Object obj = parser->getObj();
        while (!obj.isCmd("ID") && !obj.isEOF()) {
            if (obj.isName()) {
                const QByteArray key = obj.getName();
                Object value = parser->getObj();
                if (value.isEOF() || value.isError())
                    break;
                dict.dictAdd(key.constData(), std::move(value));
            }
            obj = parser->getObj();
        }
        if (!obj.isCmd("ID"))
            return;
        Stream *in = parser->getStream();
        // The coded headers lie at the data's start: the rest is only
        // looked through for its end.
        QByteArray data;
        char last[3] = {'x', 'x', 'x'};
        for (int c = in->getChar(); c != EOF; c = in->getChar()) {
            if (data.size() < InlineHeadBytes)
                data.append(char(c));
            last[0] = last[1];
            last[1] = last[2];
            last[2] = char(c);
            if (last[1] == 'E' && last[2] == 'I' && isWhite(last[0])) {
                const int next = in->lookChar();
                if (next == EOF || isWhite(char(next)))
                    break;
            }
        }
        Dict *imageDict = dict.getDict();
        Stream *image = new MemStream(data.constData(), 0, data.size(), std::move(dict));
        image = image->addFilters(imageDict);
        weigh(MlPdfDecodeCost::decoderBytes(image, true, m_limit));
        delete image;
    }

    static bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }

    XRef *const m_xref;
    const qint64 m_limit;
    std::vector<Held> m_resources;
    Visited m_seen;
};

} // namespace

qint64 mlPdfPageDecoderBytes(PDFDoc *doc, Page *page, qint64 limit)
{
    if (!QuickLook().page(page))
        return 0;
    PageScan scan(doc->getXRef(), limit);
    scan.page(page);
    return scan.largest;
}
