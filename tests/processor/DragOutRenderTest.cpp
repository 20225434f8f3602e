// The drag-out render: the file's length to the sample, its name and folder, failures
// reported with nothing left behind, the render streamed in chunks being the render held
// whole, the second pass wrapping into the file's start, fills where the bone heard them.
#include "RampLoop.h"
#include "harness/AllocationCounter.h"
#include "harness/EditionFixture.h"
#include "harness/FileSizeLimit.h"
#include "host/TestSignals.h"
#include "loops/LoopFixtures.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    using Settings = std::vector<std::pair<const char*, const char*>>;

    // No effect family may be rolled or filled, and no fills unless asked for: steps
    // play their slices plainly.
    const Settings noEffects { { "rev", "Off" }, { "pitch", "Off" }, { "pan", "Off" }, { "filter", "Off" },
                               { "stutter", "Off" }, { "volume", "Off" }, { "reverb", "Off" }, { "delay", "Off" },
                               { "drive", "Off" }, { "fillevery", "Off" } };

    Settings with (Settings base, const Settings& more)
    {
        base.insert (base.end(), more.begin(), more.end());
        return base;
    }

    // The full edition with a loop, KEEP on and the settings given; when `run`, one block
    // has played at the rate and tempo given, so the render takes them.
    std::unique_ptr<OfflineHost> rig (std::shared_ptr<LoopData> loop, const Settings& settings,
                                      double rate = 48000.0, double bpm = 120.0, bool run = true)
    {
        auto h = OfflineHost::inProcess (false);
        h->setSampleRate (rate);
        h->setBlockSize (512);
        h->playHead().setTempo (bpm);
        juce::String error;
        EXPECT_TRUE (h->setText ("keep", "On", error)) << error;
        for (const auto& [id, text] : settings)
            EXPECT_TRUE (h->setText (id, text, error)) << error;
        auto& proc = *h->quillmox();
        proc.timerCallback();
        if (loop != nullptr)
            proc.setLoop (std::move (loop), {});
        proc.timerCallback(); // files the pattern as bone 1
        if (run)
        {
            EXPECT_TRUE (h->render (512, error)) << error;
        }
        return h;
    }

    std::vector<int> inOrder (int steps, std::initializer_list<std::pair<int, int>> words = {})
    {
        std::vector<int> v;
        for (int i = 0; i < steps; ++i)
            v.push_back (i);
        for (const auto& [step, word] : words)
            v[(size_t) step] = StepFx::pack (step, word);
        return v;
    }

    juce::AudioBuffer<float> readWav (const juce::String& path, double* fileRate = nullptr)
    {
        juce::AudioBuffer<float> audio;
        auto reader = TestSignals::openWav (juce::File (path));
        if (reader == nullptr)
            return audio;
        if (fileRate != nullptr)
            *fileRate = reader->sampleRate;
        EXPECT_EQ (reader->bitsPerSample, 24u);
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return audio;
    }

    juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    // A loop of silence with the given samples set (both channels).
    std::shared_ptr<LoopData> silentLoop (int beats, double rate, std::initializer_list<std::pair<int, float>> samples,
                                          double bpm = 120.0)
    {
        auto loop = RampLoop::make (beats, bpm, rate);
        loop->audio.clear();
        for (const auto& [at, value] : samples)
            for (int ch = 0; ch < 2; ++ch)
                loop->audio.setSample (ch, at, value);
        loop->name = "clicks";
        return loop;
    }

    // The largest step between neighbouring samples of a channel, and the one from the
    // last sample to the first, as the file sounds played in a loop.
    struct Seam
    {
        double inside = 0.0, across = 0.0;
    };

    Seam seamOf (const juce::AudioBuffer<float>& audio, int channel)
    {
        Seam s;
        const int n = audio.getNumSamples();
        const float* x = audio.getReadPointer (channel);
        for (int i = 1; i < n; ++i)
            s.inside = std::max (s.inside, (double) std::abs (x[i] - x[i - 1]));
        s.across = std::abs (x[0] - x[n - 1]);
        return s;
    }

    int loudestSample (const juce::AudioBuffer<float>& audio, int channel)
    {
        int at = 0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (channel, i)) > std::abs (audio.getSample (channel, at)))
                at = i;
        return at;
    }

    // The slice each step of a file plays, read from a ramp loop of that many slices at
    // the middle of the step.
    std::vector<int> slicesPlayed (const juce::AudioBuffer<float>& audio, double samplesPerStep, int slices = 16)
    {
        std::vector<int> played;
        for (int s = 0; (s + 1) * samplesPerStep <= audio.getNumSamples(); ++s)
        {
            const float v = audio.getSample (0, (int) std::lround ((s + 0.5) * samplesPerStep));
            played.push_back ((int) std::floor (v * (float) slices));
        }
        return played;
    }

    // The slice every step of the loop plays with a fill laid over it as the dice lay it.
    std::vector<int> loopWithFill (QuillmoxProcessor& proc, int steps, double start, double end, double barStart,
                                   double chaos, std::uint32_t seed, float transpose)
    {
        std::shared_ptr<const SliceMap> map;
        {
            const juce::SpinLock::ScopedLockType sl (proc.loopLock);
            map = proc.slices;
        }
        auto probe = std::make_unique<Shuffler>();
        probe->resetPattern (steps);
        probe->setFill (start, end, barStart, chaos, seed, map.get(), proc.flavours(), transpose);
        std::vector<int> slices;
        for (int j = 0; j < steps; ++j)
            slices.push_back (probe->inFill[j].load() != 0 ? probe->pattern[1][j].load() : j);
        return slices;
    }

    std::vector<int> plainBar()
    {
        std::vector<int> bar;
        for (int j = 0; j < 16; ++j)
            bar.push_back (j);
        return bar;
    }

    class DragOutRender : public EditionFixture
    {
    protected:
        void SetUp() override
        {
            EditionFixture::SetUp();
            home = TestHome::folder().getChildFile ("renders").getNonexistentChildFile ("case", "", false);
            ASSERT_TRUE (home.createDirectory());
            QuillmoxProcessor::captureFolderForTests = home.getChildFile ("Captures");
        }
        void TearDown() override { home.deleteRecursively(); }

        juce::File renders() const { return home.getChildFile ("QUILLMOX Renders"); }

        juce::File home;
    };
}

