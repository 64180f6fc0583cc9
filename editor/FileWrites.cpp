#include "editor/FileWrites.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tg
{
namespace
{
using Path = std::string;

constexpr std::size_t nameMaxBytes = 255;

bool writeAll (int fd, const char* data, std::size_t size, off_t at)
{
    std::size_t written = 0;
    while (written < size)
    {
        const auto n = ::pwrite (fd, data + written, size - written, at + (off_t) written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += (std::size_t) n;
    }
    return true;
}

/** How much of a file's old contents is held in memory at once while it is copied. */
constexpr std::size_t copyPieceBytes = 1 << 20;

/** Copies the first `size` bytes of `from` to the start of `to`, one piece at a time. False
    when `from` ends sooner (it changed meanwhile) or a write fails. */
bool copyContents (int from, int to, off_t size)
{
    std::vector<char> piece ((std::size_t) std::min<off_t> (size, (off_t) copyPieceBytes));
    off_t done = 0;
    while (done < size)
    {
        const auto want = (std::size_t) std::min<off_t> ((off_t) piece.size(), size - done);
        const auto n = ::pread (from, piece.data(), want, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || ! writeAll (to, piece.data(), (std::size_t) n, done))
            return false;
        done += (off_t) n;
    }
    return true;
}

Path folderOf (const Path& path)
{
    const auto slash = path.rfind ('/');
    return slash == 0 ? Path ("/") : path.substr (0, slash);
}

/** A hidden name beside `path` that no file has yet: the file's name cut short where a
    character ends, so that it fits the 255 bytes a name may hold with the marks around it. */
Path temporarySibling (const Path& path, const char* purpose)
{
    const auto slash = path.rfind ('/');
    auto name = path.substr (slash + 1);
    const auto suffix = std::string (".") + purpose + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8).toStdString();
    const auto room = nameMaxBytes - 1 - suffix.size();
    if (name.size() > room)
    {
        auto cut = room;
        while (cut > 0 && ((unsigned char) name[cut] & 0xc0) == 0x80)
            --cut;
        name.resize (cut);
    }
    return path.substr (0, slash + 1) + "." + name + suffix;
}

/** Creates a new hidden file beside `path` (the process's mask applies to `mode`). */
std::optional<std::pair<int, Path>> createSibling (const Path& path, const char* purpose, mode_t mode)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        auto name = temporarySibling (path, purpose);
        const int fd = ::open (name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return std::make_pair (fd, std::move (name));
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

/** The regular file a save over `path` writes: `path` itself, or where its links lead.
    An empty path for a file that is not there yet; nothing when it cannot be written. */
std::optional<Path> fileToWrite (const Path& path)
{
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
    {
        struct stat folder {};
        if (errno == ENOENT && ::stat (folderOf (path).c_str(), &folder) == 0 && S_ISDIR (folder.st_mode))
            return Path();
        return std::nullopt;
    }
    if (S_ISREG (st.st_mode))
        return path;
    if (! S_ISLNK (st.st_mode))
        return std::nullopt; // a folder, a pipe, a device
    char* real = ::realpath (path.c_str(), nullptr);
    if (real == nullptr)
        return std::nullopt; // leads nowhere, or round in a circle
    Path target (real);
    std::free (real);
    if (::stat (target.c_str(), &st) != 0 || ! S_ISREG (st.st_mode))
        return std::nullopt;
    return target;
}

enum class CopyOutcome
{
    replaced,
    noCopyBeside, // the folder takes no new file
    failed
};

/** A new file's contents through a temporary copy that is moved over `target` once it is on
    the disk whole, with `like`'s mode, owner and group when there was a file before. */
CopyOutcome replaceThroughCopy (const Path& target, const juce::MemoryBlock& bytes, const struct stat* like)
{
    // Private until it has the old file's mode; a new file gets what any new file gets.
    const auto created = createSibling (target, "saving", like != nullptr ? 0600 : 0666);
    if (! created.has_value())
        return CopyOutcome::noCopyBeside;
    const auto [fd, temp] = *created;
    bool ok = writeAll (fd, static_cast<const char*> (bytes.getData()), bytes.getSize(), 0);
    if (like != nullptr)
    {
        // Owner first: changing it clears the set-id bits that the mode then puts back.
        if (like->st_uid != ::geteuid() || like->st_gid != ::getegid())
            ok = ok && ::fchown (fd, like->st_uid, like->st_gid) == 0;
        ok = ok && ::fchmod (fd, like->st_mode & 07777) == 0;
    }
    ok = ok && ::fsync (fd) == 0;
    ok = ::close (fd) == 0 && ok;
    if (ok && ::rename (temp.c_str(), target.c_str()) == 0)
        return CopyOutcome::replaced;
    ::unlink (temp.c_str());
    return CopyOutcome::failed;
}

/** A new hidden file for the old contents of `target`: beside it, or in `spareFolder` when
    its own folder takes no new file (read-only, or full) or would keep it for good. */
std::optional<std::pair<int, Path>> createBackup (const Path& target, const juce::File& spareFolder, bool beside)
{
    if (beside)
        if (auto copy = createSibling (target, "before-save", 0600))
            return copy;
    const auto spare = spareFolder != juce::File() ? spareFolder : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const Path spareText (spare.getFullPathName().toRawUTF8());
    if (spareText.empty() || spareText[0] != '/')
        return std::nullopt;
    return createSibling ((spareText == "/" ? Path() : spareText) + target.substr (target.rfind ('/')), "before-save", 0600);
}

/** Writes `bytes` over the file itself, so that every name it has shows them. Its old
    contents wait in a copy until the new ones are whole, and go back on failure. */
bool rewriteInPlace (const Path& target, const juce::MemoryBlock& bytes, const struct stat& before, const juce::File& spareFolder,
                     bool copyBeside = true)
{
    const int fd = ::open (target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    if (::fstat (fd, &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
    {
        ::close (fd);
        return false;
    }

    const auto backup = createBackup (target, spareFolder, copyBeside);
    if (! backup.has_value())
    {
        ::close (fd);
        return false;
    }
    const auto [backupFd, backupPath] = *backup;
    const auto oldSize = opened.st_size;
    if (! copyContents (fd, backupFd, oldSize) || ::fsync (backupFd) != 0)
    {
        ::close (backupFd);
        ::unlink (backupPath.c_str());
        ::close (fd);
        return false;
    }

    const bool ok = writeAll (fd, static_cast<const char*> (bytes.getData()), bytes.getSize(), 0)
                    && ::ftruncate (fd, (off_t) bytes.getSize()) == 0 && ::fsync (fd) == 0;
    bool whole = ok;
    if (! ok)
        whole = copyContents (backupFd, fd, oldSize) && ::ftruncate (fd, oldSize) == 0 && ::fsync (fd) == 0;
    ::close (backupFd);
    ::close (fd);
    // A file that could not be put back keeps its old contents in the copy.
    if (whole)
        ::unlink (backupPath.c_str());
    return ok;
}

/** Marked to be only ever added to (chattr +a). The file's attributes say so where the file
    system keeps them; a file system that keeps none has no such file. */
bool isAppendOnly (const Path& path)
{
    struct statx sx {};
    if (::statx (AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &sx) == 0
        && (sx.stx_attributes_mask & STATX_ATTR_APPEND) != 0)
        return (sx.stx_attributes & STATX_ATTR_APPEND) != 0;
    // Older file systems tell it only through the flags that chattr itself reads.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool appendOnly = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close (fd);
    return appendOnly;
}

/** No write bit for anyone (the user marked it so), or none that lets this user write it. */
bool isReadOnly (const Path& path, const struct stat& st)
{
    if ((st.st_mode & 0222) == 0)
        return true;
    if (::faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}
} // namespace

bool writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes, int permissions)
{
    if (bytes.isEmpty())
        return false;
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t) permissions);
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, static_cast<const char*> (bytes.getData()), bytes.getSize(), 0);
    // A full disk may only show when the file is closed.
    if (::close (fd) != 0)
        ok = false;
    if (! ok)
        ::unlink (path.toRawUTF8());
    return ok;
}

WriteOutcome replaceFileWith (const juce::File& file, const juce::MemoryBlock& bytes, const juce::File& spareFolder)
{
    const Path path (file.getFullPathName().toRawUTF8());
    if (bytes.isEmpty() || path.empty() || path[0] != '/')
        return WriteOutcome::failed;
    const auto outcome = [] (bool written) { return written ? WriteOutcome::written : WriteOutcome::failed; };
    try
    {
        const auto target = fileToWrite (path);
        if (! target.has_value())
            return WriteOutcome::failed;
        // A folder that may only gain names (its append-only attribute) keeps every name made
        // in it, a temporary one too: a file goes there only under its own name.
        const bool folderKeepsNames = isAppendOnly (folderOf (target->empty() ? path : *target));
        if (target->empty())
            return outcome (folderKeepsNames ? writeNewFile (file, bytes) : replaceThroughCopy (path, bytes, nullptr) == CopyOutcome::replaced);

        struct stat st {};
        if (::stat (target->c_str(), &st) != 0)
            return WriteOutcome::failed;
        if (isReadOnly (*target, st))
            return WriteOutcome::readOnly;
        if (isAppendOnly (*target))
            return WriteOutcome::appendOnly;
        // A copy moved over a file with other names would leave them with the old contents, and
        // one that cannot be given the file's owner would take the file from its owner.
        if (st.st_nlink > 1 || folderKeepsNames)
            return outcome (rewriteInPlace (*target, bytes, st, spareFolder, ! folderKeepsNames));
        switch (replaceThroughCopy (*target, bytes, &st))
        {
            case CopyOutcome::replaced:     return WriteOutcome::written;
            case CopyOutcome::noCopyBeside: return outcome (rewriteInPlace (*target, bytes, st, spareFolder));
            case CopyOutcome::failed:       break;
        }
        return outcome ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && rewriteInPlace (*target, bytes, st, spareFolder));
    }
    catch (...)
    {
        return WriteOutcome::failed; // no memory for a piece of the old contents: nothing was changed
    }
}
} // namespace tg
