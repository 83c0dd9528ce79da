/*
 * Finds and loads the codec library, lists the archive formats it offers, and opens archives by
 * trying those formats on the caller's stream. Initialize must succeed first: it fills the codec
 * object whose function pointers and format list the other calls use. OpenArchive tries candidate
 * formats in turn and wraps the first handler that opens the stream and lists its items. Failures
 * are returned as false, with a code and sometimes a text kept per thread for the caller to fetch
 * afterwards.
 */
#include "c7ziparchive_p.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <algorithm>
#include <cwctype>
#include <dlfcn.h>

#include <voload.h>

namespace {

// Per thread, so that archives used on several threads at once never see
// each other's codes.
thread_local lib7zip::ErrorCodeEnum t_lastError = lib7zip::LIB7ZIP_NO_ERROR;
// OpenArchive clears this together with the code, so the text of an earlier failure does not
// linger into the next open.
thread_local std::wstring t_lastErrorText;

constexpr uint32_t kMinimumMajorVersion = 23;
// 4 MiB: how far into the stream a handler may look for the start of an archive, as passed to
// Open.
constexpr uint64_t kMaxCheckStartPosition = uint64_t(1) << 22;
const char kCodecLibraryVariable[] = "VO7Z_CODEC_LIBRARY";
const char kCodecLibraryName[] = "7z.so";
const char kSystemCodecLibrary[] = "/usr/lib/p7zip/7z.so";

// Runs of spaces yield no empty words. For "gz  tgz" the first pass takes "gz" and sets start to
// 3, the second finds a space right there and adds nothing, and the third takes "tgz" up to the
// end, where min replaces npos with the size.
std::vector<std::wstring> splitWords(const std::wstring &text)
{
    std::vector<std::wstring> words;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(L' ', start), text.size());
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Lists paths in order of preference. A path from the environment is the only candidate, so when
// it cannot be loaded there is no fallback to the others.
QStringList codecLibraryCandidates()
{
    const QByteArray overridden = qgetenv(kCodecLibraryVariable);
    if (!overridden.isEmpty())
        return {QFile::decodeName(overridden)};
    QStringList candidates;
    Dl_info info;
    // The address of a function in this module makes dladdr name the file the module was loaded
    // from, whose directory is searched first.
    if (dladdr(reinterpret_cast<void *>(&codecLibraryCandidates), &info) && info.dli_fname)
        candidates << QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QLatin1Char('/')
                + QLatin1String(kCodecLibraryName);
    candidates << QLatin1String(kSystemCodecLibrary);
    return candidates;
}

template <class Func>
bool resolve(void *handle, const char *name, Func &func)
{
    func = reinterpret_cast<Func>(dlsym(handle, name));
    return func != nullptr;
}

// A codec library we can talk to: 7-Zip 23 or later, whose IUnknown has no
// virtual destructor. Older builds lay their vtables out differently.
bool checkModule(const C7ZipCodecLibrary &codec, const QString &path)
{
    sz::PROPVARIANT value;
    if (codec.getModuleProp(sz::kModuleInterfaceType, &value) != sz::S_OK || value.vt != sz::VT_UI4
        || value.ulVal != 0) {
        codec.clear(value);
        qWarning().noquote() << "7zip codec library has an unsupported interface:" << path;
        return false;
    }
    // The major version sits in the upper 16 bits: 0x00170001 >> 16 is 23 and passes, 0x00160001
    // gives 22 and is refused.
    if (codec.getModuleProp(sz::kModuleVersion, &value) != sz::S_OK || value.vt != sz::VT_UI4
        || (value.ulVal >> 16) < kMinimumMajorVersion) {
        codec.clear(value);
        qWarning().noquote() << QStringLiteral("7zip codec library older than %1:").arg(kMinimumMajorVersion) << path;
        return false;
    }
    return true;
}

bool loadFormats(C7ZipCodecLibrary &codec)
{
    uint32_t count = 0;
    if (codec.getNumberOfFormats(&count) != sz::S_OK)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        C7ZipFormat format;
        sz::PROPVARIANT value;
        // A format without a class id could not be created later, so it is left out. Positions in
        // formats can therefore differ from the codec library's own indexes.
        if (codec.getHandlerProperty2(i, sz::kHandlerClassId, &value) != sz::S_OK || value.vt != sz::VT_BSTR
            || !value.bstrVal) {
            codec.clear(value);
            continue;
        }
        // The BSTR carries the raw bytes of the GUID, not text, so it is copied as memory and not
        // through takeString.
        std::memcpy(&format.classId, value.bstrVal, sizeof(sz::GUID));
        codec.clear(value);
        if (codec.getHandlerProperty2(i, sz::kHandlerName, &value) == sz::S_OK)
            format.name = codec.takeString(value);
        codec.clear(value);
        // Lower-cased because OpenArchive compares these with the lower-cased extension of the
        // stream.
        if (codec.getHandlerProperty2(i, sz::kHandlerExtension, &value) == sz::S_OK)
            format.exts = splitWords(c7zipLower(codec.takeString(value)));
        codec.clear(value);
        if (codec.getHandlerProperty2(i, sz::kHandlerAddExtension, &value) == sz::S_OK)
            format.addExts = splitWords(codec.takeString(value));
        codec.clear(value);
        codec.formats.push_back(std::move(format));
    }
    return true;
}