//==============================================================================
// One loop without fills; with fills the first whole number of loops that is a whole
// number of fill periods long enough for every saved fill, one loop when there is none
// within 64 loops. Rates and tempos with and without whole samples per beat.
TEST_F (DragOutRender, TheFileIsAsLongAsTheFormulaToTheSample)
{
    struct Case
    {
        double rate, bpm;
        int beats;
        const char* fillEvery;
        int savedFills;
        int frames;
    };
    const Case cases[] {
        { 48000.0, 120.0, 4, "Off", 0, 96000 },         // 24000 samples a beat
        { 44100.0, 93.0, 4, "Off", 0, 113806 },         // 113806.45
        { 96000.0, 140.0, 4, "Off", 5, 164571 },        // 164571.43; saved fills play no part
        { 48000.0, 120.0, 12, "2 bars", 0, 576000 },    // 24 beats: 12 is no whole number of 8
        { 44100.0, 93.0, 12, "2 bars", 3, 682839 },     // 3 fills need 24 beats: 682838.7
        { 48000.0, 120.0, 12, "2 bars", 4, 1152000 },   // 4 need 32: 24 is short, 36 no whole period
        { 96000.0, 93.0, 4, "1 bar", 2, 495484 },       // 8 beats: 495483.87
        { 48000.0, 120.0, 3, "8 bars", 8, 72000 },      // 256 beats needed, 192 at most: one loop
    };
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " BPM, " + juce::String (c.beats)
                          + " beats, fills " + c.fillEvery + ", " + juce::String (c.savedFills) + " saved";
        auto h = rig (RampLoop::make (c.beats), with (noEffects, { { "cut", "1/16" }, { "fillevery", c.fillEvery } }),
                      c.rate, c.bpm);
        auto& proc = *h->quillmox();
        ASSERT_EQ (proc.pile.size(), 1u) << what;
        auto& bone = proc.pile.back();
        for (int i = 0; i < c.savedFills; ++i)
            bone.fills.push_back ({ 0.8f, 0.0f, 100 + i });

        const auto path = proc.renderPattern (bone.steps, bone.id);
        ASSERT_TRUE (path.isNotEmpty()) << what;
        double fileRate = 0.0;
        const auto audio = readWav (path, &fileRate);
        EXPECT_EQ (audio.getNumChannels(), 2) << what;
        EXPECT_EQ (audio.getNumSamples(), c.frames) << what;
        EXPECT_EQ (fileRate, c.rate) << what;
        juce::File (path).deleteFile();
    }
}

