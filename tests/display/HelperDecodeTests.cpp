// Runs on an X display (see with-xvfb.sh) with the real tg-webhost beside this program.
// The page inside the helper decodes audio that the editor's resource provider serves:
// a project's stored WAV, and catalogue previews in other formats through the content proxy;
// and its live audio context keeps time with no sound card.
#include <gtest/gtest.h>
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/StubHttpServer.h"
#include "editor/ResourceProvider.h"
#include "editor/web/WebView.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>

using tg::test::pumpUntil;

namespace
{
constexpr int pageLimitMs = 30000; // only reached when something is broken
constexpr int toolLimitMs = 20000;
constexpr double contextRate = 44100.0; // the rate the page's own decoder asks for
constexpr double toneSeconds = 1.0;
constexpr double amplitude = 0.5;

// The decoding mirrors the page's: an offline context at 44.1 kHz, whichever of the
// callback or the promise reports first.
constexpr const char* probePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
const backend = window.__JUCE__.backend;
const send = (o) => backend.emitEvent('probe', o);
function decodeOnce(ctx, data) {
  return new Promise((resolve, reject) => {
    let settled = false;
    const ok = (b) => { if (!settled) { settled = true; resolve(b); } };
    const fail = (e) => { if (!settled) { settled = true; reject(e); } };
    setTimeout(() => fail(new Error('decoding never finished')), 15000);
    try {
      const p = ctx.decodeAudioData(data, ok, fail);
      if (p && typeof p.then === 'function') p.then(ok, fail);
    } catch (e) { fail(e); }
  });
}
// Rising crossings with hysteresis, so that near-silent codec padding counts none.
function tone(samples, rate) {
  let peak = 0, below = false, first = -1, last = -1, rises = 0;
  for (let i = 0; i < samples.length; ++i) {
    const s = samples[i];
    peak = Math.max(peak, Math.abs(s));
    if (s < -0.1) below = true;
    else if (below && s > 0.1) {
      below = false;
      if (first < 0) first = i;
      last = i;
      ++rises;
    }
  }
  const hz = rises > 1 ? (rises - 1) * rate / (last - first) : 0;
  return { hz: hz, peak: peak };
}
backend.addEventListener('decode', async (v) => {
  const result = { type: 'decoded', path: v.path };
  try {
    const response = await fetch(v.path);
    result.status = response.status;
    const buffer = await decodeOnce(new OfflineAudioContext(2, 1, 44100), await response.arrayBuffer());
    result.sampleRate = buffer.sampleRate;
    result.numberOfChannels = buffer.numberOfChannels;
    result.length = buffer.length;
    result.channels = [];
    for (let c = 0; c < buffer.numberOfChannels; ++c)
      result.channels.push(tone(buffer.getChannelData(c), buffer.sampleRate));
  } catch (e) {
    result.error = String((e && (e.message || e.name)) || e || 'failed');
  }
  send(result);
});
// The audition's clock: a live context, resumed the way the page resumes it, must keep
// time on a machine without a sound card, or the playhead and meters would stand still.
backend.addEventListener('clock', async () => {
  const result = { type: 'clock' };
  try {
    const ctx = new AudioContext({ latencyHint: 'interactive' });
    result.initialState = ctx.state;
    await Promise.race([ctx.resume(), new Promise((r) => setTimeout(r, 3000))]);
    const t0 = ctx.currentTime, w0 = performance.now();
    await new Promise((r) => setTimeout(r, 1000));
    result.advanced = ctx.currentTime - t0;
    result.wall = (performance.now() - w0) / 1000;
    result.state = ctx.state;
    await ctx.close();
  } catch (e) {
    result.error = String((e && (e.message || e.name)) || e || 'failed');
  }
  send(result);
});
send({ type: 'ready' });
</script></body></html>
)HTML";

const char* const probePath = "/decode-probe.html";

struct Encoding
{
    const char* fileName;
    const char* servedAs;        // the address the page fetches
    int fileRate;
    std::vector<double> tonesHz; // one per channel
    juce::StringArray encoder;   // "{in}" and "{out}" stand for the source WAV and the file; empty: the WAV itself
    int paddingFrames;           // how much longer than the tone a decoder may answer, at the context's rate
};

// Lossless files decode to the tone's length give or take the resampler's rounding; lossy
// ones may keep their encoder delay and pad up to whole frames (MP3: 576 + 529 frames of
// delay and up to two 1152-frame frames; Vorbis: one 2048-frame block).
const std::vector<Encoding>& encodings()
{
    static const std::vector<Encoding> table {
        { "tone.wav", "/restore.wav", 48000, { 440.0, 660.0 }, {}, 2 },
        { "tone.flac", "/larderapi/assets/tone-flac/preview-audio", 44100, { 440.0 }, { "flac", "--silent", "-f", "-o", "{out}", "{in}" }, 2 },
        { "tone.mp3", "/larderapi/assets/tone-mp3/preview-audio", 44100, { 440.0, 660.0 }, { "lame", "--quiet", "-b", "192", "{in}", "{out}" }, 576 + 529 + 2 * 1152 },
        { "tone.ogg", "/larderapi/assets/tone-ogg/preview-audio", 48000, { 550.0, 330.0 }, { "oggenc", "--quiet", "-q", "5", "-o", "{out}", "{in}" }, 2048 },
    };
    return table;
}

