#include "wexascripttext.h"
#include "wexahostmemory.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtQml/QJSEngine>

#include <private/qv4arraybuffer_p.h>
#include <private/qv4dataview_p.h>
#include <private/qv4engine_p.h>
#include <private/qv4functionobject_p.h>
#include <private/qv4object_p.h>
#include <private/qv4scopedvalue_p.h>
#include <private/qv4typedarray_p.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The longest text a decode makes and the most bytes an encode makes, each
// in one piece: a gigabyte of memory (Node's engine stops at about the same
// length). A script that decodes more at once is told to decode in parts.
const qsizetype MaxUnits = qsizetype(1) << 29;
const qsizetype MaxBytes = qsizetype(1) << 30;

// The decoder's state as its Int32Array holds it: the bytes of an
// incomplete sequence that a streaming call left (the first in the lowest
// byte), their number, whether the text already began (a byte order mark
// counts only at its start), and whether the last call streamed (else the
// next one starts afresh).
const quint32 PendingBytesMask = 0xffffff;
const int PendingCountShift = 24;
const quint32 PendingCountMask = 3u << PendingCountShift;
const quint32 BomSeen = 1u << 26;
const quint32 Streaming = 1u << 27;

const char16_t Replacement = 0xfffd;

bool isContinuation(uint byte) { return (byte & 0xc0) == 0x80; }

// Where the decoded units go: written, or only counted (a first pass for an
// input too long for a buffer as long as its bytes).
struct UnitWriter
{
    char16_t *out;
    void put(char16_t unit) { *out++ = unit; }
    // 16 bytes of which the first count are ASCII; all 16 may be written
    // (the buffer has room for them, see decode()).
    void putAscii(const uchar *bytes, int count)
    {
#if defined(__SSE2__)
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
#else
        for (int i = 0; i < count; ++i)
            out[i] = bytes[i];
#endif
        out += count;
    }
};

struct UnitCounter
{
    qsizetype count = 0;
    void put(char16_t) { ++count; }
    void putAscii(const uchar *, int n) { count += n; }
};

enum class Step { Done, Error, Incomplete };

// The UTF-8 decoder of the Encoding standard, one character at a time: the
// character starting at p goes to out and p moves past it (Done); or p
// moves past the maximal part of a malformed sequence, lead and the valid
// continuation bytes after it, the byte that broke it left for the next
// character (Error: one U+FFFD); or the bytes up to end are a valid start
// of a sequence that goes on past it, and p stays (Incomplete).
template <typename Sink>
inline Step step(const uchar *&p, const uchar *end, Sink &out)
{
    const uint lead = p[0];
    const qsizetype left = end - p;
    if (lead < 0x80) {
        out.put(char16_t(lead));
        ++p;
        return Step::Done;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        if (left < 2)
            return Step::Incomplete;
        const uint c1 = p[1];
        if (!isContinuation(c1)) {
            p += 1;
            return Step::Error;
        }
        out.put(char16_t(((lead & 0x1f) << 6) | (c1 & 0x3f)));
        p += 2;
        return Step::Done;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        // No overlong form (E0 80..9F), no surrogate (ED A0..BF).
        const uint lower = lead == 0xe0 ? 0xa0 : 0x80;
        const uint upper = lead == 0xed ? 0x9f : 0xbf;
        if (left < 2)
            return Step::Incomplete;
        const uint c1 = p[1];
        if (c1 < lower || c1 > upper) {
            p += 1;
            return Step::Error;
        }
        if (left < 3)
            return Step::Incomplete;
        const uint c2 = p[2];
        if (!isContinuation(c2)) {
            p += 2;
            return Step::Error;
        }
        out.put(char16_t(((lead & 0x0f) << 12) | ((c1 & 0x3f) << 6) | (c2 & 0x3f)));
        p += 3;
        return Step::Done;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // No overlong form (F0 80..8F), nothing past U+10FFFF (F4 90..BF).
        const uint lower = lead == 0xf0 ? 0x90 : 0x80;
        const uint upper = lead == 0xf4 ? 0x8f : 0xbf;
        if (left < 2)
            return Step::Incomplete;
        const uint c1 = p[1];
        if (c1 < lower || c1 > upper) {
            p += 1;
            return Step::Error;
        }
        if (left < 3)
            return Step::Incomplete;
        const uint c2 = p[2];
        if (!isContinuation(c2)) {
            p += 2;
            return Step::Error;
        }
        if (left < 4)
            return Step::Incomplete;
        const uint c3 = p[3];
        if (!isContinuation(c3)) {
            p += 3;
            return Step::Error;
        }
        const uint point = ((lead & 0x07) << 18) | ((c1 & 0x3f) << 12) | ((c2 & 0x3f) << 6) | (c3 & 0x3f);
        out.put(QChar::highSurrogate(point));
        out.put(QChar::lowSurrogate(point));
        p += 4;
        return Step::Done;
    }
    // A continuation byte without a lead, C0, C1 (only overlong forms) or
    // F5..FF (past U+10FFFF).
    p += 1;
    return Step::Error;
}

