/*
 * Translates between the kit's plain streams, which return 0 or 1, and the COM interfaces the
 * codec library calls, which return HRESULTs. The input adapter forwards to a stream it does not
 * own, the open callback hands out the password as a string made by the codec library's own
 * allocator, and the temporary file is written and read back through the kit's stream interfaces.
 */
#include "c7zipcom_p.h"
#include "c7zipcodec_p.h"

#include <sys/types.h>

// -- CInStreamAdapter

sz::HRESULT CInStreamAdapter::Read(void *data, uint32_t size, uint32_t *processedSize)
{
    unsigned int done = 0;
    const int result = m_stream->Read(data, size, &done);
    if (processedSize)
        *processedSize = result == 0 ? done : 0;
    return result == 0 ? sz::S_OK : sz::E_FAIL;
}

sz::HRESULT CInStreamAdapter::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    std::uint64_t position = 0;
    if (m_stream->Seek(offset, seekOrigin, &position) != 0)
        return sz::E_FAIL;
    if (newPosition)
        *newPosition = position;
    return sz::S_OK;
}

sz::HRESULT CInStreamAdapter::GetSize(uint64_t *size)
{
    std::uint64_t value = 0;
    if (m_stream->GetSize(&value) != 0)
        return sz::E_FAIL;
    if (size)
        *size = value;
    return sz::S_OK;
}

// -- COpenCallback

sz::HRESULT COpenCallback::CryptoGetTextPassword(sz::BSTR *password)
{
    // Recorded before the checks below, so that OpenArchive can report a needed password even when
    // this call fails.
    m_passwordAsked = true;
    if (!password)
        return sz::E_INVALIDARG;
    *password = nullptr;
    // Without a password the open is aborted rather than tried with an empty one.
    if (m_password.empty())
        return sz::E_ABORT;
    *password = m_codec->sysAllocString(m_password.c_str());
    return *password ? sz::S_OK : sz::E_FAIL;
}

// -- CTempFileStream

CTempFileStream::CTempFileStream()
    : m_file(std::tmpfile())
{
    if (m_file)
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
}

CTempFileStream::~CTempFileStream()
{
    if (m_file)
        std::fclose(m_file);
}

// A short count at the end of the file is success; only a stream error fails. C requires a Seek
// between writing to a FILE and reading from it.
int CTempFileStream::Read(void *data, unsigned int size, unsigned int *processedSize)
{
    const size_t done = std::fread(data, 1, size, m_file);
    if (done < size && std::ferror(m_file))
        return 1;
    if (processedSize)
        *processedSize = static_cast<unsigned int>(done);
    return 0;
}

int CTempFileStream::Write(const void *data, unsigned int size, unsigned int *processedSize)
{
    if (std::fwrite(data, 1, size, m_file) != size)
        return 1;
    if (processedSize)
        *processedSize = size;
    return 0;
}

int CTempFileStream::Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (seekOrigin > 2 || fseeko(m_file, static_cast<off_t>(offset), whence[seekOrigin]) != 0)
        return 1;
    if (newPosition)
        *newPosition = static_cast<std::uint64_t>(ftello(m_file));
    return 0;
}

int CTempFileStream::GetSize(std::uint64_t *size)
{
    // Measuring moves the file position, so it is saved here and restored below; otherwise the
    // next Read would start at the end.
    const off_t position = ftello(m_file);
    if (position < 0 || fseeko(m_file, 0, SEEK_END) != 0)
        return 1;
    const off_t end = ftello(m_file);
    if (fseeko(m_file, position, SEEK_SET) != 0)
        return 1;
    if (size)
        *size = static_cast<std::uint64_t>(end);
    return 0;
}
