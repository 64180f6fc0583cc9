#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "editor/web/DroppedFiles.h"

#include <mutex>
#include <unistd.h>

namespace
{
constexpr const char* root = "juce://juce.backend/";

/** What one reply received, and on which thread. */
struct Answer
{
    std::mutex lock;
    bool arrived = false;
    bool onMessageThread = true;
    std::optional<tg::WebResource> resource;

    tg::WebResourceReply reply()
    {
        return [this] (std::optional<tg::WebResource> r)
        {
            std::lock_guard<std::mutex> g (lock);
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            resource = std::move (r);
            arrived = true;
        };
    }

    bool wait()
    {
        return tg::test::pumpUntil ([this] { std::lock_guard<std::mutex> g (lock); return arrived; }, 5000);
    }

    std::string text()
    {
        return resource.has_value() ? std::string (reinterpret_cast<const char*> (resource->data.data()), resource->data.size()) : std::string();
    }
};

juce::String pathOf (const juce::var& entry)
{
    return entry["url"].toString().fromFirstOccurrenceOf ("juce://juce.backend", false, false);
}

class DroppedFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tg::test::becomeMessageThread();
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    const juce::File folder = juce::File::createTempFile ("dropped");
    tg::DroppedFiles dropped;
};
} // namespace

TEST_F (DroppedFilesTest, AFileIsReadOffTheMessageThreadAndCanBeFetchedOnce)
{
    const auto file = write ("my loop #1.wav", "RIFF-bytes");
    const auto entries = dropped.offer ({ file.getFullPathName() }, root);
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0]["name"].toString(), "my loop #1.wav");
    EXPECT_EQ (entries[0]["type"].toString(), "audio/wav");
    EXPECT_EQ ((juce::int64) entries[0]["lastModified"], file.getLastModificationTime().toMilliseconds());
    const auto path = pathOf (entries[0]);
    EXPECT_TRUE (path.startsWith (tg::DroppedFiles::folder)) << path;
    EXPECT_FALSE (path.containsAnyOf (" #")) << "the name is escaped in the address";

    Answer first, second;
    ASSERT_TRUE (dropped.serve (path, first.reply()));
    ASSERT_TRUE (first.wait());
    EXPECT_FALSE (first.onMessageThread);
    EXPECT_EQ (first.text(), "RIFF-bytes");
    EXPECT_EQ (first.resource->mimeType, "audio/wav");

    ASSERT_TRUE (dropped.serve (path, second.reply()));
    ASSERT_TRUE (second.wait());
    EXPECT_FALSE (second.resource.has_value()) << "a dropped file is served once";
}

TEST_F (DroppedFilesTest, OnlyFilesWithinTheLimitsAreOffered)
{
    const auto small = write ("notes.txt", "hi");
    const auto unknownKind = write ("sample.xyz", "?");
    auto huge = folder.getChildFile ("huge.wav");
    ASSERT_TRUE (huge.create());
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), tg::DroppedFiles::largestFileBytes + 1), 0); // sparse: costs no disk

    juce::StringArray paths { folder.getFullPathName(), folder.getChildFile ("missing.wav").getFullPathName(),
                              huge.getFullPathName(), "relative/name.wav", small.getFullPathName(), unknownKind.getFullPathName() };
    const auto entries = dropped.offer (paths, root);
    ASSERT_EQ (entries.size(), 2);
    EXPECT_EQ (entries[0]["name"].toString(), "notes.txt");
    EXPECT_EQ (entries[0]["type"].toString(), "text/plain");
    EXPECT_EQ (entries[1]["type"].toString(), "");

    juce::StringArray many;
    for (int i = 0; i < tg::DroppedFiles::largestCount + 5; ++i)
        many.add (small.getFullPathName());
    EXPECT_EQ (dropped.offer (many, root).size(), tg::DroppedFiles::largestCount);
}

TEST_F (DroppedFilesTest, PathsNotOnOfferAreRefusedAndOthersAreLeftToTheProvider)
{
    const auto file = write ("a.wav", "x");
    const auto earlier = pathOf (dropped.offer ({ file.getFullPathName() }, root)[0]);
    const auto later = pathOf (dropped.offer ({ file.getFullPathName() }, root)[0]);

    struct Case
    {
        juce::String path;
        bool inDropFolder;
    };
    const Case cases[] = {
        { earlier, true },                                   // replaced by the next drop
        { juce::String (tg::DroppedFiles::folder) + "nothing/a.wav", true },
        { "/plugin.html", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        Answer a;
        EXPECT_EQ (dropped.serve (c.path, a.reply()), c.inDropFolder);
        if (c.inDropFolder)
        {
            ASSERT_TRUE (a.wait());
            EXPECT_FALSE (a.resource.has_value());
        }
    }

    dropped.clear();
    Answer afterClear;
    ASSERT_TRUE (dropped.serve (later, afterClear.reply()));
    ASSERT_TRUE (afterClear.wait());
    EXPECT_FALSE (afterClear.resource.has_value()) << "the page that was offered it is gone";
}
