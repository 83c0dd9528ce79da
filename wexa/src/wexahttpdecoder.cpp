#include "wexahttp_p.h"

#include <zlib.h>

// The content codings a reply decodes itself rather than through libcurl:
// curl ends a coded body where its framing ends (its length, its last chunk,
// the close) without asking whether the coded stream ended there, so a gzip
// body without a length, cut, came out as whole. zlib says where the stream
// ends (a gzip body's CRC and length checked with it).

namespace {

// The most one step makes: one coded piece from curl (16 KiB at most) may
// make a thousand times as much.
constexpr int OutStep = 64 * 1024;

} // namespace

struct WEXAHttpDecoder::Stream
{
    z_stream z = {};
    bool open = false;
};

WEXAHttpDecoder::WEXAHttpDecoder(Coding coding)
    : m_coding(coding)
    , m_z(new Stream)
{
    if (coding == Gzip)
        begin(nullptr, 0);
}

WEXAHttpDecoder::~WEXAHttpDecoder()
{
    if (m_z->open)
        inflateEnd(&m_z->z);
}

bool WEXAHttpDecoder::begin(const char *head, size_t size)
{
    // gzip: 31 (its wrapper only). deflate: the zlib form (RFC 1950), whose
    // first two bytes, read as a number, are a multiple of 31 with method 8;
    // else the raw form that some servers send under that name.
    int bits = 31;
    if (m_coding == Deflate) {
        const auto b0 = uchar(head[0]);
        const auto b1 = size > 1 ? uchar(head[1]) : uchar(0);
        const bool zlibForm = (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
        bits = zlibForm ? 15 : -15;
    }
    if (inflateInit2(&m_z->z, bits) != Z_OK) {
        m_error = QStringLiteral("cannot decode: out of memory");
        return false;
    }
    m_z->open = true;
    m_ready = true;
    m_out.resize(OutStep);
    return true;
}

WEXAHttpDecoder::Result WEXAHttpDecoder::write(const char *data, size_t size,
                                               const std::function<bool(const char *, size_t)> &out)
{
    if (size == 0)
        return Ok;
    m_started = true;
    if (m_ended) {
        m_error = QStringLiteral("data after the end of the coded body");
        return Bad;
    }
    if (m_ready)
        return inflateAll(data, size, out);
    // A deflate body's form is told by two bytes; the first may come alone.
    m_head.append(data, int(size));
    if (m_head.size() < 2)
        return Ok;
    const QByteArray head = m_head;
    m_head.clear();
    if (!begin(head.constData(), size_t(head.size())))
        return Bad;
    return inflateAll(head.constData(), size_t(head.size()), out);
}

WEXAHttpDecoder::Result WEXAHttpDecoder::inflateAll(const char *data, size_t size,
                                                    const std::function<bool(const char *, size_t)> &out)
{
    z_stream &z = m_z->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = uInt(size);
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(m_out.data());
        z.avail_out = uInt(m_out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const int made = m_out.size() - int(z.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            m_error = QString::fromLatin1(z.msg ? z.msg : "coded data not valid");
            return Bad;
        }
        if (made > 0 && !out(m_out.constData(), size_t(made)))
            return Stopped;
        if (rc == Z_STREAM_END) {
            m_ended = true;
            if (z.avail_in > 0) {
                m_error = QStringLiteral("data after the end of the coded body");
                return Bad;
            }
            return Ok;
        }
        // zlib stops when it has taken all (or can make nothing more of
        // what it has) with room left; a full step may hold more.
        if (made < m_out.size() && (z.avail_in == 0 || rc == Z_BUF_ERROR))
            return Ok;
    }
}
