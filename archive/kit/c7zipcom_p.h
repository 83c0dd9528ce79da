// Internal to the lib7zip kit: COM objects that the kit hands to the codec
// library (streams and callbacks), and a reference-holding pointer.
//
// Threads: each object is used by one codec call at a time; reference counts
// are atomic because the codec library may release objects on its own threads.

#ifndef C7ZIPCOM_P_H
#define C7ZIPCOM_P_H

#include "lib7zip.h"
#include "sevenzipabi.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <type_traits>

struct C7ZipCodecLibrary;

// Holds one reference to a COM object.
template <class T>
class CComPtr
{
public:
    CComPtr() = default;
    explicit CComPtr(T *object) : m_p(object) { if (m_p) m_p->AddRef(); }
    CComPtr(const CComPtr &other) : CComPtr(other.m_p) {}
    CComPtr &operator=(const CComPtr &other) { reset(other.m_p); return *this; }
    ~CComPtr() { reset(); }

    void reset(T *object = nullptr)
    {
        if (object)
            object->AddRef();
        T *old = m_p;
        m_p = object;
        if (old)
            old->Release();
    }
    // Takes over a reference the codec library handed out (CreateObject).
    void attach(T *object) { reset(); m_p = object; }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

template <class I> struct CComBase { using type = void; };
template <> struct CComBase<sz::IInStream> { using type = sz::ISequentialInStream; };
template <> struct CComBase<sz::IOutStream> { using type = sz::ISequentialOutStream; };
template <> struct CComBase<sz::IArchiveExtractCallback> { using type = sz::IProgress; };

template <class I>
bool c7zipHasIid(const sz::GUID &iid)
{
    if (iid == I::iid)
        return true;
    using Base = typename CComBase<I>::type;
    if constexpr (!std::is_void_v<Base>)
        return c7zipHasIid<Base>(iid);
    return false;
}

// Reference counting and QueryInterface for a class implementing Interfaces.
template <class First, class... Rest>
class CComObject : public First, public Rest...
{
public:
    CComObject() = default;
    virtual ~CComObject() = default;

    sz::HRESULT QueryInterface(const sz::GUID &iid, void **object) override
    {
        if (!object)
            return sz::E_INVALIDARG;
        *object = nullptr;
        if (iid == sz::IID_IUnknown || c7zipHasIid<First>(iid))
            *object = static_cast<First *>(this);
        else
            (void)((c7zipHasIid<Rest>(iid) && (*object = static_cast<Rest *>(this), true)) || ...);
        if (!*object)
            return sz::E_NOINTERFACE;
        AddRef();
        return sz::S_OK;
    }
    sz::ULONG AddRef() override { return ++m_refs; }
    sz::ULONG Release() override
    {
        const sz::ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

private:
    CComObject(const CComObject &) = delete;
    CComObject &operator=(const CComObject &) = delete;

    std::atomic<sz::ULONG> m_refs{0};
};

// The caller's input stream as the codec library's seekable stream.
class CInStreamAdapter final : public CComObject<sz::IInStream, sz::IStreamGetSize>
{
public:
    explicit CInStreamAdapter(C7ZipInStream *stream) : m_stream(stream) {}

    sz::HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override;
    sz::HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;
    sz::HRESULT GetSize(uint64_t *size) override;

private:
    C7ZipInStream *m_stream;
};

// Answers the password question of archives with encrypted headers.
class COpenCallback final : public CComObject<sz::IArchiveOpenCallback, sz::ICryptoGetTextPassword>
{
public:
    COpenCallback(const C7ZipCodecLibrary *codec, const std::wstring &password)
        : m_codec(codec), m_password(password) {}

    bool passwordAsked() const { return m_passwordAsked; }

    sz::HRESULT SetTotal(const uint64_t *, const uint64_t *) override { return sz::S_OK; }
    sz::HRESULT SetCompleted(const uint64_t *, const uint64_t *) override { return sz::S_OK; }
    sz::HRESULT CryptoGetTextPassword(sz::BSTR *password) override;

private:
    const C7ZipCodecLibrary *m_codec;
    std::wstring m_password;
    std::atomic<bool> m_passwordAsked{false};
};

// Receives the codec library's extraction callbacks.
class C7ZipExtractSink
{
public:
    virtual sz::HRESULT passGetStream(uint32_t index, sz::ISequentialOutStream **stream, int32_t askMode) = 0;
    virtual sz::HRESULT passWrite(const void *data, uint32_t size) = 0;
    virtual sz::HRESULT passSetResult(int32_t opResult) = 0;
    virtual sz::HRESULT passPassword(sz::BSTR *password) = 0;
    virtual sz::HRESULT passProgress() = 0;

protected:
    ~C7ZipExtractSink() = default;
};

// The stream the codec library writes every item of a pass into; the data
// goes to the pass's queue.
class CQueueOutStream final : public CComObject<sz::ISequentialOutStream>
{
public:
    explicit CQueueOutStream(C7ZipExtractSink *sink) : m_sink(sink) {}

    sz::HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) override
    {
        const sz::HRESULT result = m_sink->passWrite(data, size);
        if (processedSize)
            *processedSize = result == sz::S_OK ? size : 0;
        return result;
    }

private:
    C7ZipExtractSink *m_sink;
};

class CExtractCallback final : public CComObject<sz::IArchiveExtractCallback, sz::ICryptoGetTextPassword>
{
public:
    explicit CExtractCallback(C7ZipExtractSink *sink) : m_sink(sink) {}

    sz::HRESULT SetTotal(uint64_t) override { return m_sink->passProgress(); }
    sz::HRESULT SetCompleted(const uint64_t *) override { return m_sink->passProgress(); }
    sz::HRESULT GetStream(uint32_t index, sz::ISequentialOutStream **stream, int32_t askMode) override
    {
        return m_sink->passGetStream(index, stream, askMode);
    }
    sz::HRESULT PrepareOperation(int32_t) override { return sz::S_OK; }
    sz::HRESULT SetOperationResult(int32_t opResult) override { return m_sink->passSetResult(opResult); }
    sz::HRESULT CryptoGetTextPassword(sz::BSTR *password) override { return m_sink->passPassword(password); }

private:
    C7ZipExtractSink *m_sink;
};

// An anonymous temporary file, removed when closed: holds the tarball inside
// a compressed tarball while its items are extracted.
class CTempFileStream final : public C7ZipInStream, public C7ZipOutStream
{
public:
    CTempFileStream();
    ~CTempFileStream();

    bool isOpen() const { return m_file != nullptr; }

    std::wstring GetExt() const override { return L"tar"; }
    int Read(void *data, unsigned int size, unsigned int *processedSize) override;
    int Write(const void *data, unsigned int size, unsigned int *processedSize) override;
    int Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition) override;
    int GetSize(std::uint64_t *size) override;
    int SetSize(std::uint64_t) override { return 0; }

private:
    CTempFileStream(const CTempFileStream &) = delete;
    CTempFileStream &operator=(const CTempFileStream &) = delete;

    std::FILE *m_file;
};

#endif // C7ZIPCOM_P_H
