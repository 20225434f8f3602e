#pragma once

#include "dice/Drive.h"
#include "processor/Capture.h"
#include "dice/ShufflerFlavours.h"
#include "dice/Shuffler.h"
#include "loops/LoopData.h"
#include "loops/SliceMap.h"
#include "processor/Log.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The plug-in's audio processor: owns every piece of engine state. One code base,
// two editions, chosen once at construction.
class QuillmoxProcessor : public juce::AudioProcessor,
                          public juce::Timer
{
public:
    static constexpr const char* version = QUILLMOX_VERSION;

    // The edition a plug-in binary builds; the library, tests and host may choose either.
    explicit QuillmoxProcessor (bool liteEdition = true);
    ~QuillmoxProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // VST3 hosts refuse a program without a name, so there the one program is named
    // after the plug-in; it stays nameless elsewhere.
    const juce::String getProgramName (int) override { return wrapperType == wrapperType_VST3 ? getName() : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    // The host-invisible holder of the parameters LITE keeps from the host.
    class HiddenSettings : public juce::AudioProcessor
    {
    public:
        HiddenSettings();
        ~HiddenSettings() override;

        const juce::String getName() const override { return "hidden"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState tree;
    };

    //==============================================================================
    // Parameters: layout 0 = all 22, 1 = LITE's host-visible three, 2 = LITE's hidden 19.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout (int mode);

    // Lookup by ID: the main tree first, then the hidden holder. Message thread (builds a string key).
    std::atomic<float>* raw (const juce::String& id) const;
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    // Sets a plain value with host notification, inside a change gesture; no-op when unchanged.
    void setPlain (const char* id, float value);

    // Derived values; safe on both threads (they read cached pointers, no lookups).
    float chaos01() const;
    bool keepOn() const;
    bool grooveOn() const;
    int fillEveryBars() const;
    float driveAmount() const;
    float trimTarget() const;
    ShufflerFlavours flavours() const;
    int cutIndex() const;
    float trackDelayMs() const;
    bool isBypassed() const;
    float mix01() const;
    double swingAmount() const;
    float transposeSemis() const;
    double fillLengthBeats() const;
    bool reverbOn() const;

    bool isRecording() const { return lite ? liteThru.load() : (thru.load() || capturing.load()); }

    static void move (const juce::String& text);

    //==============================================================================
    // Process-wide statics.
    static inline bool liteFolders = false;
    static inline juce::File captureFolderForTests;
    static inline juce::File presetFolderForTests;

    // Where finished recordings go in this edition (not created here), and the
    // captures in it, newest first.
    static juce::File captureFolder();
    static juce::Array<juce::File> captureList();

    //==============================================================================
    // Edition and parameters. The trees are declared first so they are released last.
    const bool lite;
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<HiddenSettings> hiddenSet;

    // User-facing state shared with the editors.
    juce::String shownMessage;
    double uiScale = 0.0;
    bool advanced = false;
    juce::String presetPath;
    int captureBars = 0;
    std::atomic<bool> mixWithTrack { false };
    std::atomic<bool> mixWithPinned { false };
    std::atomic<bool> mixWithLogged { false };
    std::atomic<bool> preview { false };
    std::atomic<bool> previewing { false };
    std::atomic<int> autoRolls { 0 };
    std::atomic<float> fillChaos { 0.0f };
    std::atomic<float> fillTranspose { 0.0f };

    // Rolls.
    std::atomic<int> patternVersion { 0 };
    std::atomic<int> rollSeed { 1 };
    float chaosSeen = -1.0f;
    bool keepSeen = false;
    bool grooveSeen = true;
    int flavoursSeen = -1;
    std::atomic<int> cyclesSinceRoll { 0 };

    // Transport as the audio thread publishes it.
    std::atomic<juce::int64> blockCount { 0 };
    std::atomic<bool> playing { false };
    std::atomic<double> songBeat { 0.0 };
    std::atomic<double> songBpm { 0.0 };
    std::atomic<double> beatsPerBar { 4.0 };
    std::atomic<double> beatClock { 1000.0 };
    std::atomic<double> playBpm { 120.0 };
    double sampleRate = 48000.0;
    std::atomic<double> soundEndBeat { -1.0e9 }, soundStartBeat { -1.0e9 };
    std::atomic<double> playStartBeat { 0.0 }, cycleBeat { 0.0 }, cycleOffset { 0.0 };
    std::atomic<double> jumpBeat { 0.0 }, jumpFromInBar { 0.0 }, songEndBeat { 0.0 };
    std::atomic<int> cycleCount { 0 }, cycleBars { 0 }, jumpCount { 0 };

    // Recording.
    std::atomic<bool> liteThru { false };
    std::atomic<bool> thru { false };
    std::atomic<bool> capturing { false };

    // Timer bookkeeping.
    bool loading = true;
    std::atomic<bool> nanLogged { false };

    // Audio path working state (audio thread).
    Capture capture;
    Drive drive;
    std::shared_ptr<const LoopData> audioLoop;
    std::shared_ptr<const SliceMap> audioSlices;
    bool wasPlaying = false;
    double expectedBeat = -1.0;
    double trackSoundSeconds = 0.0;
    juce::AudioBuffer<float> dryCopy, trackCopy, scratch;
    float bypassFade = 0.0f;
    bool fullyBypassed = false;
    std::atomic<bool> nanSeen { false };
    juce::LinearSmoothedValue<float> mixRamp { 1.0f };
    juce::LinearSmoothedValue<float> trimRamp { 1.0f };
    double nextRenderBeat = -1.0;
    double previewBeat = 0.0;
    double plainNextBeat = -1.0;
    bool previewSeen = false;
    double loopPass = 0.0;

    // The tree the host blob and presets hold.
    juce::ValueTree currentState();

    void timerCallback() override;

    //==============================================================================
    // Loop, slices and the pattern engines.

    // One fill heard with a bone, and one bone of the pile of past rolls.
    struct SavedFill
    {
        float chaos = 0.0f;
        float transpose = 0.0f;
        std::int32_t seed = 1;
    };
    // One fill the log hands to the pile: what was heard, and with which roll.
    struct LoggedFill
    {
        SavedFill fill;
        std::int32_t roll = 0;
    };

    // The plan of one bar's fill, in loop beats.
    struct Fill
    {
        double start = 0.0, end = 0.0, barStart = 0.0;
        double chaos = 0.0;
        float transpose = 0.0f;
        std::int32_t seed = 1;
    };

    // Whether 4-beat bar `bar` (counted from song beat 0) of a loop of loopBeats has a
    // fill, and its values drawn from random. Either thread.
    std::optional<Fill> fillFor (double bar, double loopBeats, juce::Random& random) const;

    // The fills of a bone brought back, replayed in turn at the next fill bars while the
    // pattern is still that roll's. Message thread; the audio thread never sees a set
    // half-written (it checks a version around every read and skips a torn one).
    void holdFills (const std::vector<SavedFill>& fills, int roll);

    struct HeldFills
    {
        static constexpr int capacity = 8;
        HeldFills() { for (auto& s : seed) s.store (1); }

        std::atomic<float> chaos[capacity] {};
        std::atomic<float> transpose[capacity] {};
        std::atomic<std::int32_t> seed[capacity] {};
        std::atomic<int> count { 0 };
        std::atomic<int> roll { 0 };
        std::atomic<bool> armed { false };
        std::atomic<std::uint32_t> version { 0 };   // odd while being written
        int turn = 0;                               // audio thread
    };
    HeldFills heldFills;

    // Fills started on the audio thread and heard, for the timer to file with the pile.
    static constexpr int fillLogSize = 32;
    std::array<LoggedFill, fillLogSize> fillLog {};
    juce::AbstractFifo fillLogFifo { fillLogSize };
    // Message thread: the next logged fill, if any.
    std::optional<LoggedFill> nextLoggedFill();

    int fillBar = -1;
    LoggedFill currentFill;
    bool fillUnlogged = false;
    juce::Random fillRandom;
    juce::Random fillProbeRandom;

    struct PileEntry
    {
        std::vector<int> steps;
        bool starred = false;
        int id = 0;
        std::vector<SavedFill> fills;
    };

    // Publishes a new loop (taken over; null changes nothing) and slices it. pattern is
    // a saved "pattern" text, or empty to roll afresh unless KEEP is on.
    void setLoop (std::shared_ptr<const LoopData> newLoop, const juce::String& pattern);
    // Cuts the current loop by CUT and SENS, resets both Shufflers to the new slice
    // count, restores the text or rolls, publishes the map and starts a new pile.
    void rebuildSlices (const juce::String& pattern);

    std::shared_ptr<const LoopData> loop;
    std::shared_ptr<const SliceMap> slices;
    juce::SpinLock loopLock;
    std::vector<std::shared_ptr<const void>> retired;
    int nextSliceMapId = 1;
    int slicesCut = -1;
    float sensSeen = 50.0f;
    std::atomic<int> audioCut { 0 };

    Shuffler shuffler;
    Shuffler plainShuffler;

    std::vector<PileEntry> pile;
    int pileVersion = 0;
    int lastBoneNumber = 0;
    int currentBone = 0;
    int lastPiledRoll = 0;
    //==============================================================================

private:
    static BusesProperties stereoBuses (bool activeByDefault);
public:
    // What the host's playhead said about this block.
    struct HostTransport
    {
        bool playing = false;
        double beat = 0.0;
        double bpm = 0.0;       // 0: the host gives none
        double beatsPerBar = 4.0;
    };

    // What the loop render hands the output stage for one block.
    struct RenderPlan
    {
        bool rendered = false;
        bool preview = false;
        int latency = 0;           // samples the diced loop runs ahead of the song for Drive
        double beatsPerSample = 0.0;
        double plainStart = 0.0;   // song position of the plain loop (no Drive offset)
    };

private:

    // -1 in nextRenderBeat or plainNextBeat forces a restart. Positions before the song's
    // start (a track delay at bar 1, a host's count-in) are negative too and must not.
    static bool restartMarked (double expected) noexcept { return expected == -1.0; }

    void processMain (juce::AudioBuffer<float>& buffer);
    void takeLoopHandOff();
    HostTransport followTransport (const juce::AudioBuffer<float>& buffer, int n);
    void copyTrack (juce::AudioBuffer<float>& buffer, int n);
    RenderPlan renderLoop (juce::AudioBuffer<float>& buffer, int n, const HostTransport& host);
    void stopEngine();
    void resynchronise (double position, double loopBeats, const RenderPlan& plan);
    void outputStage (juce::AudioBuffer<float>& buffer, int n, const RenderPlan& plan);
    void renderPlainLoop (int n, const RenderPlan& plan);
    void passHook (double loopBeats);
    void barHook (double position, double loopBeats);
    void logHeardFill();
    void crossfadeToDry (juce::AudioBuffer<float>& buffer, float target);
    void guardNonFinite (juce::AudioBuffer<float>& buffer);
    void announceValuesToHost();
    void cacheRawValues();
    float rawAt (int index) const { return rawValues[(size_t) index]->load(); }

    // Raw values of the 22 parameters in table order, resolved once so the audio
    // thread never builds a string key.
    std::array<std::atomic<float>*, 22> rawValues {};
    // The wrappers ask for it on every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillmoxProcessor)
};