// One decode call over the pending bytes of the state and then bytes.
class Decoder
{
public:
    Decoder(quint32 state, int flags)
        : m_fatal(flags & WEXAScriptText::Fatal)
        , m_ignoreBom(flags & WEXAScriptText::IgnoreBom)
        , m_stream(flags & WEXAScriptText::Stream)
    {
        // A call after one that did not stream starts afresh.
        if (!(state & Streaming))
            state = 0;
        m_bomSeen = state & BomSeen;
        m_pendingCount = int((state & PendingCountMask) >> PendingCountShift);
        for (int i = 0; i < m_pendingCount; ++i)
            m_pending[i] = uchar((state & PendingBytesMask) >> (8 * i));
        // The host keeps only a valid start of a sequence; anything else
        // (a state the script changed) is dropped rather than misread.
        const uchar *p = m_pending;
        UnitCounter ignored;
        if (m_pendingCount > 0 && step(p, m_pending + m_pendingCount, ignored) != Step::Incomplete)
            m_pendingCount = 0;
    }

    // The most units the text of size bytes can have.
    qsizetype bound(qsizetype size) const { return m_pendingCount + size; }

    // Decodes into sink; false at a malformed sequence when fatal. The
    // decoder stays as it is (a run may be repeated); *after is the state
    // that follows the run (0 unless it streamed).
    template <typename Sink>
    bool run(const uchar *bytes, qsizetype size, Sink &sink, quint32 *after) const;

private:
    bool m_fatal;
    bool m_ignoreBom;
    bool m_stream;
    bool m_bomSeen = false;
    int m_pendingCount = 0;
    uchar m_pending[3] = {};
};

template <typename Sink>
bool Decoder::run(const uchar *bytes, qsizetype size, Sink &sink, quint32 *after) const
{
    const uchar *p = bytes;
    const uchar *const end = bytes + size;
    bool bomSeen = m_bomSeen || m_ignoreBom;
    *after = 0;
    const auto keep = [this, &bomSeen, after](const uchar *from, qsizetype count) {
        quint32 state = Streaming | (bomSeen ? BomSeen : 0) | (quint32(count) << PendingCountShift);
        for (qsizetype i = 0; i < count; ++i)
            state |= quint32(from[i]) << (8 * i);
        *after = m_stream ? state : 0;
    };

    // The first character alone when it completes the pending bytes or may
    // be a byte order mark: from a copy of the pending bytes and the first
    // of bytes (a character is at most 4 bytes long).
    if (m_pendingCount > 0 || !bomSeen) {
        uchar head[7];
        std::memcpy(head, m_pending, size_t(m_pendingCount));
        const qsizetype taken = qMin<qsizetype>(size, 4);
        if (taken > 0)
            std::memcpy(head + m_pendingCount, bytes, size_t(taken));
        const qsizetype headSize = m_pendingCount + taken;
        if (headSize == 0) {
            keep(head, 0);
            return true;
        }
        const uchar *h = head;
        char16_t units[2];
        UnitWriter first{units};
        switch (step(h, head + headSize, first)) {
        case Step::Incomplete:
            // Only when bytes ended within the character.
            if (m_stream) {
                keep(head, headSize);
                return true;
            }
            if (m_fatal)
                return false;
            sink.put(Replacement);
            bomSeen = true;
            keep(head, 0);
            return true;
        case Step::Error:
            if (m_fatal)
                return false;
            sink.put(Replacement);
            break;
        case Step::Done:
            if (bomSeen || units[0] != 0xfeff) {
                for (const char16_t *u = units; u != first.out; ++u)
                    sink.put(*u);
            }
            break;
        }
        bomSeen = true;
        // The pending bytes begin a sequence that a byte of bytes completes
        // or breaks: what the step took reaches into bytes.
        p = bytes + ((h - head) - m_pendingCount);
    }

    while (p < end) {
        if (*p < 0x80) {
#if defined(__SSE2__)
            bool more = true;
            while (more && end - p >= 16) {
                const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
                const int count = mask == 0 ? 16 : qCountTrailingZeroBits(quint32(mask));
                sink.putAscii(p, count);
                p += count;
                more = count == 16;
            }
#endif
            while (p < end && *p < 0x80)
                sink.put(char16_t(*p++));
            continue;
        }
        // Multibyte text comes in runs: the characters of a run one after
        // the other, back to the ASCII path at the next ASCII byte.
        do {
            switch (step(p, end, sink)) {
            case Step::Done:
                break;
            case Step::Error:
                if (m_fatal)
                    return false;
                sink.put(Replacement);
                break;
            case Step::Incomplete:
                if (m_stream) {
                    keep(p, end - p);
                    return true;
                }
                // The end of the input within a sequence: one U+FFFD.
                if (m_fatal)
                    return false;
                sink.put(Replacement);
                p = end;
                break;
            }
        } while (p < end && *p >= 0x80);
    }
    keep(p, 0);
    return true;
}

