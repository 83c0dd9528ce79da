/*
 * Packs a memory block into gzip and expands gzip or zlib data again, each in one call over whole
 * buffers. Both functions clear *out first, return a byte count or -1, and set *out only on
 * success, when the buffer becomes the caller's. They share no state: each call sets up and ends
 * its own zlib stream.
 */
#include "wexautils.h"

#include <cstring>
#include <zlib.h>

namespace {
const size_t kMaxInflated = 16u * 1024u * 1024u;
}

// The prefix goes out uncompressed ahead of the gzip header; ungzipData does not skip it, so a
// reader must step past it first.
int gzipData(const char *data, int size, const char *prefix, char **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!data || size < 0)
        return -1;
    const size_t prefixLen = prefix ? strlen(prefix) : 0;
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    // windowBits 15 + 16: a gzip (RFC 1952) wrapper.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    // deflate gets a single Z_FINISH call, so the worst case must fit up front.
    const uLong bound = deflateBound(&zs, uLong(size)) + 32;
    auto *buf = static_cast<char *>(wexa_malloc(prefixLen + bound));
    if (!buf) {
        deflateEnd(&zs);
        return -1;
    }
    if (prefixLen)
        memcpy(buf, prefix, prefixLen);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = uInt(size);
    zs.next_out = reinterpret_cast<Bytef *>(buf + prefixLen);
    zs.avail_out = uInt(bound);
    const int rc = deflate(&zs, Z_FINISH);
    const size_t written = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        wexa_free(buf);
        return -1;
    }
    *out = buf;
    // total_out leaves the prefix out: 4 prefix bytes and 30 gzip bytes return 34.
    return int(prefixLen + written);
}

int ungzipData(const char *data, int size, char **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!data || size <= 0)
        return -1;
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    // windowBits 15 + 32: gzip or zlib, detected from the header.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return -1;
    // A first guess: 10 bytes in give 256, 1000 give 4000, 5 MiB give the 16 MiB cap.
    size_t cap = qBound<size_t>(256, size_t(size) * 4, kMaxInflated);
    auto *buf = static_cast<char *>(wexa_malloc(cap));
    if (!buf) {
        inflateEnd(&zs);
        return -1;
    }
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = uInt(size);
    int rc = Z_OK;
    while (true) {
        // Recomputed each round, since realloc may have moved buf.
        zs.next_out = reinterpret_cast<Bytef *>(buf + zs.total_out);
        zs.avail_out = uInt(cap - zs.total_out);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        // Tested before avail_in, because zlib may still hold output after taking the last input
        // byte.
        if (zs.avail_out == 0) {
            if (cap >= kMaxInflated) {
                rc = Z_MEM_ERROR; // would exceed the cap
                break;
            }
            const size_t newCap = qMin(cap * 2, kMaxInflated);
            auto *bigger = static_cast<char *>(realloc(buf, newCap));
            if (!bigger) {
                rc = Z_MEM_ERROR;
                break;
            }
            buf = bigger;
            cap = newCap;
        } else if (zs.avail_in == 0) {
            rc = Z_DATA_ERROR; // truncated input
            break;
        }
    }
    const size_t total = zs.total_out;
    inflateEnd(&zs);
    // A valid stream that expands to nothing also returns -1.
    if (rc != Z_STREAM_END || total == 0) {
        wexa_free(buf);
        return -1;
    }
    *out = buf;
    return int(total);
}
