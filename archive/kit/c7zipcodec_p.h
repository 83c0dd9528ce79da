// Internal to the lib7zip kit: the loaded codec library and its formats.

#ifndef C7ZIPCODEC_P_H
#define C7ZIPCODEC_P_H

#include "lib7zip.h"
#include "sevenzipabi.h"

#include <string>
#include <vector>

struct C7ZipFormat
{
    std::wstring name;
    sz::GUID classId;
    std::vector<std::wstring> exts; // lower case, in the library's order
    std::vector<std::wstring> addExts; // one per extension: "*" or e.g. ".tar"
};

// The loaded codec library. Filled once by C7ZipLibrary::Initialize and
// read-only afterwards, so any thread may use it without a lock.
struct C7ZipCodecLibrary
{
    void *handle = nullptr;
    sz::CreateObjectFunc createObject = nullptr;
    sz::GetNumberOfFormatsFunc getNumberOfFormats = nullptr;
    sz::GetHandlerProperty2Func getHandlerProperty2 = nullptr;
    sz::GetModulePropFunc getModuleProp = nullptr;
    sz::SysAllocStringFunc sysAllocString = nullptr;
    sz::SysFreeStringFunc sysFreeString = nullptr;
    std::vector<C7ZipFormat> formats;

    // Frees what the library allocated for a variant and empties it.
    void clear(sz::PROPVARIANT &value) const;
    // The variant's text (a BSTR), or empty text; the variant is cleared.
    std::wstring takeString(sz::PROPVARIANT &value) const;

    sz::IInArchive *createHandler(const C7ZipFormat &format) const;
    const C7ZipFormat *findFormat(const std::wstring &name) const;
};

// The calling thread's last error code, and the text of its last failed
// open (the damage, or what the system refused).
void c7zipSetLastError(lib7zip::ErrorCodeEnum code);
lib7zip::ErrorCodeEnum c7zipLastError();
void c7zipSetLastErrorText(const std::wstring &text);
std::wstring c7zipLastErrorText();

// The codec library's damage reports as text, worded as the 7-Zip tool
// words them: archive flags (kErrorFlag* bits) and item results.
std::wstring c7zipFlagsText(uint32_t flags);
std::wstring c7zipResultText(int32_t opResult, bool encrypted);
// The system's text for an errno code ("Resource temporarily unavailable").
std::wstring c7zipErrnoText(int code);
// The system's text for a codec result that carries an errno (a thread the
// codec could not start: 7-Zip on POSIX gives HRESULT_FROM_WIN32(errno),
// facility 0x800), or empty text for any other result.
std::wstring c7zipSystemResultText(sz::HRESULT result);
// The error (or warning) flags and text an open handler reports; empty when
// there are none. Not while an Extract of the handler runs.
std::wstring c7zipArchiveDamage(const C7ZipCodecLibrary &codec, sz::IInArchive *handler, bool warnings);

std::wstring c7zipLower(std::wstring text);

#endif // C7ZIPCODEC_P_H
