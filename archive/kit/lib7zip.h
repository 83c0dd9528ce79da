// The lib7zip kit: archive reading over the 7-Zip codec library, which it
// loads at run time. The archive object of this library is its only user.
//
// Threads: one C7ZipLibrary serves the whole process; after Initialize it is
// read-only and may be used from any thread. Its last error code is kept per
// thread: GetLastError answers the last kit call made on the calling thread.
// A C7ZipArchive is used by one thread at a time (its owner's); it runs its
// extraction pass on a thread of its own, which decodes ahead of the caller
// into a bounded queue that the caller's Extract calls drain in batches; a
// large item's data the pass writes into the caller's output stream itself,
// while the caller waits in Extract.

#ifndef LIB7ZIP_H
#define LIB7ZIP_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lib7zip {

enum ErrorCodeEnum {
    LIB7ZIP_NO_ERROR = 0,
    LIB7ZIP_UNKNOWN_ERROR = 1,
    LIB7ZIP_NOT_INITIALIZE = 2,
    LIB7ZIP_NEED_PASSWORD = 3,
    LIB7ZIP_NOT_SUPPORTED_ARCHIVE = 4,
    LIB7ZIP_SYSTEM_ERROR = 5 // the system refused what the kit needs (a thread)
};

} // namespace lib7zip

typedef std::vector<std::wstring> WStringArray;

// Input stream the caller implements: the archive file.
// Results: 0 success, 1 failure. Seek origins: 0 start, 1 current, 2 end.
class C7ZipInStream
{
public:
    virtual std::wstring GetExt() const = 0;
    virtual int Read(void *data, unsigned int size, unsigned int *processedSize) = 0;
    virtual int Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition) = 0;
    virtual int GetSize(std::uint64_t *size) = 0;

protected:
    ~C7ZipInStream() = default;
};

// Output stream the caller implements: one extracted item.
class C7ZipOutStream
{
public:
    virtual int Write(const void *data, unsigned int size, unsigned int *processedSize) = 0;
    virtual int Seek(std::int64_t offset, unsigned int seekOrigin, std::uint64_t *newPosition) = 0;
    virtual int SetSize(std::uint64_t size) = 0;

protected:
    ~C7ZipOutStream() = default;
};

// What an archive records of an item besides its name and data.
struct C7ZipItemStat
{
    bool hasMode = false;
    std::uint32_t mode = 0; // Unix st_mode: type and permission bits
    bool hasModified = false;
    std::uint64_t modified = 0; // FILETIME: 100 ns units since 1601-01-01 UTC
};

// One item of an open archive; owned by its archive.
class C7ZipArchiveItem
{
public:
    C7ZipArchiveItem(unsigned int index, std::wstring path, bool isDir, bool encrypted = false,
                     std::uint64_t size = 0, const C7ZipItemStat &stat = C7ZipItemStat(),
                     std::wstring hardLink = std::wstring());

    unsigned int GetArchiveIndex() const { return m_index; }
    std::wstring GetFullPath() const { return m_path; }
    bool IsDir() const { return m_isDir; }
    bool IsEncrypted() const { return m_encrypted; }
    std::uint64_t GetSize() const { return m_size; } // 0 when unknown
    // The mode and modification time, where the archive records them.
    const C7ZipItemStat &GetStat() const { return m_stat; }
    // For a hard link (a tarball's second name of a file, which carries no
    // data of its own): the path in the archive of the item holding the
    // data. Empty for other items.
    std::wstring GetHardLink() const { return m_hardLink; }

private:
    unsigned int m_index;
    std::wstring m_path;
    bool m_isDir;
    bool m_encrypted;
    std::uint64_t m_size;
    C7ZipItemStat m_stat;
    std::wstring m_hardLink;
};

class C7ZipArchivePrivate;
struct C7ZipCodecLibrary;

// An open archive. Items are extracted one by one, in any order; requests in
// ascending order are served by one decoding pass over the archive, so a
// solid block is decoded once, not once per item.
class C7ZipArchive
{
public:
    ~C7ZipArchive();

    void SetArchivePassword(const std::wstring &password);
    bool GetItemCount(unsigned int *numItems) const;
    bool GetItemInfo(unsigned int index, C7ZipArchiveItem **item) const;
    // Writes the item's data into outStream: on the calling thread, or for an
    // item of 1 MB or more on the pass thread while the call waits. False when
    // the data is damaged, could not be decrypted or never came; the cause
    // is then GetExtractError. What was written stays written.
    bool Extract(const C7ZipArchiveItem *item, C7ZipOutStream *outStream);
    // Why the last Extract failed ("CRC error", "Wrong password", "cannot
    // start a thread: Resource temporarily unavailable", ...).
    std::wstring GetExtractError() const;
    // Ends the running decoding pass at once; call it when no further item
    // of the current run will be asked for.
    void FinishExtract();
    // Lets the running pass go on to the archive's end, its data unused, so
    // that the damage it finds there is known too; then ends it.
    void CompleteExtract();
    // Damage the codec library reported for the archive when it was opened
    // and in the last completed pass ("Unexpected end of archive"); empty
    // when there is none. Warnings are oddities that lose no data.
    std::wstring GetArchiveError() const;
    std::wstring GetArchiveWarning() const;
    void Close();

private:
    friend class C7ZipLibrary;
    explicit C7ZipArchive(std::unique_ptr<C7ZipArchivePrivate> d);
    C7ZipArchive(const C7ZipArchive &) = delete;
    C7ZipArchive &operator=(const C7ZipArchive &) = delete;

    std::unique_ptr<C7ZipArchivePrivate> d;
};

struct C7ZipOpenOptions
{
    std::wstring password; // asked for by archives with encrypted headers
    std::wstring archiveName; // file name; names pathless items (a bare .gz)
    bool checkAllFormats = false; // try every format when the extension's fail
};

class C7ZipLibrary
{
public:
    C7ZipLibrary();
    ~C7ZipLibrary();

    // Loads the codec library: the file named by VO7Z_CODEC_LIBRARY when set,
    // otherwise 7z.so beside this library, otherwise the system's.
    bool Initialize();
    bool IsInitialized() const;

    bool GetSupportedExts(WStringArray &exts) const;
    bool OpenArchive(C7ZipInStream *stream, C7ZipArchive **archive, bool checkAllFormats = false) const;
    bool OpenArchive(C7ZipInStream *stream, C7ZipArchive **archive, const C7ZipOpenOptions &options) const;

    lib7zip::ErrorCodeEnum GetLastError() const;
    // The damage that made the last OpenArchive on this thread fail
    // ("Unexpected end of archive"), or what the system refused it
    // (LIB7ZIP_SYSTEM_ERROR: "cannot start a thread: REASON"), or empty
    // text.
    std::wstring GetLastErrorText() const;

private:
    C7ZipLibrary(const C7ZipLibrary &) = delete;
    C7ZipLibrary &operator=(const C7ZipLibrary &) = delete;

    std::unique_ptr<C7ZipCodecLibrary> m_codec;
};

#endif // LIB7ZIP_H
