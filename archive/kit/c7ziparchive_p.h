// Internal to the lib7zip kit: an open archive and its extraction pass.
//
// Threads: the owner's thread calls the public operations; the pass thread,
// created for a run of extraction requests, runs the codec library's Extract
// over all items from the first requested one to the last. The two meet
// under m_mutex: the owner posts a request (item and output stream) and
// waits; the pass hands the stream to the codec library when it reaches the
// item, skips the items nobody asked for, and reports the item's result.
// A solid block is so decoded once per run rather than once per item.

#ifndef C7ZIPARCHIVE_P_H
#define C7ZIPARCHIVE_P_H

#include "c7zipcom_p.h"
#include "c7zipcodec_p.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class C7ZipArchivePrivate final : public C7ZipExtractSink
{
public:
    C7ZipArchivePrivate(const C7ZipCodecLibrary *codec, const CComPtr<sz::IInArchive> &handler,
                        const CComPtr<sz::IInStream> &stream);
    ~C7ZipArchivePrivate();

    // Reads the item list; pathless file items are named after the archive.
    bool loadItems(const C7ZipFormat &format, const std::wstring &archiveName, const std::wstring &ext);
    // For a compressed tarball: the archive of the tarball inside, or null.
    std::unique_ptr<C7ZipArchivePrivate> openMainSubfile(const C7ZipFormat &format);

    void setPassword(const std::wstring &password);
    bool extract(unsigned int index, C7ZipOutStream *stream);
    void finishPass();
    void close();

    std::vector<C7ZipArchiveItem> items;

    // C7ZipExtractSink, called on the pass thread (or the codec's own threads)
    sz::HRESULT passGetStream(uint32_t index, sz::ISequentialOutStream **stream, int32_t askMode) override;
    sz::HRESULT passSetResult(int32_t opResult) override;
    sz::HRESULT passPassword(sz::BSTR *password) override;
    sz::HRESULT passProgress() override;

private:
    enum class RequestState { None, Pending, Serving, Done };

    void startPass(unsigned int from);
    void runPass(unsigned int from);
    void endServing(bool ok); // m_mutex held

    const C7ZipCodecLibrary *m_codec;
    CComPtr<sz::IInArchive> m_handler;
    CComPtr<sz::IInStream> m_stream;
    std::unique_ptr<CTempFileStream> m_ownedStream; // the tarball of a compressed tarball

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::wstring m_password;
    std::thread m_passThread;
    bool m_passRunning = false; // a pass thread exists (it may have ended)
    bool m_passEnded = false;
    bool m_passwordMissing = false;
    std::atomic<bool> m_abort{false};
    std::vector<bool> m_seen; // items the running pass has gone past
    unsigned int m_requestIndex = 0;
    C7ZipOutStream *m_requestStream = nullptr;
    RequestState m_requestState = RequestState::None;
    bool m_requestOk = false;
    CComPtr<COutStreamAdapter> m_serving;
};

#endif // C7ZIPARCHIVE_P_H
