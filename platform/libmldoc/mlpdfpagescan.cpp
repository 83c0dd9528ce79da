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
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// poppler's objects held in this file's containers.
struct Held
{
    Object object;
};

// How deep forms, patterns, glyphs and soft masks are followed into each
// other: past poppler's own bound (it draws content nested a hundred deep).
const int MaxNesting = 110;

// How much of an inline image's data is read for its coding's headers.
const int InlineHeadBytes = 1 << 20;

// How many bytes of content are read between two looks at the render's
// abort flag.
const int PollBytes = 1 << 16;

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

// An object as a dictionary, an array or a page names it (a reference, or
// the object itself), and the object.
struct Entry
{
    Object named;
    Object object;
};

// The objects of the document that one weighing of a page reads. An
// indirect object other than a stream is fetched from the file the first
// time it is named and kept until the weighing ends: a dictionary named by
// every operator of a page is parsed once, and a direct object inside it
// keeps one address for as long. A stream is fetched each time it is asked
// for and not kept: its decoders' state is large (32 KB a deflated
// stream), and a walk asks for each one once.
class Objects
{
public:
    explicit Objects(XRef *xref) : m_xref(xref) { }

    // named, or the object it refers to.
    Object resolve(const Object &named)
    {
        if (!named.isRef())
            return named.copy();
        const qint64 key = qint64(named.getRefNum()) << 32 | quint32(named.getRefGen());
        const auto it = m_fetched.constFind(key);
        if (it != m_fetched.constEnd())
            return it.value()->object.copy();
        Object fetched = m_xref->fetch(named.getRef());
        if (!fetched.isStream())
            m_fetched.insert(key, std::make_shared<Held>(Held{fetched.copy()}));
        return fetched;
    }

    Entry entry(const Object &named) { return Entry{named.copy(), resolve(named)}; }

    // The entry key of a dictionary or of a stream's dictionary.
    Entry lookup(const Object &owner, const char *key)
    {
        Dict *dict = owner.isDict() ? owner.getDict() : owner.isStream() ? owner.streamGetDict() : nullptr;
        return dict ? entry(dict->lookupNF(key)) : Entry{Object(objNull), Object(objNull)};
    }

    XRef *xref() const { return m_xref; }

private:
    XRef *const m_xref;
    QHash<qint64, std::shared_ptr<Held>> m_fetched;
};

// The dictionaries and streams a walk has met, each walked once: an
// indirect one by its reference, a direct one by its address (kept alive,
// so that the address is not reused, until the walk ends).
class Met
{
public:
    // True the first time the entry's object, a dictionary or a stream, is
    // met.
    bool first(const Entry &entry)
    {
        const Object &obj = entry.object;
        if (!obj.isDict() && !obj.isStream())
            return false;
        if (entry.named.isRef()) {
            if (met(entry.named))
                return false;
            m_refs.insert(refKey(entry.named));
            return true;
        }
        const void *key = obj.isDict() ? static_cast<const void *>(obj.getDict())
                                       : static_cast<const void *>(obj.getStream());
        if (m_direct.contains(key))
            return false;
        m_direct.insert(key);
        m_kept.push_back(Held{obj.copy()});
        return true;
    }

    // Whether named is a reference met before: what it refers to need not
    // be fetched again.
    bool met(const Object &named) const { return named.isRef() && m_refs.contains(refKey(named)); }

private:
    static qint64 refKey(const Object &ref) { return qint64(ref.getRefNum()) << 32 | quint32(ref.getRefGen()); }

    QSet<qint64> m_refs;
    QSet<const void *> m_direct;
    std::vector<Held> m_kept;
};

// The appearance dictionary ("AP") of the annotation named, where both the
// annotation and its appearance are dictionaries the walk meets for the
// first time; else null.
Entry firstAppearance(Objects *objects, Met *met, const Object &named)
{
    const Entry annot = objects->entry(named);
    if (!annot.object.isDict() || !met->first(annot))
        return Entry{Object(objNull), Object(objNull)};
    Entry appearance = objects->lookup(annot.object, "AP");
    if (!appearance.object.isDict() || !met->first(appearance))
        return Entry{Object(objNull), Object(objNull)};
    return appearance;
}

