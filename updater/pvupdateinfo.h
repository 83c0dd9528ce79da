#ifndef PVUPDATEINFO_H
#define PVUPDATEINFO_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The update-info document as the dialog holds it. A text whose key is
// missing stays null; a value of another JSON type reads as a null text.
// The four digest and signature texts are non-null whenever their key is
// present, so that a present but unusable value fails the check.
struct UpdateInfo
{
    int ratio = 0;
    QString ver;
    QString date;
    QString url;
    QString desc;
    QString force_ver;
    QString install_url;
    QString install_md5;
    QString update_ver;
    QString update_url;
    QString update_md5;
    QString install_sha256;
    QString update_sha256;
    QString install_sig;
    QString update_sig;
};

// The largest update-info document taken in, fetched or stored. Its fields
// are a version, a few addresses, digests and signatures, and the
// description, which the dialog shows as rich text up to
// PvDescriptionDocument::MaxRichLength (64 Ki) characters: even with every
// character written as a \uXXXX escape that is 384 KiB. A real document
// is a few KiB.
constexpr qint64 MaxUpdateInfoBytes = 1024 * 1024;

// Reads the stored document at path into info; false after logging the
// reason as a warning (also for a file larger than MaxUpdateInfoBytes, which
// is not read). Keys that are missing leave their texts as they were.
bool readUpdateInfo(const QString &path, UpdateInfo *info);

enum class UpdateDecision {
    NoUpdate,
    Ask,        // show the offer and wait for the user
    Download    // forced or autorun: download at once
};

// The decision on a loaded document for a running version appVer.
UpdateDecision decideUpdate(const UpdateInfo &info, const QString &appVer, bool silent,
                            bool autoRun, int installCode);

// The package to fetch: the incremental one when offered and the running
// version is new enough for it, else the full one.
struct PackageChoice
{
    bool incremental = false;
    QString url;
    QString md5;
    QString sha256;      // null: the document gives none
    QString signature;   // Base64 Ed25519 signature, null when not given
    QString fileName;    // local name inside the download folder
};

// False when the document names no usable package, or when the package's
// local name would not be a plain file of its own in the download folder.
bool choosePackage(const UpdateInfo &info, const QString &appVer, PackageChoice *choice);

// The local name of a package address: the text after its last "/"; empty
// when that text is "", ".", "..", "profile" or holds a path separator.
QString packageFileName(const QString &url);

// Checks a package file beyond its MD5 digest: the SHA-256 digest when the
// document gives one, and, when publicKey (Base64 Ed25519) is set, the
// signature of the file's bytes. False with a logged reason on any mismatch.
bool verifyPackageExtras(const QString &path, const PackageChoice &choice,
                         const QString &publicKey);

#endif // PVUPDATEINFO_H