// The bytes input holds or views; false when it is no buffer or view.
bool bytesOf(const QV4::Value &input, const uchar **data, qsizetype *size)
{
    *data = nullptr;
    *size = 0;
    if (input.isUndefined())
        return true;
    const QV4::Object *object = input.objectValue();
    if (!object)
        return false;
    const QV4::Heap::SharedArrayBuffer *buffer = nullptr;
    uint offset = 0;
    uint length = 0;
    if (const QV4::SharedArrayBuffer *whole = object->as<QV4::SharedArrayBuffer>()) {
        buffer = whole->d();
        length = buffer->byteLength();
    } else if (const QV4::TypedArray *array = object->as<QV4::TypedArray>()) {
        buffer = array->d()->buffer;
        offset = array->d()->byteOffset;
        length = array->d()->byteLength;
    } else if (qstrcmp(object->vtable()->className, "DataView") == 0) {
        // The engine does not export the class of a DataView.
        const auto *view = static_cast<const QV4::Heap::DataView *>(object->d());
        buffer = view->buffer;
        offset = view->byteOffset;
        length = view->byteLength;
    } else {
        return false;
    }
    const QTypedArrayData<char> *bytes = buffer ? buffer->data : nullptr;
    if (bytes && offset <= uint(bytes->size) && length <= uint(bytes->size) - offset) {
        *data = reinterpret_cast<const uchar *>(bytes->data()) + offset;
        *size = length;
    }
    return true;
}

// Makes the bytes of buffer its own before the host writes to them; false
// (a RangeError thrown) when there is no memory for the copy.
//
// A buffer made from a module's answer shares the module's bytes, which the
// module may still hold (remembered, cached, or the answer still on its
// way); a static or raw QByteArray's bytes may even be read-only. Those
// keep what they hold. The engine's own ArrayBuffer::detach() cannot serve:
// its copy has size 0, which empties the buffer (byteLength 0) and every
// view of it.
bool ownBytes(QV4::ExecutionEngine *v4, QV4::Heap::SharedArrayBuffer *buffer)
{
    QTypedArrayData<char> *shared = buffer->data;
    if (!shared || shared->size == 0 || (!shared->ref.isShared() && shared->isMutable()))
        return true;
    const int size = shared->size;
    QTypedArrayData<char> *own = QTypedArrayData<char>::allocate(size_t(size) + 1);
    if (!own) {
        v4->throwRangeError(QStringLiteral("ArrayBuffer: out of memory"));
        return false;
    }
    own->size = size;
    // Raw bytes have no terminating NUL to copy.
    std::memcpy(own->data(), shared->data(), size_t(size));
    own->data()[size] = '\0';
    buffer->data = own;
    if (!shared->ref.deref())
        QTypedArrayData<char>::deallocate(shared);
    // Outside the engine's heap, as the bytes it copies.
    WEXAHostMemory::addBufferBytes(size);
    return true;
}

// The Int32Array of a decoder's state: its first element, writable.
qint32 *stateOf(QV4::ExecutionEngine *v4, const QV4::Value &value)
{
    const QV4::TypedArray *array = value.as<QV4::TypedArray>();
    if (!array || array->arrayType() != QV4::Int32Array || array->byteLength() < 4)
        return nullptr;
    QV4::Heap::SharedArrayBuffer *buffer = array->d()->buffer;
    if (!buffer || !ownBytes(v4, buffer))
        return nullptr;
    QTypedArrayData<char> *bytes = buffer->data;
    const uint offset = array->d()->byteOffset;
    if (!bytes || offset > uint(bytes->size) || uint(bytes->size) - offset < 4)
        return nullptr;
    return reinterpret_cast<qint32 *>(bytes->data() + offset);
}