// When a walk stops before its end: the caller gave the render up.
class Stop
{
public:
    explicit Stop(const MlRenderWatch &watch) : m_watch(watch) { }
    bool now() const { return m_watch.givenUp(); }

private:
    const MlRenderWatch &m_watch;
};

// Whether a page may hold what PageScan weighs: a JPEG 2000 image among the
// image objects its resources reach, or the operator of an inline image
// ("BI" between white space) in a content stream they reach. Reads the
// resources and the content's bytes, not its operators: most pages hold
// neither, and reading their operators costs about a tenth of drawing them.
// Each dictionary, stream and font is looked in once.
class QuickLook
{
public:
    QuickLook(Objects *objects, const Stop &stop) : m_objects(*objects), m_stop(stop) { }

    bool page(Page *page)
    {
        Object *resources = page->getResourceDictObject();
        if (resources && lookIn(Entry{Object(objNull), resources->copy()}))
            return true;
        Object contents = page->getContents();
        if (contents.isStream() && holdsInlineImage(contents))
            return true;
        for (int i = 0; contents.isArray() && i < contents.arrayGetLength() && !m_stop.now(); ++i) {
            const Entry part = m_objects.entry(contents.arrayGetNF(i));
            if (part.object.isStream() && m_met.first(part) && holdsInlineImage(part.object))
                return true;
        }
        Object annots = page->getAnnotsObject();
        for (int i = 0; annots.isArray() && i < annots.arrayGetLength() && !m_stop.now(); ++i) {
            const Entry appearance = firstAppearance(&m_objects, &m_met, annots.arrayGetNF(i));
            if (!appearance.object.isDict())
                continue;
            const Entry normal = m_objects.lookup(appearance.object, "N");
            if (normal.object.isStream() && contentStream(normal))
                return true;
            if (!normal.object.isDict() || !m_met.first(normal))
                continue;
            for (int s = 0; s < normal.object.dictGetLength() && !m_stop.now(); ++s) {
                if (contentStream(normal.object.dictGetValNF(s)))
                    return true;
            }
        }
        return false;
    }

private:
    // A form, pattern, glyph or group met for the first time: its content,
    // then its resources.
    bool contentStream(const Object &named)
    {
        if (m_depth > MaxNesting || m_met.met(named))
            return false;
        return contentStream(m_objects.entry(named));
    }
    bool contentStream(const Entry &stream)
    {
        if (m_depth > MaxNesting || !stream.object.isStream() || !m_met.first(stream))
            return false;
        if (holdsInlineImage(stream.object))
            return true;
        ++m_depth;
        const bool found = lookIn(m_objects.lookup(stream.object, "Resources"));
        --m_depth;
        return found;
    }

    bool isJpx(const Object &filter)
    {
        if (filter.isName("JPXDecode"))
            return true;
        for (int i = 0; filter.isArray() && i < filter.arrayGetLength(); ++i) {
            if (m_objects.resolve(filter.arrayGetNF(i)).isName("JPXDecode"))
                return true;
        }
        return false;
    }

    // The dictionary of category in resources, when it is met for the
    // first time.
    Object category(const Object &resources, const char *name)
    {
        Entry entries = m_objects.lookup(resources, name);
        return entries.object.isDict() && m_met.first(entries) ? std::move(entries.object) : Object(objNull);
    }