// Returns null unless the library loads, exports all six functions, passes the version check and
// lists its formats. On success the handle stays open, as the function pointers point into it.
std::unique_ptr<C7ZipCodecLibrary> loadCodecLibrary(const QString &path)
{
    // A file cut short is refused here rather than ending the process in dlopen.
    QByteArray error;
    void *handle = voOpenLibrary(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL, &error);
    if (!handle) {
        qDebug().noquote() << "7zip codec library not loaded:" << error;
        return nullptr;
    }
    auto codec = std::make_unique<C7ZipCodecLibrary>();
    codec->handle = handle;
    const bool complete = resolve(handle, "CreateObject", codec->createObject)
        && resolve(handle, "GetNumberOfFormats", codec->getNumberOfFormats)
        && resolve(handle, "GetHandlerProperty2", codec->getHandlerProperty2)
        && resolve(handle, "GetModuleProp", codec->getModuleProp)
        && resolve(handle, "SysAllocString", codec->sysAllocString)
        && resolve(handle, "SysFreeString", codec->sysFreeString);
    if (!complete)
        qWarning().noquote() << "7zip codec library lacks the 7-Zip 23 interface:" << path;
    // The order matters: checkModule and loadFormats call through the pointers resolved above, so
    // they run only when all were found.
    if (!complete || !checkModule(*codec, path) || !loadFormats(*codec)) {
        dlclose(handle);
        return nullptr;
    }
    return codec;
}

} // namespace

// -- helpers shared by the kit

void c7zipSetLastError(lib7zip::ErrorCodeEnum code)
{
    t_lastError = code;
}

lib7zip::ErrorCodeEnum c7zipLastError()
{
    return t_lastError;
}

void c7zipSetLastErrorText(const std::wstring &text)
{
    t_lastErrorText = text;
}

std::wstring c7zipLastErrorText()
{
    return t_lastErrorText;
}

// Converts one wchar_t at a time with towlower, so the result follows the C locale in force and
// the length stays the same.
std::wstring c7zipLower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return text;
}

// Frees only strings, the one owned type handled here. Resetting the type to empty makes a second
// clear harmless, so callers may clear after takeString.
void C7ZipCodecLibrary::clear(sz::PROPVARIANT &value) const
{
    if (value.vt == sz::VT_BSTR && value.bstrVal)
        sysFreeString(value.bstrVal);
    value.vt = sz::VT_EMPTY;
    value.raw = 0;
}

