// Minimal declarations of the 7-Zip codec library's COM-style interface,
// as far as the kit uses it. Layout of 7-Zip 23 and later on Unix: every
// interface begins with QueryInterface, AddRef and Release and has no virtual
// destructor; HRESULT is 32 bits; strings are wchar_t BSTRs owned by the
// codec library's SysAllocString/SysFreeString.
//
// These are plain declarations of a binary interface; nothing here owns state.

#ifndef SEVENZIPABI_H
#define SEVENZIPABI_H

#include <cstdint>
#include <cstring>

namespace sz {

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef uint32_t PROPID;
typedef uint16_t VARTYPE;
typedef wchar_t *BSTR;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001u);
constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002u);
constexpr HRESULT E_ABORT = int32_t(0x80004004u);
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057u);

struct GUID
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

inline bool operator==(const GUID &a, const GUID &b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// {23170F69-40C1-278A-0000-00gg00ss0000}
constexpr GUID sevenZipIid(uint8_t group, uint8_t sub)
{
    return GUID{0x23170F69u, 0x40C1, 0x278A, {0, 0, 0, group, 0, sub, 0, 0}};
}

constexpr GUID IID_IUnknown = {0x00000000u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Variant types used by the codec library.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_UI8 = 21,
    VT_FILETIME = 64
};

// 16 bytes: type tag, three reserved words, then the value.
struct PROPVARIANT
{
    VARTYPE vt = VT_EMPTY;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint16_t reserved3 = 0;
    union {
        int16_t boolVal; // VARIANT_BOOL: -1 true, 0 false
        uint32_t ulVal;
        uint64_t uhVal; // also a FILETIME: its low word comes first
        int32_t lVal;
        BSTR bstrVal;
        uint64_t raw = 0;
    };
};
static_assert(sizeof(PROPVARIANT) == 16, "PROPVARIANT must be 16 bytes");

// Item and archive properties.
enum : PROPID {
    kpidMainSubfile = 1,
    kpidPath = 3,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidAttrib = 9, // Windows attributes; with kUnixExtension the Unix mode above
    kpidMTime = 12, // VT_FILETIME
    kpidEncrypted = 15,
    kpidPosixAttrib = 53, // the Unix mode, type bits included
    kpidError = 55, // archive: text of a damage the flags do not name
    kpidErrorFlags = 71, // archive: kErrorFlag* bits, damage found
    kpidWarningFlags = 72, // archive: kErrorFlag* bits, oddities that lose nothing
    kpidWarning = 73,
    kpidHardLink = 90 // the archive path of the item this one is a second name of
};

// kpidAttrib: the upper 16 bits hold a Unix mode.
enum : uint32_t { kAttribUnixExtension = 0x8000u };

// Bits of kpidErrorFlags and kpidWarningFlags.
enum : uint32_t {
    kErrorFlagIsNotArc = 1u << 0,
    kErrorFlagHeadersError = 1u << 1,
    kErrorFlagEncryptedHeadersError = 1u << 2,
    kErrorFlagUnavailableStart = 1u << 3,
    kErrorFlagUnconfirmedStart = 1u << 4,
    kErrorFlagUnexpectedEnd = 1u << 5,
    kErrorFlagDataAfterEnd = 1u << 6,
    kErrorFlagUnsupportedMethod = 1u << 7,
    kErrorFlagUnsupportedFeature = 1u << 8,
    kErrorFlagDataError = 1u << 9,
    kErrorFlagCrcError = 1u << 10
};

// Handler (format) properties for GetHandlerProperty2.
enum : PROPID {
    kHandlerName = 0,
    kHandlerClassId = 1,
    kHandlerExtension = 2,
    kHandlerAddExtension = 3
};

// Module properties for GetModuleProp.
enum : PROPID {
    kModuleInterfaceType = 0, // 0: IUnknown without virtual destructor
    kModuleVersion = 1 // (major << 16) | minor
};

// Extraction modes and results.
enum : int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };
enum : int32_t {
    kOpResultOk = 0,
    kOpResultUnsupportedMethod = 1,
    kOpResultDataError = 2,
    kOpResultCrcError = 3,
    kOpResultUnavailable = 4,
    kOpResultUnexpectedEnd = 5,
    kOpResultDataAfterEnd = 6,
    kOpResultIsNotArc = 7,
    kOpResultHeadersError = 8,
    kOpResultWrongPassword = 9
};