// "<loop> <tempo> BPM roll <bone>[ with fills].wav" with the tempo rounded half to even,
// in "QUILLMOX Renders", a number in brackets added when the name is taken.
TEST_F (DragOutRender, FileNamesSayLoopTempoBoneAndFillsAndNeverOverwrite)
{
    struct Case
    {
        double bpm;
        const char* fillEvery;
        int bone;
        const char* name;
    };
    const Case cases[] {
        { 120.5, "Off", 3, "ramp 120 BPM roll 3" },
        { 121.5, "2 bars", 3, "ramp 122 BPM roll 3 with fills" },
        { 93.0, "1 bar", 0, "ramp 93 BPM roll 0 with fills" },
    };
    for (const auto& c : cases)
    {
        auto h = rig (RampLoop::make (4), with (noEffects, { { "cut", "1/8" }, { "fillevery", c.fillEvery } }), 48000.0, c.bpm);
        auto& proc = *h->quillmox();
        const auto steps = inOrder (8);

        const auto first = proc.renderPattern (steps, c.bone);
        EXPECT_EQ (first, renders().getChildFile (juce::String (c.name) + ".wav").getFullPathName());
        const auto second = proc.renderPattern (steps, c.bone);
        EXPECT_EQ (second, renders().getChildFile (juce::String (c.name) + "(2).wav").getFullPathName());
        EXPECT_TRUE (juce::File (first).existsAsFile());
        EXPECT_TRUE (juce::File (second).existsAsFile());
        EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("Move: DRAG WAV: bone " + juce::String (c.bone)));
        renders().deleteRecursively();
    }

    // A name never leads out of the folder.
    auto h = rig (RampLoop::make (4), with (noEffects, { { "cut", "1/8" } }));
    auto loop = RampLoop::make (4);
    loop->name = "../up/and away";
    h->quillmox()->setLoop (loop, {});
    EXPECT_EQ (h->quillmox()->renderPattern (inOrder (8), 1),
               renders().getChildFile ("..-up-and away 120 BPM roll 1.wav").getFullPathName());
}

// Before the host has played a block: 48000 samples a second and the loop's own tempo.
// Without a test folder the renders go into the user's Music folder.
TEST_F (DragOutRender, AHostThatNeverRanGivesTheLoopsOwnTempoAt48k)
{
    QuillmoxProcessor::captureFolderForTests = juce::File();
    Folders::redirectForTests (Folders::Kind::music, home.getChildFile ("Music"));

    auto h = rig (RampLoop::make (4, 100.0, 44100.0), with (noEffects, { { "cut", "1/4" } }), 96000.0, 140.0, false);
    const auto path = h->quillmox()->renderPattern (inOrder (4), 1);
    EXPECT_EQ (path, home.getChildFile ("Music/QUILLMOX Renders/ramp 100 BPM roll 1.wav").getFullPathName());
    double fileRate = 0.0;
    EXPECT_EQ (readWav (path, &fileRate).getNumSamples(), 115200); // 4 beats at 100 BPM
    EXPECT_EQ (fileRate, 48000.0);
}

