#include "c7ziparchive_p.h"

#include <QtCore/QDebug>

#include <numeric>

namespace {

// Name for a pathless item: the archive's name without the extension that
// chose the format, plus the format's added extension ("t.tgz" -> "t.tar").
std::wstring nameFromArchive(const C7ZipFormat &format, const std::wstring &archiveName, const std::wstring &ext)
{
    std::wstring name = archiveName;
    const std::wstring suffix = L"." + ext;
    if (!ext.empty() && name.size() > suffix.size()
        && c7zipLower(name.substr(name.size() - suffix.size())) == suffix) {
        name.resize(name.size() - suffix.size());
        for (size_t i = 0; i < format.exts.size() && i < format.addExts.size(); ++i) {
            if (format.exts[i] == ext && format.addExts[i].size() > 1 && format.addExts[i][0] == L'.') {
                name += format.addExts[i];
                break;
            }
        }
    }
    return name.empty() ? std::wstring(L"noname") : name;
}

bool endsWith(const std::wstring &text, const std::wstring &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

C7ZipArchiveItem::C7ZipArchiveItem(unsigned int index, std::wstring path, bool isDir)
    : m_index(index), m_path(std::move(path)), m_isDir(isDir)
{
}

// -- C7ZipArchivePrivate

C7ZipArchivePrivate::C7ZipArchivePrivate(const C7ZipCodecLibrary *codec, const CComPtr<sz::IInArchive> &handler,
                                         const CComPtr<sz::IInStream> &stream)
    : m_codec(codec), m_handler(handler), m_stream(stream)
{
}

C7ZipArchivePrivate::~C7ZipArchivePrivate()
{
    close();
}

bool C7ZipArchivePrivate::loadItems(const C7ZipFormat &format, const std::wstring &archiveName,
                                    const std::wstring &ext)
{
    uint32_t count = 0;
    if (m_handler->GetNumberOfItems(&count) != sz::S_OK)
        return false;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        sz::PROPVARIANT value;
        std::wstring path;
        if (m_handler->GetProperty(i, sz::kpidPath, &value) == sz::S_OK)
            path = m_codec->takeString(value);
        m_codec->clear(value);
        bool isDir = false;
        if (m_handler->GetProperty(i, sz::kpidIsDir, &value) == sz::S_OK)
            isDir = value.vt == sz::VT_BOOL && value.boolVal != 0;
        m_codec->clear(value);
        if (path.empty() && !isDir)
            path = nameFromArchive(format, archiveName, ext);
        items.emplace_back(i, std::move(path), isDir);
    }
    return true;
}

std::unique_ptr<C7ZipArchivePrivate> C7ZipArchivePrivate::openMainSubfile(const C7ZipFormat &format)
{
    bool compressor = false;
    for (const std::wstring &add : format.addExts)
        compressor = compressor || endsWith(add, L".tar");
    if (!compressor || items.size() != 1 || items[0].IsDir() || !endsWith(c7zipLower(items[0].GetFullPath()), L".tar"))
        return nullptr;
    const C7ZipFormat *tarFormat = m_codec->findFormat(L"tar");
    if (!tarFormat)
        return nullptr;

    auto tarball = std::make_unique<CTempFileStream>();
    if (!tarball->isOpen())
        return nullptr;
    const bool unpacked = extract(0, tarball.get());
    finishPass();
    if (!unpacked || tarball->Seek(0, 0, nullptr) != 0)
        return nullptr;

    CComPtr<sz::IInArchive> handler;
    handler.attach(m_codec->createHandler(*tarFormat));
    if (!handler)
        return nullptr;
    CComPtr<sz::IInStream> stream(new CInStreamAdapter(tarball.get()));
    CComPtr<COpenCallback> callback(new COpenCallback(m_codec, std::wstring()));
    const uint64_t maxCheckStart = 0;
    if (handler->Open(stream.get(), &maxCheckStart, callback.get()) != sz::S_OK) {
        handler->Close();
        return nullptr;
    }
    auto inner = std::make_unique<C7ZipArchivePrivate>(m_codec, handler, stream);
    inner->m_ownedStream = std::move(tarball);
    if (!inner->loadItems(*tarFormat, items[0].GetFullPath(), L"tar"))
        return nullptr;
    return inner;
}

void C7ZipArchivePrivate::setPassword(const std::wstring &password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_password = password;
}

bool C7ZipArchivePrivate::extract(unsigned int index, C7ZipOutStream *stream)
{
    if (!m_handler || index >= items.size() || !stream) {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        return false;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // A second pass is made only when the first one went past the item
    // without reaching it (an item asked for out of order).
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_passRunning || m_passEnded || m_seen[index]) {
            lock.unlock();
            finishPass();
            startPass(index);
            lock.lock();
        }
        m_requestIndex = index;
        m_requestStream = stream;
        m_requestState = RequestState::Pending;
        m_cond.notify_all();
        m_cond.wait(lock, [this] { return m_requestState == RequestState::Done || m_passEnded; });
        const bool done = m_requestState == RequestState::Done;
        const bool ok = done && m_requestOk;
        m_requestState = RequestState::None;
        m_requestStream = nullptr;
        if (ok)
            return true;
        if (done || m_passwordMissing)
            break;
    }
    c7zipSetLastError(m_passwordMissing ? lib7zip::LIB7ZIP_NEED_PASSWORD : lib7zip::LIB7ZIP_UNKNOWN_ERROR);
    return false;
}

