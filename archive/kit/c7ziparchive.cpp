/*
 * Lists the items of an open archive and extracts them, with a pass thread that decodes while the
 * caller's thread writes out the smaller items. extract() starts a pass when none runs or the
 * wanted item lies behind it; runPass() then drives the codec, whose callbacks (passGetStream,
 * passWrite, passSetResult) gather chunks in m_batch. publish() moves these to m_queue,
 * takeBatch() swaps the queue into m_taken and extract() writes from there, while used buffers
 * travel back as spares. finishPass() must join the pass thread before the handler is asked for
 * damage or closed, and before items is cleared.
 */
#include "c7ziparchive_p.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <numeric>

// Silent unless asked for ("vo7z.pass.debug=true" in QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcArchivePass, "vo7z.pass", QtInfoMsg)

namespace {

// Name for a pathless item: the archive's name without the extension that
// chose the format, plus the format's added extension ("t.tgz" -> "t.tar").
std::wstring nameFromArchive(const C7ZipFormat &format, const std::wstring &archiveName, const std::wstring &ext)
{
    std::wstring name = archiveName;
    const std::wstring suffix = L"." + ext;
    // The strict size test keeps a name that is nothing but the suffix (".tgz") whole. Only the
    // name is lowered, so ext must come in lower case.
    if (!ext.empty() && name.size() > suffix.size()
        && c7zipLower(name.substr(name.size() - suffix.size())) == suffix) {
        name.resize(name.size() - suffix.size());
        for (size_t i = 0; i < format.exts.size() && i < format.addExts.size(); ++i) {
            // An added extension of "*" adds nothing: "notes.txt.gz" with ext "gz" becomes
            // "notes.txt".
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
    // The size test comes first, as the subtraction would wrap around for a text shorter than the
    // tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

C7ZipArchiveItem::C7ZipArchiveItem(unsigned int index, std::wstring path, bool isDir, bool encrypted,
                                   std::uint64_t size, const C7ZipItemStat &stat, std::wstring hardLink)
    : m_index(index), m_path(std::move(path)), m_isDir(isDir), m_encrypted(encrypted), m_size(size), m_stat(stat),
      m_hardLink(std::move(hardLink))
{
}

// -- C7ZipArchivePrivate

C7ZipArchivePrivate::C7ZipArchivePrivate(const C7ZipCodecLibrary *codec, const CComPtr<sz::IInArchive> &handler,
                                         const CComPtr<sz::IInStream> &stream)
    : m_codec(codec), m_handler(handler), m_stream(stream), m_sink(new CQueueOutStream(this))
{
}

C7ZipArchivePrivate::~C7ZipArchivePrivate()
{
    // The pass thread works on this object through a plain pointer, so it must be joined before
    // any member is destroyed.
    close();
}

bool C7ZipArchivePrivate::loadItems(const C7ZipFormat &format, const std::wstring &archiveName,
                                    const std::wstring &ext)
{
    uint32_t count = 0;
    if (m_handler->GetNumberOfItems(&count) != sz::S_OK)
        return false;
    items.reserve(count);
    // An item's place in the vector is its index in the archive. extract(), the pass callbacks and
    // C7ZipArchive::Extract all rely on that, so no item may be left out or reordered here.
    for (uint32_t i = 0; i < count; ++i) {
        sz::PROPVARIANT value;
        std::wstring path;
        if (m_handler->GetProperty(i, sz::kpidPath, &value) == sz::S_OK)
            path = m_codec->takeString(value);
        // The same variant serves the next property, so it is emptied after each query, also after
        // a failed one.
        m_codec->clear(value);
        bool isDir = false;
        if (m_handler->GetProperty(i, sz::kpidIsDir, &value) == sz::S_OK)
            isDir = value.vt == sz::VT_BOOL && value.boolVal != 0;
        m_codec->clear(value);
        bool encrypted = false;
        if (m_handler->GetProperty(i, sz::kpidEncrypted, &value) == sz::S_OK)
            encrypted = value.vt == sz::VT_BOOL && value.boolVal != 0;
        m_codec->clear(value);
        uint64_t size = 0;
        // A size of any other type counts as 0, as does one that is not given. passGetStream then
        // reserves no buffer and lets the data grow one, so 0 does not mean that no data will
        // come.
        if (m_handler->GetProperty(i, sz::kpidSize, &value) == sz::S_OK)
            size = value.vt == sz::VT_UI8 ? value.uhVal : value.vt == sz::VT_UI4 ? value.ulVal : 0;
        m_codec->clear(value);
        std::wstring hardLink;
        if (!isDir && m_handler->GetProperty(i, sz::kpidHardLink, &value) == sz::S_OK)
            hardLink = m_codec->takeString(value);
        m_codec->clear(value);
        if (path.empty() && !isDir)
            path = nameFromArchive(format, archiveName, ext);
        items.emplace_back(i, std::move(path), isDir, encrypted, size, readStat(i), std::move(hardLink));
    }
    openError = readDamage(false);
    warning = readDamage(true);
    return true;
}

// The mode as the 7-Zip tool takes it: the POSIX attributes (tar), else
// the Unix half of the Windows attributes (zip and 7z written on Unix).
C7ZipItemStat C7ZipArchivePrivate::readStat(uint32_t index) const
{
    C7ZipItemStat stat;
    sz::PROPVARIANT value;
    if (m_handler->GetProperty(index, sz::kpidPosixAttrib, &value) == sz::S_OK && value.vt == sz::VT_UI4) {
        stat.hasMode = true;
        stat.mode = value.ulVal;
    }
    m_codec->clear(value);
    // Asked only when the POSIX attributes gave no mode. An upper half of 0x81A4, for example,
    // gives mode 0100644, a regular file with rw-r--r--.
    if (!stat.hasMode && m_handler->GetProperty(index, sz::kpidAttrib, &value) == sz::S_OK
        && value.vt == sz::VT_UI4 && (value.ulVal & sz::kAttribUnixExtension)) {
        stat.hasMode = true;
        stat.mode = value.ulVal >> 16;
    }
    m_codec->clear(value);
    if (m_handler->GetProperty(index, sz::kpidMTime, &value) == sz::S_OK && value.vt == sz::VT_FILETIME) {
        // Kept as the raw FILETIME count, in steps of 100 ns since 1601; nothing is converted
        // here.
        stat.hasModified = true;
        stat.modified = value.uhVal;
    }
    m_codec->clear(value);
    return stat;
}

// The handler must be idle: loadItems calls this before any pass exists, finishPass only after the
// join.
std::wstring C7ZipArchivePrivate::readDamage(bool warnings) const
{
    return c7zipArchiveDamage(*m_codec, m_handler.get(), warnings);
}

// Unpacks the single .tar item into a temporary file and opens that file with the tar handler.
// Null without *refused set means that the archive holds no tarball that opens, and the outer
// archive stays usable as it is.
std::unique_ptr<C7ZipArchivePrivate> C7ZipArchivePrivate::openMainSubfile(const C7ZipFormat &format,
                                                                      std::wstring *refused)
{
    bool compressor = false;
    for (const std::wstring &add : format.addExts)
        compressor = compressor || endsWith(add, L".tar");
    // The item may owe its name to nameFromArchive: "t.tgz" holds a pathless item that loadItems
    // called "t.tar", and so it passes this test.
    if (!compressor || items.size() != 1 || items[0].IsDir() || !endsWith(c7zipLower(items[0].GetFullPath()), L".tar"))
        return nullptr;
    const C7ZipFormat *tarFormat = m_codec->findFormat(L"tar");
    if (!tarFormat)
        return nullptr;

    auto tarball = std::make_unique<CTempFileStream>();
    if (!tarball->isOpen())
        return nullptr;
    // The tarball goes straight into the file, whatever size it declares.
    m_directFrom = 0;
    const bool unpacked = extract(0, tarball.get());
    // Read before finishPass, which resets the flag. m_passResult is read after it, when the join
    // has made the value final.
    const bool passStarted = m_passRunning;
    finishPass(false);
    m_directFrom = kDirectBytes;
    // A tarball the system kept from being unpacked (no pass thread, or no
    // thread of the codec's: a bzip2 decoder's) is no reason to open the
    // outer file instead. Either is told as a thread that could not start.
    if (!unpacked && !passStarted)
        *refused = extractError;
    else if (!unpacked && !c7zipSystemResultText(m_passResult).empty())
        *refused = L"cannot start a thread: " + c7zipSystemResultText(m_passResult);
    // Unpacking left the file position at the end of the tarball, so it goes back to the start
    // before the tar handler reads.
    if (!unpacked || tarball->Seek(0, 0, nullptr) != 0)
        return nullptr;

    CComPtr<sz::IInArchive> handler;
    handler.attach(m_codec->createHandler(*tarFormat));
    if (!handler)
        return nullptr;
    CComPtr<sz::IInStream> stream(new CInStreamAdapter(tarball.get()));
    CComPtr<COpenCallback> callback(new COpenCallback(m_codec, std::wstring()));
    // A limit of 0 makes the handler accept the format only at the very start of the stream.
    const uint64_t maxCheckStart = 0;
    if (handler->Open(stream.get(), &maxCheckStart, callback.get()) != sz::S_OK) {
        handler->Close();
        return nullptr;
    }
    auto inner = std::make_unique<C7ZipArchivePrivate>(m_codec, handler, stream);
    // The stream adapter was given a bare pointer to the tarball, so the new archive takes over
    // the file and keeps it as long as its handler and stream.
    inner->m_ownedStream = std::move(tarball);
    if (!inner->loadItems(*tarFormat, items[0].GetFullPath(), L"tar"))
        return nullptr;
    return inner;
}

// Locked because passPassword reads the password on the pass side. A new one counts from the
// codec's next request; an item that failed for want of it can be asked for again, which starts a
// new pass.
void C7ZipArchivePrivate::setPassword(const std::wstring &password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_password = password;
}

// Delivers one item, blocking until its end chunk arrives or the pass is over. Success needs the
// codec's OK for the item, so a false return may leave part of the data in the stream.
bool C7ZipArchivePrivate::extract(unsigned int index, C7ZipOutStream *stream)
{
    extractError.clear();
    if (!m_handler || index >= items.size() || !stream) {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        extractError = L"Unknown error";
        return false;
    }
    // The pass serves items in ascending order; an item it has gone past
    // (asked for out of order) needs a new pass.
    if (!m_passRunning || index < m_position) {
        finishPass(false);
        if (!startPass(index))
            return false;
    }
    m_position = index;
    int32_t result = kNotFinished;
    bool delivered = false;
    for (;;) {
        if (m_takenPos == m_taken.size() && !takeBatch())
            break;
        C7ZipPassChunk &chunk = m_taken[m_takenPos];
        if (chunk.index < index) {
            // The pass sleeps in awaitHandOver until it gets an answer, so dropping the request
            // without one would leave both threads waiting for each other.
            if (!chunk.end && chunk.result == kHandOver)
                answerHandOver(nullptr);
            ++m_takenPos; // an item nobody asked for
            continue;
        }
        // m_takenPos stays on this chunk, so that a later request for its item still finds it.
        if (chunk.index > index)
            break; // the pass went past the item without its data
        delivered = true;
        if (!chunk.end && chunk.result == kHandOver) {
            // The pass writes the data itself; its end comes as a chunk.
            answerHandOver(stream);
            // From here the stream is the pass's to write. The loop does not return before the
            // item's end chunk or the end of the pass, so the caller's stream outlives that use.
            ++m_takenPos;
            continue;
        }
        size_t written = 0;
        while (written < chunk.data.size()) {
            unsigned int done = 0;
            const size_t step = std::min<size_t>(chunk.data.size() - written, 1u << 30);
            // A write that succeeds with 0 bytes counts as a failure, or the loop would never end.
            if (stream->Write(chunk.data.data() + written, static_cast<unsigned int>(step), &done) != 0 || done == 0) {
                // The item's remaining chunks are left where they are. The next call for a later
                // item drops them as chunks of a smaller index, and a retry of this item starts a
                // new pass.
                m_position = index + 1;
                c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
                extractError = L"Write error";
                return false;
            }
            written += done;
        }
        ++m_takenPos;
        if (chunk.end) {
            result = chunk.result;
            break;
        }
    }
    m_position = index + 1;
    if (result == sz::kOpResultOk)
        return true;

    bool passwordMissing = false;
    sz::HRESULT passResult = sz::S_OK; // S_OK while the pass goes on
    {
        // One item can fail while the pass goes on with the next ones, so the shared state is
        // copied under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        passwordMissing = m_passwordMissing;
        passResult = m_passResult;
    }
    // The order sets which cause is told: a refused write first, then a missing password, and only
    // then the codec's result.
    if (result == kWriteFailed) {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        extractError = L"Write error";
    } else if (passwordMissing) {
        c7zipSetLastError(lib7zip::LIB7ZIP_NEED_PASSWORD);
        extractError = L"Need password";
    } else {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        // A pass that the system ended inside the item (a thread the codec
        // could not start) says why, rather than that the data never came.
        if (result != kNotFinished)
            extractError = c7zipResultText(result, items[index].IsEncrypted());
        else if ((extractError = c7zipSystemResultText(passResult)).empty())
            extractError = c7zipResultText(delivered ? sz::kOpResultUnexpectedEnd : sz::kOpResultUnavailable, false);
    }
    return false;
}

// Call it only when all of m_taken has been dealt with, as what is left there is thrown away. It
// blocks until the pass publishes or ends.
bool C7ZipArchivePrivate::takeBatch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The loop covers spurious wake-ups, and m_ownerWaiting spares publish() a notification that
    // nobody waits for.
    while (m_queue.empty() && !m_passEnded) {
        m_ownerWaiting = true;
        m_ownerWake.wait(lock);
    }
    m_ownerWaiting = false;
    for (C7ZipPassChunk &chunk : m_taken) {
        // Capacity, not size, tells what a buffer can be reused for. Buffers of at least 1 MiB are
        // limited by number, smaller ones by their total of 4 MiB; those no larger than a string
        // object are not worth keeping. The rest is freed by the clear below.
        const size_t capacity = chunk.data.capacity();
        if (capacity >= kChunkBytes) {
            if (m_spares.size() < kSpareBuffers)
                m_spares.push_back(std::move(chunk.data));
        } else if (capacity > sizeof(std::string) && m_smallSpareBytes + capacity <= kSmallSpareBytes) {
            m_smallSpareBytes += capacity;
            m_smallSpares.push_back(std::move(chunk.data));
        }
    }
    m_taken.clear();
    if (m_queue.empty())
        return false;
    m_taken.swap(m_queue);
    m_takenPos = 0;
    // The bytes stop counting once taken, not once written, so the pass can decode the next batch
    // while this one is being written out.
    m_queuedBytes = 0;
    if (m_passWaiting)
        m_passWake.notify_one();
    return true;
}

void C7ZipArchivePrivate::answerHandOver(C7ZipOutStream *stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handOver = stream;
    // A separate flag is needed because a null stream is an answer too.
    m_handOverAnswered = true;
    m_passWake.notify_one();
}

// At most one open request can be in the batch, as the pass stops at each until it is answered;
// answered ones lie before m_takenPos.
void C7ZipArchivePrivate::skipTaken()
{
    for (; m_takenPos < m_taken.size(); ++m_takenPos) {
        const C7ZipPassChunk &chunk = m_taken[m_takenPos];
        if (!chunk.end && chunk.result == kHandOver)
            answerHandOver(nullptr);
    }
}

// Needs the previous pass to have been joined and from to be a valid item index. Leftovers of an
// aborted pass, such as an unpublished m_batch or an unused hand-over answer, are reset here so
// that they cannot leak into the new one.
bool C7ZipArchivePrivate::startPass(unsigned int from)
{
    // No pass thread runs here, so the fields are ours alone.
    m_abort = false;
    m_passEnded = false;
    m_passwordMissing = false;
    m_passResult = sz::S_OK;
    m_handOverAnswered = false;
    m_handOver = nullptr;
    m_direct = nullptr;
    m_directFailed = false;
    m_queue.clear();
    m_queuedBytes = 0;
    m_taken.clear();
    m_takenPos = 0;
    m_position = from;
    m_inItem = false;
    m_batch.clear();
    m_batchBytes = 0;
    m_lastPublish = std::chrono::steady_clock::now();
    // pthread_create passes a single pointer, so the start index travels in a field, set before
    // the thread exists.
    m_passFrom = from;
    // pthread_create answers its failure (a process limit, `ulimit -u`)
    // where std::thread would throw, and end the process.
    const int error = ::pthread_create(&m_passThread, nullptr, [](void *self) -> void * {
        auto *d = static_cast<C7ZipArchivePrivate *>(self);
        d->runPass(d->m_passFrom);
        return nullptr;
    }, this);
    // m_passRunning stays false here, which keeps finishPass from joining a thread that was never
    // created.
    if (error != 0) {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        extractError = L"cannot start a thread: " + c7zipErrnoText(error);
        return false;
    }
    m_passRunning = true;
    qCDebug(lcArchivePass) << "7zip extraction pass from item" << from;
    return true;
}

void C7ZipArchivePrivate::runPass(unsigned int from)
{
    // With 5 items and from = 3 the codec gets the indices 3 and 4.
    std::vector<uint32_t> indices(items.size() - from);
    std::iota(indices.begin(), indices.end(), from);
    CComPtr<CExtractCallback> callback(new CExtractCallback(this));
    const sz::HRESULT result = m_handler->Extract(indices.data(), static_cast<uint32_t>(indices.size()), 0,
                                                  callback.get());
    callback.reset();
    // Extract can return in the middle of an item, after an abort for instance. The end chunk made
    // here brings the owner the data decoded so far and tells a refused write from a plain early
    // end.
    if (m_inItem) {
        m_batch.emplace_back(m_current, true, m_directFailed ? kWriteFailed : kNotFinished, std::move(m_pending));
        m_inItem = false;
        m_direct = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored before publish(true) sets m_passEnded, so an owner that sees the end also finds
        // the result.
        m_passResult = result;
    }
    publish(true);
}

void C7ZipArchivePrivate::publish(bool last)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Both branches leave m_batch empty; the swap also hands the pass the queue's old storage for
    // its next batch.
    if (m_queue.empty()) {
        m_queue.swap(m_batch);
    } else {
        m_queue.insert(m_queue.end(), std::make_move_iterator(m_batch.begin()), std::make_move_iterator(m_batch.end()));
        m_batch.clear();
    }
    m_queuedBytes += m_batchBytes;
    m_batchBytes = 0;
    // Spares are collected while the lock is held anyway, and only when the pass has run out,
    // since a swap would otherwise give its own ones back.
    if (m_passSpares.empty())
        m_passSpares.swap(m_spares);
    if (m_passSmallSpares.empty()) {
        m_passSmallSpares.swap(m_smallSpares);
        m_smallSpareBytes = 0;
    }
    if (last)
        m_passEnded = true;
    if (m_ownerWaiting)
        m_ownerWake.notify_one();
    // Decoding runs ahead of the writing by a bounded amount only.
    while (!last && m_queuedBytes > kQueueBytes && !m_abort) {
        m_passWaiting = true;
        m_passWake.wait(lock);
    }
    m_passWaiting = false;
    // Taken after the wait, so that time spent blocked does not make the next batch due at once.
    m_lastPublish = std::chrono::steady_clock::now();
}

// With complete set, the rest of the pass is decoded and dropped, so that its damage becomes
// known; without it the codec is stopped through E_ABORT from the callbacks, and passError and
// warning keep their values.
void C7ZipArchivePrivate::finishPass(bool complete)
{
    if (!m_passRunning)
        return;
    if (complete) {
        // Nobody asks for the rest; a large item's hand-over is declined.
        skipTaken();
        while (takeBatch())
            skipTaken();
    } else {
        // The flag is set under the lock because the pass checks it there before it sleeps;
        // otherwise the wake-up could fall between check and wait and be lost, and the join would
        // hang.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abort = true;
        m_passWake.notify_all();
    }
    ::pthread_join(m_passThread, nullptr);
    m_passRunning = false;
    // After the join no lock is needed. The spares are freed as well, so an archive between passes
    // holds no buffers.
    m_queue.clear();
    m_taken.clear();
    m_spares.clear();
    m_passSpares.clear();
    m_smallSpares.clear();
    m_smallSpareBytes = 0;
    m_passSmallSpares.clear();
    m_takenPos = 0;
    if (complete) {
        // The handler's own report comes first, then a refusal by the system, then the bare
        // result. E_ABORT adds no text, as the callbacks return it themselves, for a missing
        // password for one.
        passError = readDamage(false);
        if (passError.empty())
            passError = c7zipSystemResultText(m_passResult);
        if (passError.empty() && m_passResult != sz::S_OK && m_passResult != sz::E_ABORT)
            passError = c7zipResultText(m_passResult == sz::S_FALSE ? sz::kOpResultDataError : -1, false);
        const std::wstring passWarning = readDamage(true);
        if (!passWarning.empty())
            warning = passWarning;
    }
}

// The order matters: the pass uses the handler, the handler reads the stream, and the stream may
// read the owned tarball. Clearing items invalidates the pointers that GetItemInfo gave out. A
// second call finds nothing left to do.
void C7ZipArchivePrivate::close()
{
    finishPass(false);
    if (m_handler)
        m_handler->Close();
    m_handler.reset();
    m_stream.reset();
    m_ownedStream.reset();
    items.clear();
}

sz::HRESULT C7ZipArchivePrivate::passGetStream(uint32_t index, sz::ISequentialOutStream **stream, int32_t askMode)
{
    if (!stream)
        return sz::E_INVALIDARG;
    *stream = nullptr;
    if (m_inItem) // the previous item never reported a result
        passSetResult(kNotFinished);
    if (m_abort)
        return sz::E_ABORT;
    // No stream and S_OK let the codec go on without this item; m_inItem stays false, so a result
    // for it is ignored.
    if (index >= items.size())
        return sz::S_OK;
    // An item the codec will not write (it found its folder damaged) still
    // gets its result, so that the owner learns why its data never came.
    m_current = index;
    m_inItem = true;
    m_itemGetsData = askMode == sz::kAskExtract;
    m_pending.clear();
    // m_inItem is already set, so the item still gets its end chunk from passSetResult, though no
    // data.
    if (!m_itemGetsData)
        return sz::S_OK;
    if (items[index].GetSize() >= m_directFrom) {
        if (!awaitHandOver())
            return sz::E_ABORT;
        if (!m_direct) {
            m_itemGetsData = false; // the owner went past it
            return sz::S_OK;
        }
    } else if (items[index].GetSize() >= kChunkBytes / 2) {
        // From 512 KiB up an item takes a full 1 MiB buffer, which later returns to the large
        // spares; a 700 KiB item thus leaves the small ones' allowance alone.
        startChunk();
    } else if (items[index].GetSize() > 0) {
        // Out of spares: those the owner gave back since the last publish
        // come first, before a fresh buffer.
        if (m_passSmallSpares.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_passSmallSpares.swap(m_smallSpares);
            m_smallSpareBytes = 0;
        }
        if (!m_passSmallSpares.empty()) {
            m_pending = std::move(m_passSmallSpares.back());
            m_passSmallSpares.pop_back();
            // The spare still holds the text of an earlier item; clear() drops that and keeps the
            // memory.
            m_pending.clear();
        }
        // Small items' buffers have one least size, so that any spare fits
        // the next one: a buffer grown item by item would take the heap's
        // top again each time, growing and trimming it all the while.
        m_pending.reserve(std::max(static_cast<size_t>(items[index].GetSize()), kSmallItemBytes));
    }
    *stream = m_sink.get();
    (*stream)->AddRef();
    return sz::S_OK;
}

sz::HRESULT C7ZipArchivePrivate::passWrite(const void *data, uint32_t size)
{
    if (m_abort)
        return sz::E_ABORT;
    // Data outside an item is accepted and dropped, so the codec goes on.
    if (!m_inItem)
        return sz::S_OK;
    if (m_direct) {
        const char *bytes = static_cast<const char *>(data);
        while (size > 0) {
            unsigned int done = 0;
            // A count above size is refused too, as the subtraction below would wrap around.
            if (m_direct->Write(bytes, size, &done) != 0 || done == 0 || done > size) {
                // E_FAIL only stops the codec; this flag is what makes the owner hear of a write
                // error, whatever result the codec reports.
                m_directFailed = true;
                return sz::E_FAIL;
            }
            bytes += done;
            size -= done;
        }
        return sz::S_OK;
    }
    m_pending.append(static_cast<const char *>(data), size);
    // Checked after the append, so a chunk can exceed 1 MiB by part of the last write: 1,000,000
    // bytes plus 65,536 leave as one chunk of 1,065,536.
    if (m_pending.size() >= kChunkBytes) {
        m_batchBytes += m_pending.size() + sizeof(C7ZipPassChunk);
        m_batch.emplace_back(m_current, false, sz::kOpResultOk, std::move(m_pending));
        startChunk();
        publishIfDue();
    }
    return sz::S_OK;
}

sz::HRESULT C7ZipArchivePrivate::passSetResult(int32_t opResult)
{
    if (m_inItem) {
        m_inItem = false;
        // Without this, an item that was only tested or skipped would reach extract() as a success
        // with nothing written.
        if (!m_itemGetsData && opResult == sz::kOpResultOk)
            opResult = sz::kOpResultUnavailable;
        if (m_directFailed)
            opResult = kWriteFailed;
        // The memory the item holds, which the queue's bound is about.
        m_batchBytes += m_pending.capacity() + sizeof(C7ZipPassChunk);
        m_batch.emplace_back(m_current, true, opResult, std::move(m_pending));
        // A moved-from string has no specified content, so the next item starts from a fresh one.
        m_pending = std::string();
        if (m_direct) {
            // The owner waits for this very item.
            m_direct = nullptr;
            m_directFailed = false;
            // Published at once: the owner sleeps in takeBatch for this end chunk, and batching it
            // would hold up both sides.
            publish(false);
        } else {
            publishIfDue();
        }
    }
    return m_abort ? sz::E_ABORT : sz::S_OK;
}

bool C7ZipArchivePrivate::awaitHandOver()
{
    // Everything before the item goes out first, then the request.
    m_batch.emplace_back(m_current, false, kHandOver, std::string());
    publish(false);
    // Locked only now, as publish() takes the same mutex itself. The answer may already be there
    // by this time, which the loop's condition notices before any wait.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_handOverAnswered && !m_abort) {
        m_passWaiting = true;
        m_passWake.wait(lock);
    }
    m_passWaiting = false;
    // Reset for the next large item, which would otherwise take this answer as its own.
    m_handOverAnswered = false;
    m_direct = m_abort ? nullptr : m_handOver;
    m_handOver = nullptr;
    return !m_abort;
}

// Replaces m_pending, so its data must have been moved out before. The spares here have at least
// kChunkBytes of capacity, as takeBatch sorts them by that.
void C7ZipArchivePrivate::startChunk()
{
    if (m_passSpares.empty()) {
        m_pending = std::string();
        m_pending.reserve(kChunkBytes);
    } else {
        m_pending = std::move(m_passSpares.back());
        m_passSpares.pop_back();
        m_pending.clear();
    }
}

// Tested only when a chunk is added; no timer runs. With fresh 4 KiB buffers 256 tiny items hold
// about 1 MiB, so the item count is reached first; items of 40 KiB reach the 2 MiB after some 50.
void C7ZipArchivePrivate::publishIfDue()
{
    if (m_batch.size() >= kBatchItems || m_batchBytes >= kBatchBytes
        || std::chrono::steady_clock::now() - m_lastPublish >= kBatchDelay)
        publish(false);
}

sz::HRESULT C7ZipArchivePrivate::passPassword(sz::BSTR *password)
{
    if (!password)
        return sz::E_INVALIDARG;
    *password = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty password counts as none. E_ABORT ends the whole pass, and the flag lets extract()
    // name the reason.
    if (m_password.empty()) {
        m_passwordMissing = true;
        return sz::E_ABORT;
    }
    *password = m_codec->sysAllocString(m_password.c_str());
    return *password ? sz::S_OK : sz::E_FAIL;
}

sz::HRESULT C7ZipArchivePrivate::passProgress()
{
    // Lets an abort reach the codec during long stretches of decoding without a write or a new
    // item.
    return m_abort ? sz::E_ABORT : sz::S_OK;
}

// -- C7ZipArchive

C7ZipArchive::C7ZipArchive(std::unique_ptr<C7ZipArchivePrivate> dd)
    : d(std::move(dd))
{
}

// Defined here, where C7ZipArchivePrivate is a complete type, as unique_ptr needs that to delete
// it; doing so also ends a running pass.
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

// The pointer leads into the archive's own list and is valid until Close or destruction.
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
    // The address is compared as well, so a copy of an item, or one from another archive with the
    // same index, is refused.
    if (!item || item->GetArchiveIndex() >= d->items.size() || &d->items[item->GetArchiveIndex()] != item) {
        c7zipSetLastError(lib7zip::LIB7ZIP_UNKNOWN_ERROR);
        d->extractError = L"Unknown error";
        return false;
    }
    return d->extract(item->GetArchiveIndex(), outStream);
}

std::wstring C7ZipArchive::GetExtractError() const
{
    return d->extractError;
}

void C7ZipArchive::FinishExtract()
{
    // Stops the pass without decoding the rest, so GetArchiveError and GetArchiveWarning do not
    // change.
    d->finishPass(false);
}

void C7ZipArchive::CompleteExtract()
{
    d->finishPass(true);
}

std::wstring C7ZipArchive::GetArchiveError() const
{
    // What the last completed pass found takes precedence; if it found nothing, the damage seen at
    // opening is still told.
    return d->passError.empty() ? d->openError : d->passError;
}

std::wstring C7ZipArchive::GetArchiveWarning() const
{
    return d->warning;
}

void C7ZipArchive::Close()
{
    d->close();
}