//==============================================================================
// Nothing to render, nowhere to write it, a disk that fills up, a thread that may not
// render: an empty result and no file; only a render that was asked for logs its move.
TEST_F (DragOutRender, FailuresGiveAnEmptyPathAndLeaveNoFile)
{
    const auto moves = [this] { return logLines().joinIntoString ("\n").removeCharacters ("\r"); };

    {
        auto h = rig (nullptr, noEffects);
        EXPECT_TRUE (h->quillmox()->renderPattern (inOrder (16), 2).isEmpty()) << "no loop";
        EXPECT_TRUE (moves().contains ("Move: DRAG WAV: bone 2"));
    }

    auto h = rig (RampLoop::make (4), with (noEffects, { { "cut", "1/16" } }));
    auto& proc = *h->quillmox();
    EXPECT_TRUE (proc.renderPattern (inOrder (15), 1).isEmpty()) << "one step short";
    EXPECT_TRUE (proc.renderPattern (inOrder (17), 1).isEmpty()) << "one step too many";

    // The folder's name taken by a file.
    ASSERT_TRUE (renders().replaceWithText ("not a folder"));
    EXPECT_TRUE (proc.renderPattern (inOrder (16), 1).isEmpty()) << "unwritable folder";
    EXPECT_EQ (renders().loadFileAsString(), "not a folder");
    renders().deleteFile();

    // A disk that fills up after the header: 96000 frames need 576 kB.
    {
        FileSizeLimit limit (64 * 1024);
        if (limit.active)
        {
            EXPECT_TRUE (proc.renderPattern (inOrder (16), 1).isEmpty()) << "full disk";
        }
    }
    EXPECT_TRUE (filesIn (renders()).isEmpty()) << filesIn (renders())[0].getFullPathName();

    // Off the message thread: refused before anything is logged.
    const auto logged = logLines().size();
    const auto steps = inOrder (16);
    juce::String elsewhere = "not run";
    std::thread other ([&] { elsewhere = proc.renderPattern (steps, 5); });
    other.join();
    EXPECT_TRUE (elsewhere.isEmpty());
    EXPECT_EQ (logLines().size(), logged);
    EXPECT_TRUE (filesIn (renders()).isEmpty());

    // The same steps render fine once nothing stands in the way.
    EXPECT_TRUE (proc.renderPattern (steps, 1).isNotEmpty());
}

// The audio thread never renders: a render asked for from inside a block (here by the
// host's playhead, which the block reads) is refused at once and writes nothing.
TEST_F (DragOutRender, ARenderAskedForInsideABlockIsRefused)
{
    auto h = rig (RampLoop::make (4), with (noEffects, { { "cut", "1/16" } }));
    auto& proc = *h->quillmox();

    struct Asking : juce::AudioPlayHead
    {
        QuillmoxProcessor* proc = nullptr;
        const std::vector<int>* steps = nullptr;
        int asked = 0;
        bool refused = true;
        juce::Optional<PositionInfo> getPosition() const override
        {
            auto* self = const_cast<Asking*> (this);
            ++self->asked;
            self->refused = self->refused && proc->renderPattern (*steps, 1).isEmpty();
            return {};
        }
    };
    const auto steps = inOrder (16);
    Asking head;
    head.proc = &proc;
    head.steps = &steps;

    const auto logged = logLines().size();
    proc.setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    proc.processBlock (block, midi);
    proc.setPlayHead (nullptr);

    EXPECT_GE (head.asked, 1);
    EXPECT_TRUE (head.refused);
    EXPECT_EQ (logLines().size(), logged);
    EXPECT_TRUE (filesIn (renders()).isEmpty());
    EXPECT_TRUE (proc.renderPattern (steps, 1).isNotEmpty()) << "between blocks it renders";
}