void C7ZipArchivePrivate::startPass(unsigned int from)
{
    // No pass thread runs here, so the fields are ours alone.
    m_seen.assign(items.size(), false);
    std::fill(m_seen.begin(), m_seen.begin() + from, true);
    m_passEnded = false;
    m_passwordMissing = false;
    m_abort = false;
    m_passRunning = true;
    qDebug().noquote() << "7zip extraction pass from item" << from;
    m_passThread = std::thread(&C7ZipArchivePrivate::runPass, this, from);
}

void C7ZipArchivePrivate::runPass(unsigned int from)
{
    std::vector<uint32_t> indices(items.size() - from);
    std::iota(indices.begin(), indices.end(), from);
    CComPtr<CExtractCallback> callback(new CExtractCallback(this));
    m_handler->Extract(indices.data(), static_cast<uint32_t>(indices.size()), 0, callback.get());

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_serving)
        endServing(false);
    m_passEnded = true;
    m_cond.notify_all();
}

void C7ZipArchivePrivate::finishPass()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_passRunning)
            return;
        m_abort = true;
        m_cond.notify_all();
    }
    m_passThread.join();
    m_passRunning = false;
    m_passEnded = false;
    m_requestState = RequestState::None;
}

void C7ZipArchivePrivate::close()
{
    finishPass();
    if (m_handler)
        m_handler->Close();
    m_handler.reset();
    m_stream.reset();
    m_ownedStream.reset();
    items.clear();
}

void C7ZipArchivePrivate::endServing(bool ok)
{
    m_serving->detach();
    m_serving.reset();
    m_requestState = RequestState::Done;
    m_requestOk = ok;
    m_cond.notify_all();
}

sz::HRESULT C7ZipArchivePrivate::passGetStream(uint32_t index, sz::ISequentialOutStream **stream, int32_t askMode)
{
    if (!stream)
        return sz::E_INVALIDARG;
    *stream = nullptr;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_serving)
        endServing(false); // the previous item never reported a result
    // An item is marked as passed once the pass leaves it (skipped) or
    // hands it out; while the pass waits at it, a request can still get it.
    const bool known = index < m_seen.size();
    if (askMode != sz::kAskExtract || !known) {
        if (known)
            m_seen[index] = true;
        return m_abort ? sz::E_ABORT : sz::S_OK;
    }
    for (;;) {
        if (m_abort)
            return sz::E_ABORT;
        if (m_requestState == RequestState::Pending) {
            if (m_requestIndex == index) {
                m_seen[index] = true;
                m_serving.reset(new COutStreamAdapter(m_requestStream));
                m_requestState = RequestState::Serving;
                *stream = m_serving.get();
                (*stream)->AddRef();
                return sz::S_OK;
            }
            if (!m_seen[m_requestIndex]) {
                m_seen[index] = true;
                return sz::S_OK; // nobody wants this item: skip it
            }
            return sz::E_ABORT; // the wanted item is behind us: a new pass serves it
        }
        m_cond.wait(lock);
    }
}

sz::HRESULT C7ZipArchivePrivate::passSetResult(int32_t opResult)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_serving)
        endServing(opResult == sz::kOpResultOk);
    return m_abort ? sz::E_ABORT : sz::S_OK;
}

sz::HRESULT C7ZipArchivePrivate::passPassword(sz::BSTR *password)
{
    if (!password)
        return sz::E_INVALIDARG;
    *password = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_password.empty()) {
        m_passwordMissing = true;
        return sz::E_ABORT;
    }
    *password = m_codec->sysAllocString(m_password.c_str());
    return *password ? sz::S_OK : sz::E_FAIL;
}

sz::HRESULT C7ZipArchivePrivate::passProgress()
{
    return m_abort ? sz::E_ABORT : sz::S_OK;
}

// -- C7ZipArchive

C7ZipArchive::C7ZipArchive(std::unique_ptr<C7ZipArchivePrivate> dd)
    : d(std::move(dd))
{
}

C7ZipArchive::~C7ZipArchive() = default;

void C7ZipArchive::SetArchivePassword(const std::wstring &password)
{
    d->setPassword(password);
}

bool C7ZipArchive::GetItemCount(unsigned int *numItems) const
{
    if (numItems)
        *numItems = static_cast<unsigned int>(d->items.size());
    return numItems != nullptr;
}

bool C7ZipArchive::GetItemInfo(unsigned int index, C7ZipArchiveItem **item) const
{
    if (!item || index >= d->items.size()) {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        return false;
    }
    *item = &d->items[index];
    return true;
}

bool C7ZipArchive::Extract(const C7ZipArchiveItem *item, C7ZipOutStream *outStream)
{
    if (!item || item->GetArchiveIndex() >= d->items.size() || &d->items[item->GetArchiveIndex()] != item) {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        return false;
    }
    return d->extract(item->GetArchiveIndex(), outStream);
}

void C7ZipArchive::FinishExtract()
{
    d->finishPass();
}

void C7ZipArchive::Close()
{
    d->close();
}
