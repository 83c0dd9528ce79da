#include "voload.h"

#include <QtCore/QByteArrayList>

#include <cstdio>
#include <cstring>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class FileKind {
    Loadable, // whole, or nothing the linker would map (it refuses that itself)
    Foreign,  // an ELF object of another machine: the linker passes over it in a search
    Damaged,  // shorter than its headers say
};

// Closes the descriptor when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    Q_DISABLE_COPY(FileDescriptor)
    int m_fd;
};

bool readAt(int fd, void *buffer, size_t size, quint64 offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char *>(buffer) + done, size - done, off_t(offset + done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The end of a part of the file that starts at offset and holds count
// entries of size bytes; saturates instead of wrapping.
quint64 partEnd(quint64 offset, quint64 count, quint64 size)
{
    const quint64 most = ~quint64(0);
    if (size && count > most / size)
        return most;
    const quint64 bytes = count * size;
    return offset > most - bytes ? most : offset + bytes;
}

// Reads the ELF header, the program headers and the file's size; every
// segment the linker maps and the section header table must lie inside the
// file. Only headers are read: a few hundred bytes whatever the library.
FileKind inspect(const char *path, QByteArray *reason)
{
    const FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileKind::Loadable; // dlopen reports a file it cannot open
    const quint64 size = quint64(info.st_size);
    ElfW(Ehdr) header;
    if (size < sizeof header || !readAt(fd.get(), &header, sizeof header, 0)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return FileKind::Loadable; // "file too short", "invalid ELF header"
    // The header of the object this code is in (its first mapped page)
    // tells the class, byte order and machine the linker accepts.
    static const ElfW(Ehdr) *const own = [] {
        Dl_info self;
        return dladdr(reinterpret_cast<const void *>(&readAt), &self) && self.dli_fbase
            ? static_cast<const ElfW(Ehdr) *>(self.dli_fbase)
            : nullptr;
    }();
    if (own
        && (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] || header.e_ident[EI_DATA] != own->e_ident[EI_DATA]
            || header.e_machine != own->e_machine))
        return FileKind::Foreign;
    quint64 needed = partEnd(header.e_phoff, header.e_phnum, header.e_phentsize);
    if (header.e_shoff && header.e_shnum)
        needed = qMax(needed, partEnd(header.e_shoff, header.e_shnum, header.e_shentsize));
    if (needed <= size && header.e_phentsize == sizeof(ElfW(Phdr))) {
        std::unique_ptr<ElfW(Phdr)[]> segments(new ElfW(Phdr)[header.e_phnum]);
        if (!readAt(fd.get(), segments.get(), sizeof(ElfW(Phdr)) * header.e_phnum, header.e_phoff))
            return FileKind::Loadable;
        for (int i = 0; i < header.e_phnum; ++i) {
            if (segments[i].p_type == PT_LOAD || segments[i].p_type == PT_DYNAMIC)
                needed = qMax(needed, partEnd(segments[i].p_offset, 1, segments[i].p_filesz));
        }
    }
    if (needed <= size)
        return FileKind::Loadable;
    if (reason) {
        *reason = QByteArray(path) + ": file cut short (" + QByteArray::number(size) + " of "
            + QByteArray::number(needed) + " bytes)";
    }
    return FileKind::Damaged;
}

QByteArray linkerError()
{
    const char *text = dlerror();
    return text ? QByteArray(text) : QByteArray("unknown error");
}

// dlopen, with the linker's reason in *error when it fails.
void *openFile(const char *path, int flags, QByteArray *error)
{
    void *handle = dlopen(path, flags);
    if (!handle && error)
        *error = linkerError();
    return handle;
}

void *openChecked(const char *path, int flags, QByteArray *error)
{
    QByteArray reason;
    if (inspect(path, &reason) == FileKind::Damaged) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return openFile(path, flags, error);
}

bool isFile(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folders the dynamic linker searches, in its order, for a name that the
// object holding this code opens: LD_LIBRARY_PATH, the object's run path,
// the system folders (its cache aside).
QByteArrayList searchFolders()
{
    QByteArrayList folders;
    Dl_info self;
    void *handle = nullptr;
    if (dladdr(reinterpret_cast<const void *>(&readAt), &self) && self.dli_fname)
        handle = dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(nullptr, RTLD_LAZY); // linked into the program itself
    Dl_serinfo size;
    if (handle && dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) == 0) {
        std::unique_ptr<char[]> buffer(new char[size.dls_size]);
        auto *info = reinterpret_cast<Dl_serinfo *>(buffer.get());
        if (dlinfo(handle, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(handle, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                folders.append(QByteArray(info->dls_serpath[i].dls_name));
        }
    }
    if (handle)
        dlclose(handle);
    return folders;
}

} // namespace

QByteArray voLibraryFileDamage(const char *path)
{
    QByteArray reason;
    inspect(path, &reason);
    return reason;
}

void *voOpenLibrary(const char *name, int flags, QByteArray *error)
{
    if (std::strchr(name, '/'))
        return openChecked(name, flags, error);
    if (void *loaded = dlopen(name, flags | RTLD_NOLOAD))
        return loaded;
    // Found as the linker would find it, checked, and loaded from there, so
    // that the file checked is the file loaded.
    const QByteArrayList folders = searchFolders();
    for (QByteArray folder : folders) {
        if (!folder.endsWith('/'))
            folder += '/';
        const QByteArray path = folder + name;
        if (!isFile(path))
            continue;
        QByteArray reason;
        switch (inspect(path.constData(), &reason)) {
        case FileKind::Foreign:
            continue;
        case FileKind::Damaged:
            if (error)
                *error = reason;
            return nullptr;
        case FileKind::Loadable:
            return openFile(path.constData(), flags, error);
        }
    }
    return openFile(name, flags, error);
}

void *voOpenLibraryBeside(const void *anchor, const char *name, int flags, QByteArray *error)
{
    Dl_info info;
    if (!std::strchr(name, '/') && dladdr(anchor, &info) && info.dli_fname && std::strchr(info.dli_fname, '/')) {
        QByteArray path(info.dli_fname);
        path.truncate(path.lastIndexOf('/') + 1);
        path += name;
        if (isFile(path)) {
            QByteArray besideError;
            if (void *handle = openChecked(path.constData(), flags, &besideError))
                return handle;
            // The copy beside is damaged: one elsewhere may do; if none does,
            // the copy beside is the one to report.
            if (void *handle = voOpenLibrary(name, flags, nullptr))
                return handle;
            if (error)
                *error = besideError;
            return nullptr;
        }
    }
    return voOpenLibrary(name, flags, error);
}

int voOpenRegular(const char *path, int flags, struct stat *info)
{
    // O_NOCTTY: a terminal opened here never becomes the process's own.
    int fd;
    do {
        fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat own;
    struct stat *status = info ? info : &own;
    int error = 0;
    if (::fstat(fd, status) != 0)
        error = errno;
    else if (!S_ISREG(status->st_mode))
        error = S_ISDIR(status->st_mode) ? EISDIR : VoNotRegularFile;
    // Reads of a regular file never wait anyway; cleared so that the
    // descriptor behaves as any other for whoever takes it.
    else if (const int mode = ::fcntl(fd, F_GETFL); mode == -1 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0)
        error = errno;
    if (error) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

mode_t voUmask()
{
    mode_t mask = 022;
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int value = 0;
        while (std::fgets(line, sizeof(line), status)) {
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value) & 0777;
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}