// Bodies that are no audio file at all; each must come back as an error, never as sound.
const std::map<juce::String, std::string>& undecodableBodies()
{
    static const std::map<juce::String, std::string> bodies {
        { "/larderapi/assets/text/preview-audio", std::string (4096, 'x') },
        { "/larderapi/assets/cut-wav/preview-audio", std::string ("RIFF\x24\x00\x01\x00WAVEfmt ", 16) },
    };
    return bodies;
}

bool runTool (const juce::StringArray& args, juce::String& failure)
{
    juce::ChildProcess tool;
    if (! tool.start (args, juce::ChildProcess::wantStdErr))
    {
        failure = args[0] + " did not start";
        return false;
    }
    if (! tool.waitForProcessToFinish (toolLimitMs))
    {
        tool.kill();
        failure = args[0] + " did not finish";
        return false;
    }
    if (tool.getExitCode() != 0)
    {
        failure = args.joinIntoString (" ") + ": " + tool.readAllProcessOutput();
        return false;
    }
    return true;
}

/** Makes each test file from a sine tone per channel at half of full scale. */
bool makeFiles (const juce::File& folder, std::map<juce::String, juce::MemoryBlock>& files, juce::String& failure)
{
    for (const auto& e : encodings())
    {
        const auto source = folder.getChildFile (juce::String (e.fileName) + ".source.wav");
        juce::StringArray sox { "sox", "-n", "-r", juce::String (e.fileRate), "-b", "16", "-c", juce::String ((int) e.tonesHz.size()),
                                source.getFullPathName(), "synth", juce::String (toneSeconds) };
        for (auto hz : e.tonesHz)
            sox.addArray ({ "sine", juce::String (hz) });
        sox.addArray ({ "vol", juce::String (amplitude) });
        if (! runTool (sox, failure))
            return false;

        auto file = source;
        if (! e.encoder.isEmpty())
        {
            file = folder.getChildFile (e.fileName);
            auto args = e.encoder;
            for (auto& a : args)
                a = a.replace ("{in}", source.getFullPathName()).replace ("{out}", file.getFullPathName());
            if (! runTool (args, failure))
                return false;
        }
        if (! file.loadFileAsData (files[e.servedAs]) || files[e.servedAs].isEmpty())
        {
            failure = "no " + juce::String (e.fileName);
            return false;
        }
    }
    return true;
}

tg::WebResource htmlResource (const char* text)
{
    const auto* begin = reinterpret_cast<const std::byte*> (text);
    return { std::vector<std::byte> (begin, begin + std::strlen (text)), "text/html" };
}

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-decode"));
} // namespace