// Copies the text and releases the original in one step, leaving the variant empty. A value that
// is not a string gives empty text.
std::wstring C7ZipCodecLibrary::takeString(sz::PROPVARIANT &value) const
{
    std::wstring text;
    if (value.vt == sz::VT_BSTR && value.bstrVal)
        text = value.bstrVal;
    clear(value);
    return text;
}

// The returned reference belongs to the caller. OpenArchive takes it over with attach; the CComPtr
// constructor would add a second reference and the handler would not be freed.
sz::IInArchive *C7ZipCodecLibrary::createHandler(const C7ZipFormat &format) const
{
    void *object = nullptr;
    if (createObject(&format.classId, &sz::IInArchive::iid, &object) != sz::S_OK)
        return nullptr;
    return static_cast<sz::IInArchive *>(object);
}

// Only the format's side is lower-cased, so name must be passed in lower case. The pointer refers
// into formats and lasts only while that vector is unchanged.
const C7ZipFormat *C7ZipCodecLibrary::findFormat(const std::wstring &name) const
{
    for (const C7ZipFormat &format : formats) {
        if (c7zipLower(format.name) == name)
            return &format;
    }
    return nullptr;
}

// -- C7ZipLibrary

C7ZipLibrary::C7ZipLibrary() = default;

// The codec library stays loaded (it is never unloaded): threads and objects
// it made may still be about. Archives must not outlive their library.
C7ZipLibrary::~C7ZipLibrary() = default;

// Calling it again after success does nothing. A candidate that exists but fails to load does not
// end the search; the error is set only when none is usable.
bool C7ZipLibrary::Initialize()
{
    if (m_codec)
        return true;
    for (const QString &path : codecLibraryCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        m_codec = loadCodecLibrary(path);
        if (m_codec)
            return true;
    }
    c7zipSetLastError(lib7zip::LIB7ZIP_NOT_INITIALIZE);
    return false;
}

bool C7ZipLibrary::IsInitialized() const
{
    return m_codec != nullptr;
}

// Appends to exts without clearing it, and an extension shared by two formats appears twice.
bool C7ZipLibrary::GetSupportedExts(WStringArray &exts) const
{
    if (!m_codec) {
        c7zipSetLastError(lib7zip::LIB7ZIP_NOT_INITIALIZE);
        return false;
    }
    for (const C7ZipFormat &format : m_codec->formats)
        exts.insert(exts.end(), format.exts.begin(), format.exts.end());
    return true;
}

bool C7ZipLibrary::OpenArchive(C7ZipInStream *stream, C7ZipArchive **archive, bool checkAllFormats) const
{
    C7ZipOpenOptions options;
    options.checkAllFormats = checkAllFormats;
    return OpenArchive(stream, archive, options);
}