//==============================================================================
// Streamed a chunk at a time, the render is the one held whole, to the byte: a bone with
// fills, sends and Drive, long enough for several chunks.
TEST_F (DragOutRender, ChunkedRenderIsTheWholeBufferRender)
{
    const double rate = 48000.0;
    std::vector<int> starts;
    for (int i = 0; i < 48; ++i)
        starts.push_back ((int) std::lround (i * 0.25 * 0.5 * rate));
    auto loop = RampLoop::make (12);
    loop->audio = LoopFixtures::bursts (2, loop->audio.getNumSamples(), starts, rate, 0.7f);
    loop->name = "bursts";

    auto h = rig (loop, { { "cut", "1/16" }, { "chaos", "95%" }, { "drive", "On" }, { "reverb", "On" },
                          { "delay", "On" }, { "fillevery", "1 bar" }, { "filllength", "2 beats" } });
    auto& proc = *h->quillmox();
    ASSERT_GT (proc.driveAmount(), 0.5f);
    auto& bone = proc.pile.back();
    bone.fills = { { 0.9f, 2.0f, 4242 }, { 0.7f, -3.0f, 77 } };
    std::vector<int> steps = bone.steps;
    for (size_t i = 0; i < steps.size(); i += 3)
        steps[i] |= StepFx::pack (0, StepFx::delaySend | StepFx::reverbSend);
    bone.steps = steps;

    std::vector<juce::MemoryBlock> files;
    for (int chunk : { 0, 4096, INT_MAX })
    {
        QuillmoxProcessor::renderChunkForTests = chunk;
        const auto path = proc.renderPattern (steps, bone.id);
        ASSERT_TRUE (path.isNotEmpty()) << chunk;
        files.emplace_back();
        ASSERT_TRUE (juce::File (path).loadFileAsData (files.back()));
    }
    QuillmoxProcessor::renderChunkForTests = 0;

    const auto audio = readWav (renders().getChildFile ("bursts 120 BPM roll 1 with fills.wav").getFullPathName());
    ASSERT_EQ (audio.getNumSamples(), 288000); // 12 beats: several chunks
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.1f);
    EXPECT_TRUE (files[0] == files[2]) << "streamed in the usual chunks";
    EXPECT_TRUE (files[1] == files[2]) << "streamed in the smallest chunks";
}

// Streamed into the file, a long render holds no more memory than a short one: 40 s
// against 4 s at 48 kHz with Drive and sends (held whole, the long one would take 28 MB
// more).
TEST_F (DragOutRender, ItsMemoryDoesNotGrowWithTheFilesLength)
{
    if (! AllocationCounter::available())
        GTEST_SKIP() << "a sanitizer owns the allocator here";

    const auto peakFor = [this] (int beats, juce::int64 frames)
    {
        auto h = rig (RampLoop::make (beats), { { "cut", "1/4" }, { "chaos", "95%" }, { "drive", "On" },
                                                { "reverb", "On" }, { "fillevery", "Off" } });
        auto& proc = *h->quillmox();
        const auto steps = inOrder (beats, { { 0, StepFx::reverbSend | StepFx::delaySend } });
        AllocationCounter counter;
        const auto path = proc.renderPattern (steps, 1);
        const auto peak = counter.peakBytes();
        auto reader = TestSignals::openWav (juce::File (path));
        EXPECT_TRUE (reader != nullptr && reader->lengthInSamples == frames) << beats;
        return peak;
    };
    const auto shortOne = peakFor (8, 192000);
    const auto longOne = peakFor (80, 1920000);
    EXPECT_LT (longOne, shortOne + 1024 * 1024) << shortOne << " bytes for 4 s, " << longOne << " for 40 s";
    EXPECT_GT (shortOne, 0);
}

//==============================================================================
// The file is the second pass: a delay send on the loop's last hit echoes into the start
// of the file, where the loop itself is silent; without the send the start is silence.
TEST_F (DragOutRender, TailsOfTheLoopsEndSoundAtTheFilesStart)
{
    const double rate = 48000.0;
    const int quarterBeat = 6000; // at 120 BPM
    auto loop = RampLoop::make (4);
    loop->audio = LoopFixtures::bursts (2, loop->audio.getNumSamples(), { 14 * quarterBeat }, rate, 0.8f);
    loop->name = "last hit";

    auto h = rig (loop, with (noEffects, { { "cut", "1/16" }, { "chaos", "100%" } }));
    auto& proc = *h->quillmox();

    const auto dry = readWav (proc.renderPattern (inOrder (16), 1));
    const auto sent = readWav (proc.renderPattern (inOrder (16, { { 14, StepFx::delaySend } }), 1));
    ASSERT_EQ (dry.getNumSamples(), 96000);
    ASSERT_EQ (sent.getNumSamples(), 96000);

    EXPECT_EQ (dry.getMagnitude (0, 0, 13 * quarterBeat), 0.0f);
    EXPECT_GT (dry.getMagnitude (0, 14 * quarterBeat, 500), 0.3f);
    // The echoes one and two quarter beats on: the second lies past the loop's end.
    EXPECT_GT (sent.getRMSLevel (0, 15 * quarterBeat, 1000), 0.01f);
    EXPECT_GT (sent.getRMSLevel (0, 0, 1000), 0.003f);
    EXPECT_GT (sent.getRMSLevel (1, 0, 1000), 0.003f);
}