struct IUnknown
{
    virtual HRESULT QueryInterface(const GUID &iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // No virtual destructor: the codec library's objects end through Release().
protected:
    ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown
{
    static constexpr GUID iid = sevenZipIid(3, 0x01);
    virtual HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) = 0;
protected:
    ~ISequentialInStream() = default;
};

struct ISequentialOutStream : IUnknown
{
    static constexpr GUID iid = sevenZipIid(3, 0x02);
    virtual HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) = 0;
protected:
    ~ISequentialOutStream() = default;
};

struct IInStream : ISequentialInStream
{
    static constexpr GUID iid = sevenZipIid(3, 0x03);
    virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) = 0;
protected:
    ~IInStream() = default;
};

struct IOutStream : ISequentialOutStream
{
    static constexpr GUID iid = sevenZipIid(3, 0x04);
    virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) = 0;
    virtual HRESULT SetSize(uint64_t newSize) = 0;
protected:
    ~IOutStream() = default;
};

struct IStreamGetSize : IUnknown
{
    static constexpr GUID iid = sevenZipIid(3, 0x06);
    virtual HRESULT GetSize(uint64_t *size) = 0;
protected:
    ~IStreamGetSize() = default;
};

struct IProgress : IUnknown
{
    static constexpr GUID iid = sevenZipIid(0, 0x05);
    virtual HRESULT SetTotal(uint64_t total) = 0;
    virtual HRESULT SetCompleted(const uint64_t *completeValue) = 0;
protected:
    ~IProgress() = default;
};

struct ICryptoGetTextPassword : IUnknown
{
    static constexpr GUID iid = sevenZipIid(5, 0x10);
    virtual HRESULT CryptoGetTextPassword(BSTR *password) = 0;
protected:
    ~ICryptoGetTextPassword() = default;
};

struct IArchiveOpenCallback : IUnknown
{
    static constexpr GUID iid = sevenZipIid(6, 0x10);
    virtual HRESULT SetTotal(const uint64_t *files, const uint64_t *bytes) = 0;
    virtual HRESULT SetCompleted(const uint64_t *files, const uint64_t *bytes) = 0;
protected:
    ~IArchiveOpenCallback() = default;
};

struct IArchiveExtractCallback : IProgress
{
    static constexpr GUID iid = sevenZipIid(6, 0x20);
    virtual HRESULT GetStream(uint32_t index, ISequentialOutStream **outStream, int32_t askExtractMode) = 0;
    virtual HRESULT PrepareOperation(int32_t askExtractMode) = 0;
    virtual HRESULT SetOperationResult(int32_t opRes) = 0;
protected:
    ~IArchiveExtractCallback() = default;
};

struct IInArchive : IUnknown
{
    static constexpr GUID iid = sevenZipIid(6, 0x60);
    virtual HRESULT Open(IInStream *stream, const uint64_t *maxCheckStartPosition, IArchiveOpenCallback *openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(uint32_t *numItems) = 0;
    virtual HRESULT GetProperty(uint32_t index, PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT Extract(const uint32_t *indices, uint32_t numItems, int32_t testMode, IArchiveExtractCallback *extractCallback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetNumberOfProperties(uint32_t *numProps) = 0;
    virtual HRESULT GetPropertyInfo(uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(uint32_t *numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;
protected:
    ~IInArchive() = default;
};

// Exported functions of the codec library.
typedef HRESULT (*CreateObjectFunc)(const GUID *classId, const GUID *iid, void **object);
typedef HRESULT (*GetNumberOfFormatsFunc)(uint32_t *numFormats);
typedef HRESULT (*GetHandlerProperty2Func)(uint32_t formatIndex, PROPID propID, PROPVARIANT *value);
typedef HRESULT (*GetModulePropFunc)(PROPID propID, PROPVARIANT *value);
typedef BSTR (*SysAllocStringFunc)(const wchar_t *text);
typedef void (*SysFreeStringFunc)(BSTR text);

} // namespace sz

#endif // SEVENZIPABI_H