bool C7ZipLibrary::OpenArchive(C7ZipInStream *stream, C7ZipArchive **archive, const C7ZipOpenOptions &options) const
{
    c7zipSetLastError(lib7zip::LIB7ZIP_NO_ERROR);
    c7zipSetLastErrorText(std::wstring());
    if (!m_codec) {
        c7zipSetLastError(lib7zip::LIB7ZIP_NOT_INITIALIZE);
        return false;
    }
    if (!stream || !archive) {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        return false;
    }
    *archive = nullptr;

    // Formats whose extension list holds the stream's extension, in the
    // library's order; with checkAllFormats the others follow.
    const std::wstring ext = c7zipLower(stream->GetExt());
    std::vector<const C7ZipFormat *> candidates;
    for (const C7ZipFormat &format : m_codec->formats) {
        if (std::find(format.exts.begin(), format.exts.end(), ext) != format.exts.end())
            candidates.push_back(&format);
    }
    if (options.checkAllFormats) {
        for (const C7ZipFormat &format : m_codec->formats) {
            // Compared by address, so a format already chosen by its extension is not tried a
            // second time.
            if (std::find(candidates.begin(), candidates.end(), &format) == candidates.end())
                candidates.push_back(&format);
        }
    }

    // One adapter serves all candidates. It keeps a bare pointer, so the caller's stream must
    // outlive everything that holds the adapter, including a returned archive.
    CComPtr<sz::IInStream> input(new CInStreamAdapter(stream));
    bool passwordAsked = false;
    bool failed = false;
    std::wstring damage; // of the first format that knew the file as its own
    for (const C7ZipFormat *format : candidates) {
        CComPtr<sz::IInArchive> handler;
        handler.attach(m_codec->createHandler(*format));
        // The previous candidate may have left the stream anywhere, so each attempt starts again
        // from the beginning.
        if (!handler || input->Seek(0, 0, nullptr) != sz::S_OK) {
            failed = true;
            continue;
        }
        CComPtr<COpenCallback> callback(new COpenCallback(m_codec.get(), options.password));
        const sz::HRESULT result = handler->Open(input.get(), &kMaxCheckStartPosition, callback.get());
        passwordAsked = passwordAsked || callback->passwordAsked();
        if (result != sz::S_OK) {
            // S_FALSE means the data is not of this format, which is no failure; other codes are
            // remembered for the final error.
            failed = failed || result != sz::S_FALSE;
            // A format that recognised its signature but could not read on
            // (a cut-off 7z) says why in its flags; one that saw no archive
            // says "is not archive".
            sz::PROPVARIANT flags;
            if (damage.empty() && handler->GetArchiveProperty(sz::kpidErrorFlags, &flags) == sz::S_OK
                && flags.vt == sz::VT_UI4 && flags.ulVal != 0 && !(flags.ulVal & sz::kErrorFlagIsNotArc))
                damage = c7zipFlagsText(flags.ulVal);
            m_codec->clear(flags);
            handler->Close();
            continue;
        }
        auto d = std::make_unique<C7ZipArchivePrivate>(m_codec.get(), handler, input);
        // A handler that opens but cannot list its items does not end the search; the next
        // candidate gets its turn.
        if (!d->loadItems(*format, options.archiveName, ext)) {
            failed = true;
            continue;
        }
        std::wstring refused;
        // An archive found inside takes the place of the outer one, so the caller sees the inner
        // items directly, as with a compressed tarball.
        if (auto inner = d->openMainSubfile(*format, &refused))
            d = std::move(inner);
        // A refusal by the system says nothing about the format, so the open ends here instead of
        // trying further candidates.
        if (!refused.empty()) {
            c7zipSetLastErrorText(refused);
            c7zipSetLastError(lib7zip::LIB7ZIP_SYSTEM_ERROR);
            return false;
        }
        *archive = new C7ZipArchive(std::move(d));
        c7zipSetLastError(lib7zip::LIB7ZIP_NO_ERROR);
        return true;
    }
    // When a password was asked for, the damage text is withheld, since unreadable headers may
    // come from the password alone.
    if (!passwordAsked)
        c7zipSetLastErrorText(damage);
    // The most useful cause wins. If one candidate asked for a password and another failed
    // outright, the caller gets LIB7ZIP_NEED_PASSWORD, even if a password had been supplied.
    // LIB7ZIP_NOT_SUPPORTED_ARCHIVE remains for when no candidate failed otherwise, or there was
    // none.
    if (passwordAsked)
        c7zipSetLastError(lib7zip::LIB7ZIP_NEED_PASSWORD);
    else if (failed)
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
    else
        c7zipSetLastError(lib7zip::LIB7ZIP_NOT_SUPPORTED_ARCHIVE);
    return false;
}

// The code belongs to the calling thread and not to this object, so it must be read on the thread
// that made the failed call.
lib7zip::ErrorCodeEnum C7ZipLibrary::GetLastError() const
{
    return c7zipLastError();
}

std::wstring C7ZipLibrary::GetLastErrorText() const
{
    return c7zipLastErrorText();
}