// Played in a loop the file has no seam: a cosine loop whose slices carry on into each
// other runs across the file's end into its start as smoothly as anywhere inside, with
// and without Drive (whose latency the render takes up).
TEST_F (DragOutRender, TheFilesEndRunsIntoItsStartWithoutASeam)
{
    const double rate = 48000.0;
    auto loop = RampLoop::make (4);
    const int n = loop->audio.getNumSamples();
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            loop->audio.setSample (ch, i, (ch == 0 ? 0.5f : -0.4f) * (float) std::cos (2.0 * juce::MathConstants<double>::pi * 400.0 * i / n));

    for (const char* drive : { "Off", "On" })
    {
        auto h = rig (loop, with (noEffects, { { "cut", "1/16" }, { "chaos", "100%" }, { "drive", drive } }), rate);
        const auto audio = readWav (h->quillmox()->renderPattern (inOrder (16), 1));
        ASSERT_EQ (audio.getNumSamples(), n) << drive;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto s = seamOf (audio, ch);
            EXPECT_GT (s.inside, 0.01) << drive;
            EXPECT_LE (s.across, s.inside * 1.02 + 1.0e-6) << "drive " << drive << ", channel " << ch;
        }
        EXPECT_GT (std::abs (audio.getSample (0, 0)), 0.3f) << drive << ": no fade-in at the start";
    }
}

// Drive's latency is taken up: a click sounds at the same sample with Drive as without,
// where the pattern plays it.
TEST_F (DragOutRender, DriveLeavesEveryHitWhereThePatternPlaysIt)
{
    const int click = 27000; // beat 1.125 at 120 BPM, inside slice 4 of 16
    for (const char* drive : { "Off", "On" })
    {
        auto h = rig (silentLoop (4, 48000.0, { { click, 0.9f } }),
                      with (noEffects, { { "cut", "1/16" }, { "chaos", "100%" }, { "drive", drive } }));
        ASSERT_EQ (h->quillmox()->driveAmount() > 0.0f, juce::String (drive) == "On");
        const auto audio = readWav (h->quillmox()->renderPattern (inOrder (16), 1));
        EXPECT_EQ (loudestSample (audio, 0), click) << drive;
        // With the steps swapped the click moves with its slice.
        auto swapped = inOrder (16);
        std::swap (swapped[4], swapped[9]);
        const auto moved = readWav (h->quillmox()->renderPattern (swapped, 1));
        EXPECT_EQ (loudestSample (moved, 0), click + 5 * 6000) << drive;
    }
}

