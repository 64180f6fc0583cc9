#include "editor/DragFiles.h"
#include "editor/LegalFileName.h"
#include "editor/FileWrites.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tg
{
namespace
{
constexpr const char* subfolderPrefix = "drag-";

std::optional<struct stat> linkStatus (const juce::File& f)
{
    struct stat st {};
    // lstat reports on a link itself rather than its target.
    if (::lstat (f.getFullPathName().toRawUTF8(), &st) != 0)
        return std::nullopt;
    return st;
}

bool isPrivateFolderOf (const juce::File& folder, uid_t owner)
{
    const auto st = linkStatus (folder);
    // Mask 077 holds the group and other permission bits; any of them set means not private.
    return st.has_value() && S_ISDIR (st->st_mode) && st->st_uid == owner && (st->st_mode & 077) == 0;
}
} // namespace

DragFolderPlaces currentDragFolderPlaces()
{
    DragFolderPlaces places;
    places.runtimeDir = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto tmp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    // TMPDIR counts only when it is absolute and an existing folder; anything else falls back to
    // /tmp.
    places.tempDir = juce::File::isAbsolutePath (tmp) && juce::File (tmp).isDirectory() ? juce::File (tmp) : juce::File ("/tmp");
    places.owner = ::geteuid();
    return places;
}

std::optional<juce::File> ownPrivateFolder (const juce::File& folder, uid_t owner)
{
    const auto path = folder.getFullPathName();
    // An existing folder (EEXIST) is accepted here and then checked for type and owner below.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    const auto st = linkStatus (folder);
    if (! st.has_value() || ! S_ISDIR (st->st_mode) || st->st_uid != owner)
        return std::nullopt;
    // A folder of ours with loose permissions is tightened to 0700, and refused if that fails.
    if ((st->st_mode & 077) != 0 && ::chmod (path.toRawUTF8(), 0700) != 0)
        return std::nullopt;
    return folder;
}

std::optional<juce::File> findDragFolder (const DragFolderPlaces& places)
{
    if (juce::File::isAbsolutePath (places.runtimeDir) && isPrivateFolderOf (juce::File (places.runtimeDir), places.owner))
        return ownPrivateFolder (juce::File (places.runtimeDir).getChildFile ("ThimbleGroove"), places.owner);
    if (places.tempDir == juce::File())
        return std::nullopt;
    // For owner 1000 this is "ThimbleGroove-1000" under the temp folder.
    return ownPrivateFolder (places.tempDir.getChildFile ("ThimbleGroove-" + juce::String ((juce::int64) places.owner)), places.owner);
}

std::optional<juce::File> writeDragFile (const juce::File& dragFolder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty() || name.isEmpty())
        return std::nullopt;

    const auto pattern = dragFolder.getChildFile (juce::String (subfolderPrefix) + "XXXXXX").getFullPathName();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable copy that includes the
    // terminating zero byte.
    std::vector<char> path (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
    if (::mkdtemp (path.data()) == nullptr)
        return std::nullopt;
    const juce::File subfolder (juce::String::fromUTF8 (path.data()));

    const auto file = fileInFolder (subfolder, name);
    // A name that resolves outside the new subfolder is refused, and the empty subfolder is
    // removed.
    if (file.getParentDirectory() != subfolder || ! writeNewFile (file, bytes))
    {
        subfolder.deleteRecursively (false);
        return std::nullopt;
    }
    return file;
}

void removeOldDragFiles (const juce::File& dragFolder, juce::RelativeTime age)
{
    const auto before = juce::Time::getCurrentTime() - age;
    juce::Array<juce::File> old;
    for (const auto& entry : juce::RangedDirectoryIterator (dragFolder, false, juce::String (subfolderPrefix) + "*",
                                                            juce::File::findDirectories))
        if (entry.getModificationTime() < before)
            old.add (entry.getFile());
    for (const auto& folder : old)
        // The drag folder is the user's own, but a link found in it is still never followed.
        if (! folder.isSymbolicLink())
            folder.deleteRecursively (false);
}

juce::String fileAddress (const juce::File& file)
{
    static const char* const hex = "0123456789ABCDEF";
    const auto path = file.getFullPathName();
    juce::String out ("file://");
    out.preallocateBytes (path.getNumBytesAsUTF8() * 3 + 8);
    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        // Letters, digits, "-._~" and "/" stay as they are; every other byte, including each byte
        // of a multi-byte UTF-8 character, becomes %XX, so a space becomes %20.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain)
            out += juce::String::charToString ((juce::juce_wchar) c);
        else
        {
            const char escaped[] = { '%', hex[c >> 4], hex[c & 15], 0 };
            out += escaped;
        }
    }
    return out;
}
} // namespace tg
