/*
 * Tests how a user-dirs file is read into a folder and how the downloads folder is chosen from it.
 * userDirFromUserDirs is given text and a fixed home folder directly, so its key matching, home
 * expansion and UTF-8 handling are checked without touching the disk. findDownloadsFolder is
 * checked against a temporary home and config folder, reached through HOME and XDG_CONFIG_HOME,
 * which ScopedEnv sets for one test and puts back when it goes out of scope.
 */
#include <gtest/gtest.h>
#include "editor/DownloadsFolder.h"
#include "editor/UserDirs.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <cstring>

using namespace tg;
using namespace tg::test;

namespace
{
/** Sets an environment variable for one test and puts the old value back. */
struct ScopedEnv
{
    // The old value is kept before overwriting so the destructor can restore it; the 1 passed to
    // setenv replaces an existing value.
    ScopedEnv (const char* n, const juce::String& value) : name (n)
    {
        if (const char* old = std::getenv (n))
            before = juce::String (old);
        ::setenv (n, value.toRawUTF8(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that had no value before the test is removed again, not left set to an empty
        // string.
        if (before.has_value())
            ::setenv (name, before->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
    const char* name;
    std::optional<juce::String> before;
};
} // namespace

TEST (UserDirs, EachKeyNamesItsOwnFolder)
{
    const juce::File home ("/home/ann");
    // The third key begins with the first, so only a match on the whole key may give a folder. The
    // literal is split so the hex escape ends before the letter c, which would otherwise be read
    // as one more hex digit.
    const auto text = "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9" "chargements\"\nXDG_MUSIC_DIR=\"/srv/music\"\nXDG_DOWNLOAD_DIR_OLD=\"$HOME/old\"\n";
    EXPECT_EQ (userDirFromUserDirs (juce::String::fromUTF8 (text), "XDG_DOWNLOAD_DIR", home)->getFullPathName(),
               juce::String::fromUTF8 ("/home/ann/T\xc3\xa9l\xc3\xa9" "chargements"));
    EXPECT_EQ (userDirFromUserDirs (text, "XDG_MUSIC_DIR", home)->getFullPathName(), "/srv/music");
    EXPECT_FALSE (userDirFromUserDirs (text, "XDG_VIDEOS_DIR", home).has_value());
    // A value must start from $HOME or the root; a tilde followed by another name is refused.
    EXPECT_FALSE (userDirFromUserDirs ("XDG_MUSIC_DIR=\"~bob/Music\"\n", "XDG_MUSIC_DIR", home).has_value())
        << "a folder is named from the home folder or the root, never from another user's home";
    // A value with neither $HOME nor a leading slash is relative and names no folder.
    EXPECT_FALSE (userDirFromUserDirs ("XDG_MUSIC_DIR=\"Music\"\n", "XDG_MUSIC_DIR", home).has_value());
}

TEST (UserDirs, TextThatIsNoUtf8NamesNoFolder)
{
    const juce::File home ("/home/ann");
    // A folder name saved in Latin-1, and a line of stray bytes that ends the file.
    const char latin1[] = "XDG_DOWNLOAD_DIR=\"$HOME/T\xe9l\xe9" "chargements\"\n";
    // The repeated 0xff bytes cannot occur anywhere in valid UTF-8.
    const char stray[] = "XDG_MUSIC_DIR=\"/srv/music\xff\xff\xff\xff\xff\xff\"\n";
    for (const auto* text : { latin1, stray })
    {
        // The length is passed so every byte up to the terminator is handed to the conversion, as
        // a file read from disk would be.
        const auto asRead = juce::String::fromUTF8 (text, (int) std::strlen (text));
        // Each text is asked for both keys: the key it lacks gives nothing anyway, and the key it
        // has must give nothing because its value is not valid UTF-8.
        EXPECT_FALSE (userDirFromUserDirs (asRead, "XDG_DOWNLOAD_DIR", home).has_value()) << text;
        EXPECT_FALSE (userDirFromUserDirs (asRead, "XDG_MUSIC_DIR", home).has_value()) << text;
    }
}

TEST (DownloadsFolder, IsTheUserDirsFolderWhenItExistsElseDownloadsInTheHomeFolder)
{
    TempFolder t;
    const auto home = t.folder ("home");
    const auto config = t.folder ("config");
    // Both variables point into the temporary folder, so findDownloadsFolder sees only what this
    // test writes there.
    const ScopedEnv homeEnv ("HOME", home.getFullPathName());
    const ScopedEnv configEnv ("XDG_CONFIG_HOME", config.getFullPathName());
    const auto dirs = config.getChildFile ("user-dirs.dirs");

    const struct { const char* what; const char* userDirs; const char* makeFolder; const char* expected; } cases[] = {
        { "no user-dirs file", nullptr, nullptr, "home/Downloads" },
        { "a named folder that exists", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", "home/Fetched", "home/Fetched" },
        { "a named folder that is missing", "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n", nullptr, "home/Downloads" },
        { "only other folders named", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "home/Music", "home/Downloads" },
    };
    for (const auto& c : cases)
    {
        // The file is deleted first so the first case really has none and each later case starts
        // from its own text.
        dirs.deleteFile();
        if (c.userDirs != nullptr)
            dirs.replaceWithText (c.userDirs);
        // Folders made by earlier cases stay on disk, so home/Fetched still exists in the last two
        // cases; they must still fall back because their text names another folder.
        if (c.makeFolder != nullptr)
            t.folder (c.makeFolder);
        // The fallback is expected to be Downloads under the home folder even though no case
        // creates that folder.
        EXPECT_EQ (findDownloadsFolder(), t[c.expected]) << c.what;
    }

    // An absolute value outside the home folder is taken as it is, once the folder exists.
    t.folder ("elsewhere/dl"); // an absolute path outside the home folder
    dirs.replaceWithText ("XDG_DOWNLOAD_DIR=\"" + t["elsewhere/dl"].getFullPathName() + "\"\n");
    EXPECT_EQ (findDownloadsFolder(), t["elsewhere/dl"]);
}