//==============================================================================
/** One helper for the whole suite: the files are made, served and decoded once. */
class HelperDecode : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = juce::File::createTempFile ("tg-decode-files");
        folder.createDirectory();
        made = makeFiles (folder, files, failure);
        if (! made)
            return;

        stub = std::make_unique<tg::test::StubHttpServer> ([] (const std::string& target) {
            tg::test::StubHttpServer::Response response;
            response.status = 404;
            // The proxy asks for the page's path under the catalogue's base address.
            const auto path = "/larderapi/" + juce::String (target).fromFirstOccurrenceOf ("/api/", false, false);
            if (const auto it = files.find (path); it != files.end())
                response.body.assign (static_cast<const char*> (it->second.getData()), it->second.getSize());
            else if (const auto bad = undecodableBodies().find (path); bad != undecodableBodies().end())
                response.body = bad->second;
            else
                return response;
            response.status = 200;
            return response;
        });

        tg::ContentProxySettings settings;
        settings.contentApiBase = juce::String (stub->baseAddress()) + "/api/";
        settings.connectTimeoutMs = 5000;
        settings.totalTimeoutMs = 10000;
        processor = tg::test::makeProcessor();
        provider = std::make_unique<tg::ResourceProvider> (*processor, settings,
                                                           [] { return files["/restore.wav"]; });

        view = std::make_unique<tg::WebView> (tg::WebView::Options{}
            .withNativeIntegrationEnabled()
            .withDeferredResourceProvider ([] (const juce::String& path, tg::WebResourceReply reply) {
                if (path == probePath)
                    reply (htmlResource (probePage));
                else
                    provider->serve (path, std::move (reply));
            })
            .withEventListener ("probe", [] (const juce::var& v) { events.push_back (v); }));
        view->setBounds (0, 0, 400, 300);
        view->addToDesktop (0);
        view->setVisible (true);
        view->goToURL (tg::WebView::getResourceProviderRoot() + juce::String (probePath).substring (1));
        ready = pumpUntil ([] { return received ("ready").has_value(); }, pageLimitMs);

        // Every file at once: the page decodes them side by side.
        if (ready)
        {
            std::vector<juce::String> paths;
            for (const auto& e : encodings())
                paths.push_back (e.servedAs);
            for (const auto& [path, body] : undecodableBodies())
                paths.push_back (path);
            for (const auto& path : paths)
            {
                auto* o = new juce::DynamicObject();
                o->setProperty ("path", path);
                view->emitEventIfBrowserIsVisible ("decode", juce::var (o));
            }
            pumpUntil ([&] {
                for (const auto& p : paths)
                    if (! received ("decoded", p))
                        return false;
                return true;
            }, pageLimitMs);
        }
    }

    static void TearDownTestSuite()
    {
        view.reset();
        tg::test::pumpFor (100); // the view retires its embedding window on the message loop
        provider.reset();
        processor.reset();
        stub.reset();
        files.clear();
        events.clear();
        folder.deleteRecursively();
    }

    void SetUp() override
    {
        ASSERT_TRUE (made) << failure;
        ASSERT_TRUE (ready) << "the probe page never started";
    }

    /** The first event of a type the page sent, for one path when one is given. */
    static std::optional<juce::var> received (const juce::String& type, const juce::String& path = {})
    {
        for (const auto& e : events)
            if (e["type"].toString() == type && (path.isEmpty() || e["path"].toString() == path))
                return e;
        return std::nullopt;
    }

    static inline juce::File folder;
    static inline std::map<juce::String, juce::MemoryBlock> files; // by the address they are served at
    static inline bool made = false, ready = false;
    static inline juce::String failure;
    static inline std::unique_ptr<tg::test::StubHttpServer> stub;
    static inline std::unique_ptr<ThimbleGrooveProcessor> processor;
    static inline std::unique_ptr<tg::ResourceProvider> provider;
    static inline std::unique_ptr<tg::WebView> view;
    static inline std::vector<juce::var> events;
};

TEST_F (HelperDecode, WavFlacMp3AndOggDecodeToTheirChannelsLengthAndTones)
{
    const int expectedLength = (int) std::lround (toneSeconds * contextRate);
    for (const auto& e : encodings())
    {
        SCOPED_TRACE (e.fileName);
        const auto answer = received ("decoded", e.servedAs);
        ASSERT_TRUE (answer.has_value()) << "no answer from the page";
        const auto& r = *answer;
        ASSERT_EQ (r["error"].toString(), "") << juce::JSON::toString (r, true);
        EXPECT_EQ ((int) r["status"], 200);
        EXPECT_EQ ((double) r["sampleRate"], contextRate);
        ASSERT_EQ ((int) r["numberOfChannels"], (int) e.tonesHz.size());

        // Never shorter than the tone: lost audio would show here, a codec's padding only above it.
        const int length = r["length"];
        EXPECT_GE (length, expectedLength - 2);
        EXPECT_LE (length, expectedLength + e.paddingFrames);

        // Each channel carries its own tone, in order, at the level it was made with.
        for (int c = 0; c < (int) e.tonesHz.size(); ++c)
        {
            SCOPED_TRACE ("channel " + juce::String (c));
            const auto tone = r["channels"][c];
            EXPECT_NEAR ((double) tone["hz"], e.tonesHz[(size_t) c], e.tonesHz[(size_t) c] * 0.005);
            EXPECT_NEAR ((double) tone["peak"], amplitude, amplitude * 0.1);
        }
    }
}

TEST_F (HelperDecode, ALiveAudioContextKeepsTimeWithoutASoundCard)
{
    view->emitEventIfBrowserIsVisible ("clock", juce::var (new juce::DynamicObject()));
    ASSERT_TRUE (pumpUntil ([] { return received ("clock").has_value(); }, pageLimitMs)) << "no answer from the page";
    const auto r = *received ("clock");
    ASSERT_EQ (r["error"].toString(), "") << juce::JSON::toString (r, true);
    std::cout << "audio context in the helper: " << juce::JSON::toString (r, true) << std::endl;
    EXPECT_EQ (r["state"].toString(), "running");
    // Within a generous margin of the wall clock: a stalled clock reads near 0.
    EXPECT_GT ((double) r["advanced"], 0.5 * (double) r["wall"]);
    EXPECT_LT ((double) r["advanced"], 1.5 * (double) r["wall"]);
}

TEST_F (HelperDecode, ABodyThatIsNoAudioFileIsReportedAsAnError)
{
    for (const auto& [path, body] : undecodableBodies())
    {
        SCOPED_TRACE (path);
        const auto answer = received ("decoded", path);
        ASSERT_TRUE (answer.has_value()) << "no answer from the page";
        EXPECT_EQ ((int) (*answer)["status"], 200) << "the body must reach the page";
        EXPECT_NE ((*answer)["error"].toString(), "");
        EXPECT_FALSE ((*answer).hasProperty ("length"));
    }
}
