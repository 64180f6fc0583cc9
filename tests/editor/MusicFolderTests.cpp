/*
 * Tests for musicFolderFromUserDirs, which takes the text of a user-dirs file and a home folder
 * and gives the folder that XDG_MUSIC_DIR names, if any. The first test pairs texts with the
 * expected path; the second lists texts that give none.
 */
#include <gtest/gtest.h>
#include "editor/MusicFolder.h"

using namespace tg;

TEST (MusicFolder, TheUserDirsFileNamesTheMusicFolder)
{
    const juce::File home ("/home/ann");
    // Comments, other keys, leading spaces and CRLF endings are passed over, escaped quotes inside
    // the value are unescaped, and "$HOME" is replaced by the home folder. A later line replaces
    // an earlier one only if its value is a path the reader accepts.
    const struct { const char* text; const char* expected; } cases[] = {
        { "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/ann/Music" },
        { "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR=\"$HOME/Musik\"\r\n", "/home/ann/Musik" },
        { "XDG_MUSIC_DIR=\"/srv/audio/my \\\"best\\\" sounds\"", "/srv/audio/my \"best\" sounds" },
        { "XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"", "/home/ann/B" },   // the file is shell: the last one wins
        { "XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"relative/B\"", "/home/ann/A" }, // not a path it may name
        { "XDG_MUSIC_DIR=\"$HOME\"", "/home/ann" },
    };
    for (const auto& c : cases)
    {
        const auto found = musicFolderFromUserDirs (c.text, home);
        ASSERT_TRUE (found.has_value()) << c.text;
        EXPECT_EQ (found->getFullPathName(), c.expected) << c.text;
    }
}

TEST (MusicFolder, TextThatNamesNoMusicFolderGivesNone)
{
    const juce::File home ("/home/ann");
    // None for each of these: an empty text, an unquoted value, a relative path, "$HOME" glued to
    // more letters, another key, a commented-out line and an unterminated quote.
    for (const char* text : { "", "XDG_MUSIC_DIR=$HOME/Music", "XDG_MUSIC_DIR=\"Music\"", "XDG_MUSIC_DIR=\"$HOMEMusic\"",
                              "XDG_VIDEOS_DIR=\"$HOME/Videos\"", "# XDG_MUSIC_DIR=\"$HOME/Music\"", "XDG_MUSIC_DIR=\"" })
        EXPECT_FALSE (musicFolderFromUserDirs (text, home).has_value()) << text;
}