    bool lookIn(const Entry &resources)
    {
        if (!resources.object.isDict() || !m_met.first(resources) || m_stop.now())
            return false;
        const Object &dict = resources.object;
        const Object xObjects = category(dict, "XObject");
        for (int i = 0; xObjects.isDict() && i < xObjects.dictGetLength() && !m_stop.now(); ++i) {
            const Object &named = xObjects.dictGetValNF(i);
            if (m_met.met(named))
                continue;
            const Entry x = m_objects.entry(named);
            if (!x.object.isStream())
                continue;
            const Object subtype = m_objects.lookup(x.object, "Subtype").object;
            if (subtype.isName("Image") && m_met.first(x) && isJpx(m_objects.lookup(x.object, "Filter").object))
                return true;
            if (subtype.isName("Form") && contentStream(x))
                return true;
        }
        const Object patterns = category(dict, "Pattern");
        for (int i = 0; patterns.isDict() && i < patterns.dictGetLength() && !m_stop.now(); ++i) {
            if (contentStream(patterns.dictGetValNF(i)))
                return true;
        }
        const Object states = category(dict, "ExtGState");
        for (int i = 0; states.isDict() && i < states.dictGetLength() && !m_stop.now(); ++i) {
            const Entry state = m_objects.entry(states.dictGetValNF(i));
            if (!state.object.isDict() || !m_met.first(state))
                continue;
            const Object mask = m_objects.lookup(state.object, "SMask").object;
            if (mask.isDict() && contentStream(mask.getDict()->lookupNF("G")))
                return true;
        }
        const Object fonts = category(dict, "Font");
        for (int i = 0; fonts.isDict() && i < fonts.dictGetLength() && !m_stop.now(); ++i) {
            const Entry font = m_objects.entry(fonts.dictGetValNF(i));
            if (!font.object.isDict() || !m_met.first(font)
                || !m_objects.lookup(font.object, "Subtype").object.isName("Type3"))
                continue;
            const Entry glyphs = m_objects.lookup(font.object, "CharProcs");
            const bool firstGlyphs = glyphs.object.isDict() && m_met.first(glyphs);
            for (int g = 0; firstGlyphs && g < glyphs.object.dictGetLength() && !m_stop.now(); ++g) {
                if (contentStream(glyphs.object.dictGetValNF(g)))
                    return true;
            }
            if (m_depth <= MaxNesting) {
                ++m_depth;
                const bool found = lookIn(m_objects.lookup(font.object, "Resources"));
                --m_depth;
                if (found)
                    return true;
            }
        }
        return false;
    }

    bool holdsInlineImage(const Object &streamObject)
    {
        Stream *stream = streamObject.getStream();
        stream->reset();
        unsigned char chunk[PollBytes];
        char last[3] = {' ', ' ', ' '};
        int n;
        while (!m_stop.now() && (n = stream->doGetChars(int(sizeof chunk), chunk)) > 0) {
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

    Objects &m_objects;
    const Stop &m_stop;
    Met m_met;
    int m_depth = 0;
};

// The images poppler decodes before drawing, weighed by walking the content
// the page draws. Each form, pattern, glyph, soft mask group, image,
// graphics state and font is weighed once, however often it is drawn; the
// resources in force are read once for each form that brings its own.
class PageScan
{
public:
    PageScan(Objects *objects, const Stop &stop, qint64 limit) : m_objects(*objects), m_stop(stop), m_limit(limit) { }

    void page(Page *page)
    {
        Object *resources = page->getResourceDictObject();
        pushResources(resources ? resources->copy() : Object(objNull));
        Object contents = page->getContents();
        if (contents.isStream() || contents.isArray())
            content(&contents);
        Object annots = page->getAnnotsObject();
        for (int i = 0; annots.isArray() && i < annots.arrayGetLength() && !over(); ++i) {
            const Entry appearance = firstAppearance(&m_objects, &m_met, annots.arrayGetNF(i));
            if (!appearance.object.isDict())
                continue;
            const Object &normal = appearance.object.getDict()->lookupNF("N");
            const Object states = m_met.met(normal) ? Object(objNull) : m_objects.resolve(normal);
            if (states.isStream()) {
                form(normal);
            } else if (states.isDict() && m_met.first(Entry{normal.copy(), states.copy()})) {
                for (int s = 0; s < states.dictGetLength() && !over(); ++s)
                    form(states.dictGetValNF(s));
            }
        }
        m_levels.pop_back();
    }

    qint64 largest = 0;

private:
    enum Category { XObject, ExtGState, Pattern, Font, Categories };

    // One dictionary of resources in force, with its categories' dictionaries
    // as they are first asked for.
    struct Level
    {
        Object resources;
        Object entries[Categories];
        bool read[Categories] = {};
    };

    bool over() const { return largest > m_limit || m_stop.now(); }

    void weigh(qint64 bytes) { largest = qMax(largest, bytes); }

    void pushResources(Object &&resources)
    {
        m_levels.push_back(std::make_unique<Level>());
        if (resources.isDict())
            m_levels.back()->resources = std::move(resources);
    }

    // How name in the resources' category is named (a reference, or the
    // object itself), innermost first; null when it is not there.
    Object lookup(Category category, const char *name)
    {
        static const char *const names[Categories] = {"XObject", "ExtGState", "Pattern", "Font"};
        for (auto it = m_levels.rbegin(); it != m_levels.rend(); ++it) {
            Level &level = **it;
            if (!level.read[category]) {
                level.entries[category] = m_objects.lookup(level.resources, names[category]).object;
                level.read[category] = true;
            }
            const Object &entries = level.entries[category];
            if (!entries.isDict())
                continue;
            // As poppler looks: a name whose object is missing is looked
            // for further out.
            const Object &found = entries.getDict()->lookupNF(name);
            if (m_met.met(found) || (!found.isNull() && !m_objects.resolve(found).isNull()))
                return found.copy();
        }
        return Object(objNull);
    }

    // A content stream met for the first time (a form, a pattern, a glyph, a
    // group), with its own resources or the ones around it.
    void form(const Object &named)
    {
        if (int(m_levels.size()) > MaxNesting || m_met.met(named))
            return;
        form(m_objects.entry(named));
    }
    void form(Entry stream)
    {
        if (int(m_levels.size()) > MaxNesting || !stream.object.isStream() || !m_met.first(stream))
            return;
        pushResources(m_objects.lookup(stream.object, "Resources").object);
        content(&stream.object);
        m_levels.pop_back();
    }

    void content(Object *contents)
    {
        Parser parser(m_objects.xref(), contents, false);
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
                    form(lookup(Pattern, last->getName())); // a tiling pattern
            }
            if (!strcmp(cmd, "Tf") && operands.size() >= 2 && operands[operands.size() - 2].object.isName())
                font(operands[operands.size() - 2].object.getName());
            operands.clear();
        }
    }