//==============================================================================
// A bone's saved fills play in the order heard, one at each fill bar, and the kept pass
// takes them in the same turns as the pass before: fills every 2 bars on a 12-beat loop,
// four saved fills, 48 beats (six fill bars: fills 1, 2, 3, 4, 1, 2); the plain pattern
// everywhere else.
TEST_F (DragOutRender, SavedFillsPlayInTurnAtTheirBars)
{
    constexpr int loopSteps = 48;
    auto h = rig (RampLoop::make (12), with (noEffects, { { "cut", "1/16" }, { "fillevery", "2 bars" },
                                                          { "filllength", "1 beat" } }));
    auto& proc = *h->quillmox();
    const std::vector<SavedFill> saved { { 0.8f, 0.0f, 101 }, { 0.9f, 0.0f, 202 }, { 0.7f, 0.0f, 303 }, { 0.95f, 0.0f, 404 } };

    // Each fill bar with each saved fill laid over it, as the loop's steps.
    juce::Random any;
    std::vector<std::vector<std::vector<int>>> filled; // [bar / 2][fill]
    for (int bar = 1; bar < 12; bar += 2)
    {
        const auto plan = proc.fillFor (bar, 12.0, any);
        ASSERT_TRUE (plan.has_value());
        filled.emplace_back();
        for (const auto& f : saved)
            filled.back().push_back (loopWithFill (proc, loopSteps, plan->start, plan->end, plan->barStart, f.chaos,
                                                   (std::uint32_t) f.seed, f.transpose));
        for (size_t i = 0; i < saved.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                ASSERT_NE (filled.back()[i], filled.back()[j]) << "bar " << bar << ": fills " << i << ", " << j << " alike";
    }

    const auto steps = inOrder (loopSteps);
    proc.pile.push_back ({ steps, false, 7, saved });
    // Another bone's fills, and a bone 7 of other steps, are not this pattern's.
    proc.pile.push_back ({ inOrder (loopSteps, { { 3, StepFx::dropped } }), false, 7, { saved[2] } });
    proc.pile.insert (proc.pile.begin(), { steps, false, 8, { saved[1] } });

    const auto played = slicesPlayed (readWav (proc.renderPattern (steps, 7)), 6000.0, loopSteps);
    ASSERT_EQ (played.size(), 192u);
    for (int bar = 0; bar < 12; ++bar)
    {
        std::vector<int> expected, got;
        for (int s = 16 * bar; s < 16 * (bar + 1); ++s)
        {
            const int turn = (bar / 2) % 4;
            expected.push_back (bar % 2 == 1 ? filled[(size_t) bar / 2][(size_t) turn][(size_t) (s % loopSteps)] : s % loopSteps);
            got.push_back (played[(size_t) s]);
        }
        EXPECT_EQ (got, expected) << "bar " << bar;
    }
}

// Without saved fills the bone's number seeds them: the same file every time, and the
// kept pass plans them from that seed as the pass before it did, so the file loops as
// it was heard.
TEST_F (DragOutRender, FillsOfABoneWithoutSavedOnesComeFromItsNumber)
{
    auto h = rig (RampLoop::make (4), with (noEffects, { { "cut", "1/16" }, { "fillevery", "2 bars" },
                                                         { "filllength", "1 beat" }, { "chaos", "40%" } }));
    auto& proc = *h->quillmox();
    const auto steps = inOrder (16);

    const auto expectedFor = [&] (int bone)
    {
        juce::Random random ((juce::int64) bone * 7919 + 17);
        const auto plan = proc.fillFor (1.0, 4.0, random);
        EXPECT_TRUE (plan.has_value());
        auto bars = plainBar();
        const auto fill = loopWithFill (proc, 16, plan->start, plan->end, plan->barStart, plan->chaos,
                                        (std::uint32_t) plan->seed, plan->transpose);
        bars.insert (bars.end(), fill.begin(), fill.end());
        return bars;
    };

    for (int bone : { 0, 5 })
    {
        const auto path = proc.renderPattern (steps, bone);
        const auto played = slicesPlayed (readWav (path), 6000.0);
        EXPECT_EQ (played, expectedFor (bone)) << "bone " << bone;
        juce::MemoryBlock first, again;
        juce::File (path).loadFileAsData (first);
        juce::File (proc.renderPattern (steps, bone)).loadFileAsData (again);
        EXPECT_TRUE (first == again) << "bone " << bone;
    }
    EXPECT_NE (expectedFor (0), expectedFor (5));
}

// The render plays the pattern with the playing pattern's skipped slices and slice
// settings, not the bone's own: a skipped slice gives way to the next.
TEST_F (DragOutRender, SkippedSlicesOfThePlayingPatternStaySkipped)
{
    auto h = rig (RampLoop::make (4), with (noEffects, { { "cut", "1/16" } }));
    auto& proc = *h->quillmox();
    proc.toggleMute (5);
    auto expected = plainBar();
    expected[5] = 6;
    EXPECT_EQ (slicesPlayed (readWav (proc.renderPattern (inOrder (16), 1)), 6000.0), expected);
}
