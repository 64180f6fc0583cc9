/*
 * Checks the helpers that turn a page's file-input request into a platform dialog and carry the
 * outcome back. An accept text becomes semicolon-joined wildcards, a request becomes a title,
 * patterns and flags, and the closed dialog's results are filtered to the paths the page receives.
 * `FileChooserSlot` holds one dialog at a time. The tests show that a new choice or a save answers
 * any pending choice with an empty list. `dialogs` records each launch and lets the test decide
 * when the dialog closes and with what.
 */
#include <gtest/gtest.h>
#include "editor/FileInputChooser.h"
#include "support/FakeDialogs.h"
#include "support/TempFolder.h"

using namespace tg;
using namespace tg::test;
using Flags = juce::FileBrowserComponent::FileChooserFlags;

// The cases show that each extension and each known MIME type expands to a lower-case and an
// upper-case wildcard. Spaces around entries are dropped and empty entries are ignored. One entry
// that cannot be turned into an exact wildcard empties the whole result.
TEST (FileInputChooser, AnAcceptTextBecomesWildcardsInBothLetterCases)
{
    const struct
    {
        const char* accept;
        // The expected wildcards, or empty when the dialog is to list every file.
        const char* patterns;
    } cases[] = {
        { ".mid,.midi,audio/midi", "*.mid;*.MID;*.midi;*.MIDI" },
        { " .WAV , audio/x-wav ", "*.wav;*.WAV" },
        { "audio/*", "*.wav;*.WAV;*.aif;*.AIF;*.aiff;*.AIFF;*.flac;*.FLAC;*.mp3;*.MP3;*.ogg;*.OGG;*.m4a;*.M4A" },
        { "", "" },
        { ",,", "" },
        // Anything the dialog cannot show exactly shows every file rather than hide one.
        { ".mid,image/png", "" },
        { "audio/midi,video/*", "" },
        { ".*", "" },
        { ".mid;*", "" },
        { "../x", "" },
        { ".", "" },
    };
    // The accept text is streamed after any failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ (chooserPatternsForAccept (c.accept), c.patterns) << "'" << c.accept << "'";
}

// As the cases read them, the request's three values are folder, multiple and accept. A folder
// request drops both the patterns and the multiple flag: `{ true, true, ".mid" }` still gives only
// `openMode | canSelectDirectories` and no wildcards.
TEST (FileInputChooser, EachKindOfInputGetsItsOwnDialog)
{
    const juce::File start ("/home/someone/Music");
    const struct
    {
        const char* name;
        WebView::FileInputRequest request;
        juce::String title, patterns;
        int flags;
    } cases[] = {
        { "several files", { false, true, ".mid" }, "Choose files", "*.mid;*.MID", Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems },
        { "one file", { false, false, "" }, "Choose a file", "", Flags::openMode | Flags::canSelectFiles },
        { "a folder", { true, true, ".mid" }, "Choose a folder", "", Flags::openMode | Flags::canSelectDirectories },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = chooserRequestForFileInput (c.request, start);
        EXPECT_EQ (r.title, c.title);
        EXPECT_EQ (r.patterns, c.patterns);
        EXPECT_EQ (r.flags, c.flags);
        // The start folder passes through unchanged in every kind of request.
        EXPECT_EQ (r.start, start);
    }
}

// For a file request the page gets only results that exist as files, in the order chosen. For a
// folder request it gets just the first folder among the results. An empty result, as on cancel,
// gives an empty list, yet the callback still runs once.
TEST (FileInputChooser, ThePageGetsWhatWasChosenOrNothing)
{
    TempFolder t;
    const auto a = t.file ("a.mid"), b = t.file ("b.mid");
    const auto pack = t.folder ("Pack"), other = t.folder ("Other");

    const struct
    {
        const char* name;
        bool folder;
        DialogLauncher::Results chosen;
        juce::StringArray answer;
    } cases[] = {
        { "files", false, { a, b }, { a.getFullPathName(), b.getFullPathName() } },
        { "files that are gone or folders", false, { a, t["gone.mid"], pack }, { a.getFullPathName() } },
        { "a folder", true, { pack }, { pack.getFullPathName() } },
        { "one folder of several", true, { a, pack, other }, { pack.getFullPathName() } },
        { "cancelled", false, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDialogs dialogs;
        FileChooserSlot slot (dialogs.launcher());
        std::vector<juce::StringArray> answers;
        // Every case asks for several items, so the cases test how the results are filtered, not
        // how the dialog is set up.
        chooseForFileInput (slot, { c.folder, true, "" }, t.root, [&] (const juce::StringArray& paths) { answers.push_back (paths); });
        ASSERT_EQ (dialogs.launched.size(), 1u);
        // The callback is not called while the dialog is being launched, only from its close.
        EXPECT_TRUE (answers.empty()) << "nothing until the dialog closes";
        dialogs.close (0, c.chosen);
        // Exactly one answer per choice: closing never calls back twice.
        ASSERT_EQ (answers.size(), 1u);
        EXPECT_EQ (answers[0], c.answer);
    }
}

// Shows the slot's precedence: a newer file choice replaces an older one, a save replaces a
// pending choice, and an open save outranks any later choice. Whichever choice gives way hears an
// empty list at once.
TEST (FileInputChooser, AnotherDialogOrAnOpenSaveCancelsTheChoice)
{
    FakeDialogs dialogs;
    FileChooserSlot slot (dialogs.launcher());
    std::vector<juce::StringArray> first, second;
    chooseForFileInput (slot, {}, {}, [&] (const juce::StringArray& p) { first.push_back (p); });
    chooseForFileInput (slot, {}, {}, [&] (const juce::StringArray& p) { second.push_back (p); });
    // Starting the second choice answered the first immediately with nothing, while the second is
    // still waiting on its dialog.
    ASSERT_EQ (first.size(), 1u) << "replaced by the second choice";
    EXPECT_TRUE (first[0].isEmpty());
    EXPECT_TRUE (second.empty());

    // `open` succeeds for a save even with a choice pending, and the pending choice's callback
    // fires with an empty list.
    ASSERT_TRUE (slot.open (FileChooserSlot::Purpose::save, {}, {}));
    ASSERT_EQ (second.size(), 1u) << "replaced by a save";
    EXPECT_TRUE (second[0].isEmpty());

    std::vector<juce::StringArray> third;
    // With a save open the new choice does not take the slot: its callback runs at once with an
    // empty list and the slot's purpose stays save.
    chooseForFileInput (slot, {}, {}, [&] (const juce::StringArray& p) { third.push_back (p); });
    ASSERT_EQ (third.size(), 1u) << "a save stays open; the choice gives way at once";
    EXPECT_TRUE (third[0].isEmpty());
    EXPECT_EQ (slot.openPurpose(), FileChooserSlot::Purpose::save);
}
