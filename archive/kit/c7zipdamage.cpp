// The codec library's reports of damaged archives and items, and of the
// system's errors, as text.

#include "c7zipcodec_p.h"

#include <QtCore/QString>

namespace {

struct FlagText
{
    uint32_t flag;
    const wchar_t *text;
};

// The order of this table sets the order of the parts in c7zipFlagsText.
const FlagText kFlagTexts[] = {
    {sz::kErrorFlagIsNotArc, L"Is not archive"},
    {sz::kErrorFlagHeadersError, L"Headers error"},
    {sz::kErrorFlagEncryptedHeadersError, L"Headers error in encrypted archive. Wrong password?"},
    {sz::kErrorFlagUnavailableStart, L"Unavailable start of archive"},
    {sz::kErrorFlagUnconfirmedStart, L"Unconfirmed start of archive"},
    {sz::kErrorFlagUnexpectedEnd, L"Unexpected end of archive"},
    {sz::kErrorFlagDataAfterEnd, L"There are data after the end of archive"},
    {sz::kErrorFlagUnsupportedMethod, L"Unsupported method"},
    {sz::kErrorFlagUnsupportedFeature, L"Unsupported feature"},
    {sz::kErrorFlagDataError, L"Data error"},
    {sz::kErrorFlagCrcError, L"CRC error"},
};

// The separator goes in only between two non-empty parts, so callers need not track whether a part
// is the first.
void append(std::wstring &text, const std::wstring &part)
{
    if (part.empty())
        return;
    if (!text.empty())
        text += L"; ";
    text += part;
}

} // namespace

// Builds one text from all set bits: headers error and unexpected end together give "Headers
// error; Unexpected end of archive". However many bits the table lacks, they add a single "Unknown
// error"; 0 gives empty text.
std::wstring c7zipFlagsText(uint32_t flags)
{
    std::wstring text;
    uint32_t known = 0;
    for (const FlagText &entry : kFlagTexts) {
        known |= entry.flag;
        if (flags & entry.flag)
            append(text, entry.text);
    }
    if (flags & ~known)
        append(text, L"Unknown error");
    return text;
}

// Empty text means success. Encryption changes only the data and CRC texts, since a wrong key
// shows up as garbled data.
std::wstring c7zipResultText(int32_t opResult, bool encrypted)
{
    switch (opResult) {
    case sz::kOpResultOk:
        return std::wstring();
    case sz::kOpResultUnsupportedMethod:
        return L"Unsupported method";
    case sz::kOpResultDataError:
        return encrypted ? L"Data error in encrypted file. Wrong password?" : L"Data error";
    case sz::kOpResultCrcError:
        return encrypted ? L"CRC failed in encrypted file. Wrong password?" : L"CRC failed";
    case sz::kOpResultUnavailable:
        return L"Unavailable data";
    case sz::kOpResultUnexpectedEnd:
        return L"Unexpected end of data";
    case sz::kOpResultDataAfterEnd:
        return L"There are some data after the end of the payload data";
    case sz::kOpResultIsNotArc:
        return L"Is not archive";
    case sz::kOpResultHeadersError:
        return L"Headers error";
    case sz::kOpResultWrongPassword:
        return L"Wrong password";
    default:
        return L"Unknown error";
    }
}

std::wstring c7zipErrnoText(int code)
{
    return qt_error_string(code).toStdWString();
}

// Extracts an errno wrapped in a failure HRESULT: 0x8800000C has the top bit set, facility 0x800
// and code 12, so the text is that of errno 12. 0x80004005 has facility 0 and gives empty text, as
// do success codes and a zero errno.
std::wstring c7zipSystemResultText(sz::HRESULT result)
{
    constexpr uint32_t kErrnoFacility = 0x800;
    const uint32_t bits = uint32_t(result);
    if ((bits & 0x80000000u) == 0 || ((bits >> 16) & 0x7fffu) != kErrnoFacility || (bits & 0xffffu) == 0)
        return std::wstring();
    return c7zipErrnoText(int(bits & 0xffffu));
}

// Joins the flag texts with the handler's own message, flags first. A property that is absent or
// of another type adds nothing, so empty text means that nothing was reported.
std::wstring c7zipArchiveDamage(const C7ZipCodecLibrary &codec, sz::IInArchive *handler, bool warnings)
{
    std::wstring text;
    sz::PROPVARIANT value;
    if (handler->GetArchiveProperty(warnings ? sz::kpidWarningFlags : sz::kpidErrorFlags, &value) == sz::S_OK
        && value.vt == sz::VT_UI4)
        text = c7zipFlagsText(value.ulVal);
    // The same variant receives the next property, so whatever it holds is released first.
    codec.clear(value);
    if (handler->GetArchiveProperty(warnings ? sz::kpidWarning : sz::kpidError, &value) == sz::S_OK)
        append(text, codec.takeString(value));
    codec.clear(value);
    return text;
}
