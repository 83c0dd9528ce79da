// Internal to the lib7zip kit: an open archive and its extraction pass.
//
// Threads: the owner's thread calls the public operations and writes the
// extracted files; the pass thread, created for a run of extraction
// requests, runs the codec library's Extract over all items from the first
// requested one to the last (the codec may call back on threads of its own,
// one call at a time). For small items the pass only decodes: it copies
// their data into chunks and publishes them to a bounded queue in batches;
// the owner's Extract calls take whole batches and write them out. The two
// threads so meet once per batch, not once per item, and a solid block is
// decoded once per run. A large item's data is not copied: the pass queues
// a hand-over request in its place, the owner's Extract answers it with the
// item's output stream (or with none when the item is not wanted) and waits
// while the pass writes the data into that stream itself; the item's end
// and result come through the queue as usual. m_mutex guards the shared
// queue and the pass state. A pass thread the system refuses (a process
// limit) fails the Extract that needed it, with the system's reason; the
// next Extract asks for one again.

#ifndef C7ZIPARCHIVE_P_H
#define C7ZIPARCHIVE_P_H

#include "c7zipcom_p.h"
#include "c7zipcodec_p.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

// Part of an item's data, or its end with the codec's result.
struct C7ZipPassChunk
{
    C7ZipPassChunk(uint32_t itemIndex, bool itemEnd, int32_t itemResult, std::string &&bytes)
        : index(itemIndex), end(itemEnd), result(itemResult), data(std::move(bytes)) {}

    uint32_t index;
    bool end; // the item's last chunk; result holds the codec's verdict
    int32_t result;
    std::string data;
};

class C7ZipArchivePrivate final : public C7ZipExtractSink
{
public:
    C7ZipArchivePrivate(const C7ZipCodecLibrary *codec, const CComPtr<sz::IInArchive> &handler,
                        const CComPtr<sz::IInStream> &stream);
    ~C7ZipArchivePrivate();

    // Reads the item list and the damage found while opening; pathless file
    // items are named after the archive.
    bool loadItems(const C7ZipFormat &format, const std::wstring &archiveName, const std::wstring &ext);
    // For a compressed tarball: the archive of the tarball inside, or null;
    // null with *refused set to the reason when the system refused what
    // unpacking it takes (a thread): the archive must then not open as the
    // compressed file.
    std::unique_ptr<C7ZipArchivePrivate> openMainSubfile(const C7ZipFormat &format, std::wstring *refused);

    void setPassword(const std::wstring &password);
    bool extract(unsigned int index, C7ZipOutStream *stream);
    void finishPass(bool complete);
    void close();

    std::vector<C7ZipArchiveItem> items;
    std::wstring extractError; // owner thread
    std::wstring openError; // damage found by Open
    std::wstring passError; // damage found by the last completed pass
    std::wstring warning;

    // C7ZipExtractSink, called on the pass thread (or the codec's own threads)
    sz::HRESULT passGetStream(uint32_t index, sz::ISequentialOutStream **stream, int32_t askMode) override;
    sz::HRESULT passWrite(const void *data, uint32_t size) override;
    sz::HRESULT passSetResult(int32_t opResult) override;
    sz::HRESULT passPassword(sz::BSTR *password) override;
    sz::HRESULT passProgress() override;

private:
    enum : int32_t {
        kNotFinished = -1, // the pass ended inside the item
        kWriteFailed = -2, // the item's output stream refused the data
        kHandOver = -3 // (not an end) the pass asks for the item's output stream
    };
    // An item's data travels in chunks of up to kChunkBytes; the pass
    // publishes its chunks once kBatchItems or kBatchBytes have gathered or
    // kBatchDelay has passed, and waits while kQueueBytes are unwritten.
    static constexpr size_t kChunkBytes = size_t(1) << 20;
    static constexpr size_t kBatchItems = 256;
    static constexpr size_t kBatchBytes = size_t(2) << 20;
    static constexpr std::chrono::milliseconds kBatchDelay{10};
    static constexpr size_t kQueueBytes = size_t(2) << 20;
    // Written chunk buffers go back to the pass for reuse (fresh memory
    // costs a page fault per page), up to kSpareBuffers of them.
    static constexpr size_t kSpareBuffers = 24;
    // Small items' buffers go back too, up to kSmallSpareBytes of them: a
    // fresh allocation per item grows and trims the pass's heap all the time.
    static constexpr size_t kSmallSpareBytes = kQueueBytes + kBatchBytes;
    static constexpr size_t kSmallItemBytes = 4096; // the least buffer of an item with data
    // Items of at least this size are written by the pass straight into
    // their output streams: copying them costs more than one hand-over.
    static constexpr uint64_t kDirectBytes = uint64_t(1) << 20;

    // False, with extractError set, when the system refuses the thread.
    bool startPass(unsigned int from);
    void runPass(unsigned int from);
    void publish(bool last); // pass side
    void publishIfDue(); // pass side
    void startChunk(); // pass side
    bool takeBatch(); // owner side; false once the pass has ended and all is taken
    void answerHandOver(C7ZipOutStream *stream); // owner side; null: the item is not wanted
    void skipTaken(); // owner side: the rest of the taken batch is not wanted
    bool awaitHandOver(); // pass side; false when the pass is to end
    std::wstring readDamage(bool warnings) const;
    C7ZipItemStat readStat(uint32_t index) const;

    const C7ZipCodecLibrary *m_codec;
    CComPtr<sz::IInArchive> m_handler;
    CComPtr<sz::IInStream> m_stream;
    std::unique_ptr<CTempFileStream> m_ownedStream; // the tarball of a compressed tarball

    // Shared between the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_ownerWake;
    std::condition_variable m_passWake;
    std::wstring m_password;
    std::vector<C7ZipPassChunk> m_queue;
    std::vector<std::string> m_spares;
    std::vector<std::string> m_smallSpares;
    size_t m_smallSpareBytes = 0;
    size_t m_queuedBytes = 0;
    bool m_ownerWaiting = false;
    bool m_passWaiting = false;
    bool m_passEnded = false;
    bool m_passwordMissing = false;
    bool m_handOverAnswered = false;
    C7ZipOutStream *m_handOver = nullptr; // the answer: the stream, or null
    sz::HRESULT m_passResult = sz::S_OK;
    std::atomic<bool> m_abort{false};

    // Pass side: the item being decoded and the batch not yet published.
    uint32_t m_current = 0;
    bool m_inItem = false;
    bool m_itemGetsData = false; // the codec asked to extract it, not to test it
    uint64_t m_directFrom = kDirectBytes; // set before a pass starts
    C7ZipOutStream *m_direct = nullptr; // the owner's stream the item goes to
    bool m_directFailed = false;
    std::string m_pending;
    std::vector<C7ZipPassChunk> m_batch;
    std::vector<std::string> m_passSpares;
    std::vector<std::string> m_passSmallSpares;
    size_t m_batchBytes = 0;
    std::chrono::steady_clock::time_point m_lastPublish;
    CComPtr<CQueueOutStream> m_sink;

    // Owner side: the batch being written out.
    pthread_t m_passThread{};
    unsigned int m_passFrom = 0; // set before the pass thread starts
    bool m_passRunning = false; // a pass thread exists (it may have ended)
    unsigned int m_position = 0; // items before it are behind the pass
    std::vector<C7ZipPassChunk> m_taken;
    size_t m_takenPos = 0;
};

#endif // C7ZIPARCHIVE_P_H
