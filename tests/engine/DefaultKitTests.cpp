#include <gtest/gtest.h>
#include "support/KitFixtures.h"
#include "engine/DefaultKit.h"

#include <algorithm>
#include <functional>

using namespace tg;
using namespace tg::test;

namespace
{
/** The page's first upload when nothing is chosen yet: the Session Kit on its General MIDI notes,
    each voice without a sample of its own on its fallback voice's, every pad at 0 dB. Worked out
    by hand from the page's kit and its note map. */
const std::vector<Pad> pageDefaultUpload = [] {
    const auto kick = builtInPad ("kick-7QJLqPNU.wav", 1.0), snare = builtInPad ("snare-XLNZRdyd.wav", 1.0),
               hat = builtInPad ("hat-zrbPMS1Y.wav", 1.0), ride = builtInPad ("ride-DAGzUVCY.wav", 1.0),
               crash = builtInPad ("crash-kFKdaQpN.wav", 1.0);
    return std::vector<Pad> {
        { 36, kick },  { 38, snare }, { 37, snare }, { 39, snare }, { 42, hat, 1 }, { 46, builtInPad ("openhat-BEeYQJmP.wav", 1.0), 1 },
        { 44, hat, 1 }, { 54, hat },  { 50, builtInPad ("htom-DKcSYbeQ.wav", 1.0) }, { 47, builtInPad ("mtom-CEC6uBLL.wav", 1.0) },
        { 43, builtInPad ("ftom-CssopAw0.wav", 1.0) }, { 56, ride }, { 49, crash }, { 52, crash }, { 51, ride }, { 53, ride },
    };
}();

std::vector<int> notesOf (const std::vector<Pad>& pads)
{
    std::vector<int> notes;
    for (const auto& pad : pads)
        notes.push_back (pad.note);
    std::sort (notes.begin(), notes.end());
    return notes;
}

std::unique_ptr<ThimbleGrooveProcessor> prepared (Wrapper wrapper = juce::AudioProcessor::wrapperType_VST3)
{
    auto p = makeProcessor (wrapper);
    p->prepareToPlay (kitHostRate, kitBlock);
    return p;
}
} // namespace

TEST (DefaultKit, ANewInstanceSoundsMidiNotesAsThePagesFirstUploadWould)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        auto fresh = prepared (wrapper);
        auto uploaded = prepared (wrapper);
        upload (*uploaded, pageDefaultUpload);

        EXPECT_EQ (loadedNotes (*fresh), notesOf (pageDefaultUpload));
        for (const auto& pad : pageDefaultUpload)
        {
            const auto heard = play (*fresh, pad.note), expected = play (*uploaded, pad.note);
            EXPECT_GT (heard.getMagnitude (0, heard.getNumSamples()), 0.2f) << "note " << pad.note;
            // The same sound, to within the page's rounding to 16 bits.
            EXPECT_LT (largestDifference (heard, expected), 1.0e-3f) << "note " << pad.note;
        }

        // The hi-hats choke one another, as the page's do.
        juce::MidiBuffer hats;
        hats.addEvent (juce::MidiMessage::noteOn (10, 46, (juce::uint8) 100), 0);
        hats.addEvent (juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100), 200);
        juce::AudioBuffer<float> buffer (2, kitBlock);
        buffer.clear();
        fresh->processBlock (buffer, hats);
        int releasing = 0;
        for (const auto& v : fresh->getKitVoices())
            releasing += v.note == 46 && v.releasing ? 1 : 0;
        EXPECT_EQ (releasing, 1);
    }

    // The page hears that the plug-in sounded the note itself.
    auto p = prepared();
    play (*p, 38, 1);
    KitVoices::Hits hits;
    ASSERT_EQ (p->popHits (hits), 1);
    EXPECT_EQ (hits[0].note, 38);
    EXPECT_TRUE (hits[0].played);
}

TEST (DefaultKit, ThePagesUploadOrARestoredKitTakesItsPlaceAndAProjectKeepsNoneOfIt)
{
    const auto users = userPad (1, 6000, 3);
    juce::MemoryBlock withKit;
    {
        auto saved = prepared();
        upload (*saved, { { 40, users } });
        withKit = saveOf (*saved);
    }
    // A project saved by a new instance whose window never opened: a loop, and no kit.
    juce::MemoryBlock withoutKit;
    {
        auto saved = prepared();
        saved->setSource ("loop.wav", 92.0, false, juce::MemoryBlock ("RIFF", 4));
        withoutKit = saveOf (*saved);
        // The default kit is no one's choice: nothing of it goes into the project.
        const auto tree = juce::ValueTree::readFromData (withoutKit.getData(), withoutKit.getSize());
        EXPECT_EQ (tree.getNumChildren(), 0);
    }

    struct Case { const char* name; std::function<void (ThimbleGrooveProcessor&)> change; std::vector<int> voiced; };
    const Case cases[] = {
        { "the page's upload", [&] (ThimbleGrooveProcessor& p) { upload (p, { { 40, users } }); }, { 40 } },
        { "a project's kit", [&] (ThimbleGrooveProcessor& p) { p.setStateInformation (withKit.getData(), (int) withKit.getSize()); },
          { 40 } },
        { "a project without a kit", [&] (ThimbleGrooveProcessor& p) {
              p.setStateInformation (withoutKit.getData(), (int) withoutKit.getSize()); }, notesOf (pageDefaultUpload) },
    };
    for (const auto& c : cases)
    {
        auto p = prepared();
        c.change (*p);
        EXPECT_EQ (loadedNotes (*p), c.voiced) << c.name;
        EXPECT_GT (play (*p, c.voiced.front()).getMagnitude (0, 20 * kitBlock), 0.05f) << c.name;
    }
}