    void xObject(const char *name)
    {
        const Object named = lookup(XObject, name);
        if (m_met.met(named))
            return;
        Entry x = m_objects.entry(named);
        if (!x.object.isStream())
            return;
        const Object subtype = m_objects.lookup(x.object, "Subtype").object;
        if (subtype.isName("Form"))
            form(std::move(x));
        else if (subtype.isName("Image") && m_met.first(x))
            weigh(MlPdfDecodeCost::decoderBytes(x.object.getStream(), true, m_limit));
    }

    void graphicsState(const char *name)
    {
        const Entry state = m_objects.entry(lookup(ExtGState, name));
        if (!state.object.isDict() || !m_met.first(state))
            return;
        const Object mask = m_objects.lookup(state.object, "SMask").object;
        if (mask.isDict())
            form(mask.getDict()->lookupNF("G"));
    }

    // A Type 3 font's glyphs, each with the font's resources or the ones
    // around it.
    void font(const char *name)
    {
        const Entry font = m_objects.entry(lookup(Font, name));
        if (!font.object.isDict() || !m_met.first(font)
            || !m_objects.lookup(font.object, "Subtype").object.isName("Type3"))
            return;
        const Entry glyphs = m_objects.lookup(font.object, "CharProcs");
        if (!glyphs.object.isDict() || !m_met.first(glyphs))
            return;
        pushResources(m_objects.lookup(font.object, "Resources").object);
        for (int i = 0; i < glyphs.object.dictGetLength() && !over(); ++i)
            form(glyphs.object.dictGetValNF(i));
        m_levels.pop_back();
    }

    // The dictionary up to ID, as poppler reads it, and the data up to EI
    // (white space, "EI", white space or the end), weighed as poppler
    // would decode them.
    void inlineImage(Parser *parser)
    {
        Object dict(new Dict(m_objects.xref()));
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
        int polled = 0;
        for (int c = in->getChar(); c != EOF; c = in->getChar()) {
            if (++polled == PollBytes) {
                polled = 0;
                if (m_stop.now())
                    return;
            }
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

    Objects &m_objects;
    const Stop &m_stop;
    const qint64 m_limit;
    std::vector<std::unique_ptr<Level>> m_levels;
    Met m_met;
};

} // namespace

bool mlPdfPageDecoderBytes(PDFDoc *doc, Page *page, qint64 limit, const MlRenderWatch &watch, qint64 *bytes)
{
    const Stop stop(watch);
    Objects objects(doc->getXRef());
    *bytes = 0;
    if (!QuickLook(&objects, stop).page(page))
        return !stop.now();
    PageScan scan(&objects, stop, limit);
    scan.page(page);
    *bytes = scan.largest;
    return !stop.now();
}