QV4::ReturnedValue decode(const QV4::FunctionObject *function, const QV4::Value *, const QV4::Value *argv, int argc)
{
    QV4::ExecutionEngine *v4 = function->engine();
    qint32 *state = argc >= 3 ? stateOf(v4, argv[0]) : nullptr;
    if (v4->hasException)
        return QV4::Encode::undefined();
    if (!state)
        return v4->throwTypeError(QStringLiteral("TextDecoder.decode: not a TextDecoder"));
    const uchar *bytes;
    qsizetype size;
    if (!bytesOf(argv[1], &bytes, &size))
        return v4->throwTypeError(
            QStringLiteral("TextDecoder.decode: the input must be an ArrayBuffer, a typed array or a DataView"));
    const Decoder decoder(quint32(*state), argv[2].toInt32());
    quint32 after = 0;
    const auto malformed = [v4, state] {
        // A decoder that threw starts afresh.
        *state = 0;
        return v4->throwTypeError(QStringLiteral("TextDecoder.decode: the data is not valid UTF-8"));
    };
    qsizetype capacity = decoder.bound(size);
    if (capacity > MaxUnits) {
        UnitCounter counter;
        if (!decoder.run(bytes, size, counter, &after))
            return malformed();
        if (counter.count > MaxUnits) {
            return v4->throwRangeError(QStringLiteral("TextDecoder.decode: the text would be longer than %1 "
                                                      "characters; decode it in parts with {stream: true}")
                                           .arg(MaxUnits));
        }
        // The ASCII path may write 16 units past the last one.
        capacity = counter.count + 16;
    }
    QString text(int(capacity), Qt::Uninitialized);
    UnitWriter writer{reinterpret_cast<char16_t *>(text.data())};
    if (!decoder.run(bytes, size, writer, &after))
        return malformed();
    *state = qint32(after);
    const qsizetype length = writer.out - reinterpret_cast<char16_t *>(text.data());
    text.resize(int(length));
    // Text of many multibyte characters is much shorter than its bytes: the
    // room left over goes back.
    if (length < capacity - capacity / 8)
        text.squeeze();
    return v4->newString(text)->asReturnedValue();
}

// Where encoded bytes go: written while they fit, or only counted.
struct ByteWriter
{
    uchar *out;
    uchar *end;
    bool room(int count) const { return end - out >= count; }
    void put(uchar byte) { *out++ = byte; }
};

struct ByteCounter
{
    qsizetype count = 0;
    bool room(int) const { return true; }
    void put(uchar) { ++count; }
};

// Encodes the characters that start from *read up to stop as UTF-8 into
// sink, as long as whole characters fit; a lone surrogate becomes U+FFFD.
// The text goes on to end: a pair that starts just before stop is whole
// and is encoded up to its low half. *read ends past the last unit encoded.
template <typename Sink>
void encode(const char16_t **read, const char16_t *stop, const char16_t *end, Sink &sink)
{
    const char16_t *p = *read;
    while (p < stop) {
        const uint unit = *p;
        if (unit < 0x80) {
            if (!sink.room(1))
                break;
            sink.put(uchar(unit));
            ++p;
        } else if (unit < 0x800) {
            if (!sink.room(2))
                break;
            sink.put(uchar(0xc0 | (unit >> 6)));
            sink.put(uchar(0x80 | (unit & 0x3f)));
            ++p;
        } else if (QChar::isHighSurrogate(unit) && end - p >= 2 && QChar::isLowSurrogate(p[1])) {
            if (!sink.room(4))
                break;
            const uint point = QChar::surrogateToUcs4(char16_t(unit), p[1]);
            sink.put(uchar(0xf0 | (point >> 18)));
            sink.put(uchar(0x80 | ((point >> 12) & 0x3f)));
            sink.put(uchar(0x80 | ((point >> 6) & 0x3f)));
            sink.put(uchar(0x80 | (point & 0x3f)));
            p += 2;
        } else {
            if (!sink.room(3))
                break;
            const uint point = QChar::isSurrogate(unit) ? uint(Replacement) : unit;
            sink.put(uchar(0xe0 | (point >> 12)));
            sink.put(uchar(0x80 | ((point >> 6) & 0x3f)));
            sink.put(uchar(0x80 | (point & 0x3f)));
            ++p;
        }
    }
    *read = p;
}

// ASCII units eight at a time while at least eight fit; the rest by encode().
void encodeAscii(const char16_t **read, const char16_t *end, ByteWriter &sink)
{
#if defined(__SSE2__)
    const char16_t *p = *read;
    const __m128i high = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8 && sink.end - sink.out >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero)) != 0xffff)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(sink.out), _mm_packus_epi16(units, units));
        p += 8;
        sink.out += 8;
    }
    *read = p;
#else
    Q_UNUSED(read)
    Q_UNUSED(end)
    Q_UNUSED(sink)
#endif
}

void encodeAll(const char16_t **read, const char16_t *end, ByteWriter &sink)
{
    while (*read < end) {
        encodeAscii(read, end, sink);
        // A few characters one at a time, then ASCII again.
        const char16_t *before = *read;
        encode(read, *read + qMin<qsizetype>(end - *read, 16), end, sink);
        if (*read == before)
            break; // no room for the next character
    }
}

QV4::ReturnedValue encodeText(const QV4::FunctionObject *function, const QV4::Value *, const QV4::Value *argv,
                              int argc)
{
    QV4::ExecutionEngine *v4 = function->engine();
    const QV4::String *string = argc >= 1 ? argv[0].stringValue() : nullptr;
    if (!string)
        return v4->throwTypeError(QStringLiteral("TextEncoder.encode: a string is required"));
    const QString text = string->toQString();
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *read = units;
    qsizetype capacity = qsizetype(text.size()) * 3;
    if (capacity > MaxBytes) {
        ByteCounter counter;
        encode(&read, units + text.size(), units + text.size(), counter);
        if (counter.count > MaxBytes)
            return v4->throwRangeError(
                QStringLiteral("TextEncoder.encode: the text takes more than %1 bytes of UTF-8").arg(MaxBytes));
        capacity = counter.count;
        read = units;
    }
    QByteArray bytes(int(capacity), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    ByteWriter writer{out, out + capacity};
    encodeAll(&read, units + text.size(), writer);
    const qsizetype length = writer.out - out;
    bytes.resize(int(length));
    if (length < capacity - capacity / 8)
        bytes.squeeze();
    // Outside the engine's heap: counted for the host's collections.
    WEXAHostMemory::addBufferBytes(length);
    return v4->newArrayBuffer(bytes)->asReturnedValue();
}

QV4::ReturnedValue encodeInto(const QV4::FunctionObject *function, const QV4::Value *, const QV4::Value *argv,
                              int argc)
{
    QV4::ExecutionEngine *v4 = function->engine();
    const QV4::String *string = argc >= 2 ? argv[0].stringValue() : nullptr;
    const QV4::TypedArray *array = argc >= 2 ? argv[1].as<QV4::TypedArray>() : nullptr;
    if (!string || !array || array->arrayType() != QV4::UInt8Array)
        return v4->throwTypeError(QStringLiteral("TextEncoder.encodeInto: a string and a Uint8Array are required"));
    const QString text = string->toQString();
    QV4::Heap::SharedArrayBuffer *buffer = array->d()->buffer;
    uchar *out = nullptr;
    uint length = array->d()->byteLength;
    // Only a write copies shared bytes.
    if (buffer && buffer->data && length > 0 && !text.isEmpty()) {
        if (!ownBytes(v4, buffer))
            return QV4::Encode::undefined();
        QTypedArrayData<char> *bytes = buffer->data;
        const uint offset = array->d()->byteOffset;
        if (offset <= uint(bytes->size) && length <= uint(bytes->size) - offset)
            out = reinterpret_cast<uchar *>(bytes->data()) + offset;
    }
    if (!out)
        length = 0;
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *read = units;
    ByteWriter writer{out, out + length};
    if (out)
        encodeAll(&read, units + text.size(), writer);
    const QV4::Value counts[2] = {QV4::Value::fromDouble(double(read - units)),
                                  QV4::Value::fromDouble(double(writer.out - out))};
    return v4->newArrayObject(counts, 2)->asReturnedValue();
}

} // namespace

QJSValue WEXAScriptText::natives(QJSEngine *engine)
{
    QV4::ExecutionEngine *v4 = engine->handle();
    QV4::Scope scope(v4);
    QV4::ScopedObject object(scope, v4->newObject());
    object->defineDefaultProperty(QStringLiteral("decode"), decode, 3);
    object->defineDefaultProperty(QStringLiteral("encode"), encodeText, 1);
    object->defineDefaultProperty(QStringLiteral("encodeInto"), encodeInto, 2);
    return QJSValue(v4, object->asReturnedValue());
}
