#pragma once

#include "dice/Drive.h"
#include "dice/ShufflerFlavours.h"
#include "dice/Shuffler.h"
#include "loops/LoopData.h"
#include "loops/SliceMap.h"
#include "processor/Capture.h"
#include "processor/FillLog.h"
#include "processor/HeldFills.h"
#include "processor/Log.h"
#include "processor/PublishedTransport.h"
#include "processor/RetirePool.h"
#include "processor/RunningPosition.h"
#include "processor/SavedFill.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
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

    void timerCallback() override;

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
    // Non-zero: the seed the draws of setSliceFx start from, so tests can repeat them.
    static inline juce::int64 sliceFxSeedForTests = 0;

    // Where finished recordings go in this edition (not created here), and the
    // captures in it, newest first.
    static juce::File captureFolder();
    static juce::Array<juce::File> captureList();

    //==============================================================================
    // Presets (message thread): one folder per preset, directly inside presetFolder(),
    // holding the saved state as "<folder name>.quillmox" and a copy of the loop's sample.

    // Where presets live (not created here).
    static juce::File presetFolder();
    // The state file of a preset folder.
    static juce::File presetFile (const juce::File& presetFolder);
    // The preset folders that hold their state file, in natural name order; folders
    // whose names begin with "." (the default preset among them) are left out.
    static juce::Array<juce::File> presetList();
    // The start preset a new full-edition instance loads.
    static constexpr const char* defaultPresetName = ".Default";
    bool hasDefaultPreset() const;

    // The folder a name typed by the user saves to: its legal file name directly inside
    // presetFolder(). When the name gives none, folder is empty and error says why.
    struct PresetTarget
    {
        juce::File folder;
        juce::String error;
    };
    static PresetTarget presetFolderNamed (const juce::String& typedName);

    // Saves the state and the loop's sample into a preset folder: one presetFolderNamed
    // gives, or the default preset's. Empty on success, else the text to show.
    juce::String savePresetTo (const juce::File& presetFolder);
    // Applies a preset, keeping the view, the MIX choice and the bypass switch; a
    // failure goes into shownMessage.
    void loadPreset (const juce::File& presetFolder);

    // Test hook: asked before each file step of a preset save ("copy" the sample in under
    // a temporary name, "place" it under its own name, "write" the state file); that
    // step fails when it returns false.
    std::function<bool (const juce::String& step)> presetStepForTests;

    //==============================================================================
    // Edition and parameters. The trees are declared first so they are released last.
    const bool lite;
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<HiddenSettings> hiddenSet;

    // What the editors show and set.
    juce::String shownMessage;
    double uiScale = 0.0;
    bool advanced = false;
    juce::String presetPath;
    int captureBars = 0;
    bool loading = true;
    std::atomic<bool> mixWithTrack { false };
    std::atomic<bool> mixWithPinned { false };
    std::atomic<bool> mixWithLogged { false };
    std::atomic<bool> preview { false };
    std::atomic<bool> previewing { false };
    std::atomic<int> autoRolls { 0 };
    std::atomic<float> fillChaos { 0.0f };
    std::atomic<float> fillTranspose { 0.0f };
    std::atomic<int> patternVersion { 0 };

    // Recording.
    std::atomic<bool> liteThru { false };
    std::atomic<bool> thru { false };
    std::atomic<bool> capturing { false };

    // The song as the editors follow it (written by the audio thread).
    std::atomic<bool> playing { false };
    std::atomic<double> beatsPerBar { 4.0 };
    std::atomic<double> beatClock { 1000.0 };

    //==============================================================================
    // Saved state (message thread). getStateInformation and setStateInformation above
    // are the host's blob of this tree.

    // The tree the host blob and presets hold: both parameter sets, the loop, its region
    // and beats, the pattern, the starred bones and the view and recording choices.
    juce::ValueTree currentState();

    //==============================================================================
    // Loop, slices and the pattern engine.

    // Published together under loopLock, and copied under it by their readers. The
    // audio thread only ever tries the lock, once a block.
    std::shared_ptr<const LoopData> loop;
    std::shared_ptr<const SliceMap> slices;
    juce::SpinLock loopLock;

    Shuffler shuffler;

    // Publishes a new loop (taken over; null changes nothing) with its slices, both in
    // one step, so a block never plays one loop with another's map. pattern is a saved
    // "pattern" text, or empty to roll afresh unless KEEP is on.
    void setLoop (std::shared_ptr<const LoopData> newLoop, const juce::String& pattern);
    // Cuts the current loop by CUT and SENS, resets both Shufflers to the new slice
    // count, restores the text or rolls, publishes the map and starts a new pile.
    void rebuildSlices (const juce::String& pattern);

    //==============================================================================
    // Pattern edits (message thread).
    // Each writes the Shuffler's arrays by exchange (the audio thread plays on without a
    // lock), logs at once or through the debounced moves, and repaints the editors
    // through patternVersion when it changed something.
    void toggleLock (int step);
    void toggleMute (int slice);
    // The state a drag across the step row paints onto one step.
    void setStep (int step, bool locked, bool skipped);
    void setSliceDb (int slice, int db);
    void setSlicePitch (int slice, int semitones);
    // New effect masks for one slice, carried into the words of the steps that play it.
    void setSliceFx (int slice, int never, int always);
    // The user's roll (nothing rolls while KEEP is on).
    void rollNow();
    // Sets KEEP without the timer taking it for the user's switch.
    void setKeep (bool keep);
    // The LITE die's CHAOS and fill length; the caller rolls afterwards.
    void liteRandomize (bool afterCapture);
    // The names of an FxMask's families joined by "+", "none" for none.
    static juce::String fxNames (int mask);

    //==============================================================================
    // Loop operations (message thread).

    // The folder of sounds last opened (empty = none) and its sounds, in folder order.
    juce::File folder;
    juce::Array<juce::File> folderFiles;
    std::atomic<LoopKind> loopKind { LoopKind::drums };

    // Reads a file as the new loop; on failure the reader's text goes into shownMessage
    // and nothing else changes. True when the file became the loop.
    bool loadFile (const juce::File& file);
    // Makes the folder's sounds the current folder and loads the first one that loads.
    void loadFolder (const juce::File& newFolder);
    // The sounds a file loop steps through: the folder's when the file lies in it, else
    // the file's siblings. Empty for a starter loop or without a loop.
    juce::Array<juce::File> soundList() const;
    // Starter loop index, wrapping both ways.
    void loadStarter (int index);
    // The previous (< 0) or next loop: among the sounds, or among the starter loops.
    void stepLoop (int direction);
    // The next beat count the loop may count as: 4, 8, 16, 32 and its found count and twice that.
    void cycleLength();
    // Cuts the loop again from its whole file: samples [start, end).
    void setRegion (int start, int end);
    // Drums or percussion, with GROOVE following it and the effect switches turned on.
    void setLoopKind (LoopKind kind, bool = false);
    void clearLoop();
    // One log line naming the loop with its tempo, beats and length.
    void logLoop (const juce::String& what);

    //==============================================================================
    // THRU and CAPTURE, and finishing a recording (message thread).

    // Arms a recording from the next bar line: THRU, or in the full edition CAPTURE
    // (thruMode false: the dice play on while the track is recorded).
    void recStart (bool thruMode);
    // The click that ends a recording: the bar being recorded is its last.
    void stopThru();
    // Stops any recording and withdraws a grab, taking nothing.
    void recCancel();
    // Asks the audio thread for whole bars now (bars below 1: captureBars, or 4), ending
    // barsBack bars before the last bar line.
    void captureNow (int barsBack, int bars);
    // The LITE die: stops THRU, rolls the loop, or starts THRU when there is no loop.
    void liteClick();
    // The recording's status line in capitals; empty when no recording is on.
    juce::String recStatus() const;
    // Moves the given captures to the Trash (only those inside the captures folder);
    // when the loop was among them, the newest capture left becomes the loop.
    void trashCaptures (const juce::Array<juce::File>& files);

    // Timer steps, in the order the timer runs them: a grab's result becomes the loop;
    // a grab that does not come back is given up; the bar counter decides when a
    // recording's bars are complete and asks for them.
    void finishGrab();
    void checkGrabTimeout();
    void liteTimer();

    std::atomic<bool> grabPending { false };
    std::atomic<double> recStartBeat { -1.0 };
    std::atomic<double> recEndBeat { -1.0 };
    std::atomic<bool> recClickedOff { false };
    std::atomic<bool> recWaiting { false };


    //==============================================================================
    // The pile of past rolls.
    using SavedFill = ::SavedFill;
    using LoggedFill = ::LoggedFill;

    struct PileEntry
    {
        std::vector<int> steps;
        bool starred = false;
        int id = 0;
        std::vector<SavedFill> fills;
    };

    std::vector<PileEntry> pile;
    int pileVersion = 0;
    int currentBone = 0;

    static constexpr int maxBones = 24;          // after each filing
    static constexpr int maxBoneFills = 8;
    static constexpr int maxBoneNumber = 999999999;

    // The timer's pile steps, every tick in this order: file a new roll (or let the
    // current bone follow edits when there is none), then move the fills heard into it.
    void fileRoll();
    void noteFills();
    // The current bone takes the pattern's edits, unless the edited pattern is another bone's.
    void keepPileEdits();
    // Whether pile[index] holds exactly the pattern playing now.
    bool isCurrentPattern (int index) const;
    // Appends the starred bones of a saved "pile2" text, or of an older "pile" text given
    // as "old:" followed by it. Entries that do not fit the loop are skipped.
    void restorePile (const juce::String& text);
    // The starred bones as the "pile2" text the saved state keeps.
    juce::String pileText() const;

    // The fills of a bone brought back, replayed in turn at the next fill bars while the
    // pattern is still that roll's. Message thread.
    void holdFills (const std::vector<SavedFill>& fills, int roll);
    HeldFills heldFills;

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

    //==============================================================================
    // Drag-out render (message thread).

    // Renders a pattern (one step word per step, as the pile keeps them) of the loop
    // playing now as a seamless 24-bit WAV file, with the fills heard with the bone when
    // fills are on; returns the file's full path, empty when nothing was written. Blocks
    // until the file is written; refused on any thread but the message thread.
    juce::String renderPattern (const std::vector<int>& stepWords, int bone);
    // The folder renders go into (created by the render when missing).
    static juce::File renderFolder();
    // Sample frames of the render held in memory at a time; 0 = the usual amount.
    static inline int renderChunkForTests = 0;

    //==============================================================================
    // Looking inside, for tests and the offline host. The audio thread's state is read
    // between blocks on the thread that runs them; the rest on the message thread.
    const std::shared_ptr<const LoopData>& playedLoop() const noexcept { return audioLoop; }
    const std::shared_ptr<const SliceMap>& playedSlices() const noexcept { return audioSlices; }
    const PublishedTransport& transport() const noexcept { return published; }
    const RetirePool& retirePool() const noexcept { return retired; }
    const Shuffler& plainLoopShuffler() const noexcept { return plainShuffler; }
    int plannedFillBar() const noexcept { return fillBar; }
    int passesSinceRoll() const noexcept { return cyclesSinceRoll.load(); }
    double nextRenderPosition() const noexcept { return nextRenderBeat; }
    float bypassLevel() const noexcept { return bypassFade; }
    bool bypassComplete() const noexcept { return fullyBypassed; }
    bool nonFiniteSeen() const noexcept { return nanSeen.load(); }
    int driveLatency() const noexcept { return drive.latency(); }
    double preparedSampleRate() const noexcept { return sampleRate; }
    int rollCounter() const noexcept { return rollSeed.load(); }
    int cutSlicedAt() const noexcept { return slicesCut; }
    float sensSlicedAt() const noexcept { return sensSeen; }
    int cutPlayed() const noexcept { return audioCut.load(); }
    float chaosLastSeen() const noexcept { return chaosSeen; }
    int lastBoneNumberGiven() const noexcept { return lastBoneNumber; }
    int lastFiledRoll() const noexcept { return lastPiledRoll; }
    bool keepLastSeen() const noexcept { return keepSeen; }
    bool grooveLastSeen() const noexcept { return grooveSeen; }
    int flavoursLastSeen() const noexcept { return flavoursSeen; }
    // The "Move: " lines waiting out their rest: key -> { text, time }.
    const auto& movesWaiting() const noexcept { return pendingMoves; }
    // The debounced "Move: " entry (text, time) waiting under a key, or null.
    const auto* pendingMoveFor (const juce::String& key) const
    {
        const auto it = pendingMoves.find (key);
        return it != pendingMoves.end() ? &it->second : nullptr;
    }
    double recordingArmedAt() const noexcept { return recArmedBeat.load(); }
    double midBarTakeAt() const noexcept { return comeRoundBeat; }
    double grabGiveUpMs() const noexcept { return grabTimeoutMs; }

    // Milliseconds as the timer reads them, when set: tests age what waits instead of sleeping.
    std::function<double()> clockForTests;

    // The track history, for a grab asked of it as the timer asks.
    Capture& trackCapture() noexcept { return capture; }
    // The timer's side of the fill log: the next fill heard, if any.
    std::optional<LoggedFill> nextLoggedFill() { return fillLog.pop(); }

    //==============================================================================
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
    static BusesProperties stereoBuses (bool activeByDefault);

    // -1 in nextRenderBeat or plainNextBeat forces a restart. Positions before the song's
    // start (a track delay at bar 1, a host's count-in) are negative too and must not.
    static bool restartMarked (double expected) noexcept { return expected == -1.0; }

    // Loop hand-off. Message thread: both in one locked swap, the replaced ones retired.
    void publishLoop (std::shared_ptr<const LoopData> newLoop, std::shared_ptr<const SliceMap> newSlices);
    // Cuts a loop by CUT and SENS and sets both Shufflers up for the new map.
    std::shared_ptr<const SliceMap> sliceAndRoll (const LoopData& source, const juce::String& pattern);
    void startNewPile();

    // Saved state's own steps: the loop a restore names, the timer's view of the restored
    // parameters, and the loop keys a cleared loop takes out of the saved tree.
    void restoreLoop (const juce::ValueTree& state, const juce::String& pattern, const juce::String& starred);
    void takeOverRestoredValues();
    void forgetSavedLoop();

    // The audio path.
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

    //==============================================================================
    // Raw values of the 22 parameters in table order, resolved once so the audio
    // thread never builds a string key.
    std::array<std::atomic<float>*, 22> rawValues {};
    // The wrappers ask for it on every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    // Rolls: the seed counter both threads share, and what the timer last saw.
    std::atomic<int> rollSeed { 1 };
    // Every roll's own seed: the next count of the shared counter, spread over 32 bits.
    std::uint32_t nextRollSeed() noexcept { return ((std::uint32_t) rollSeed.fetch_add (1) + 1u) * 0x9E3779B1u; }
    std::atomic<int> cyclesSinceRoll { 0 };
    float chaosSeen = -1.0f;
    bool keepSeen = false;
    bool grooveSeen = true;
    int flavoursSeen = -1;

    // Slicing and the loop hand-off (message thread).
    RetirePool retired;
    int nextSliceMapId = 1;
    int slicesCut = -1;
    float sensSeen = 50.0f;
    std::atomic<int> audioCut { 0 };

    // Pile bookkeeping (message thread).
    int lastBoneNumber = 0;
    int lastPiledRoll = 0;
    void trimPile();

    // Pattern edits' own state (message thread).

    // Loop operations' own state (message thread).
    std::shared_ptr<const LoopData> currentLoop() const;

    // Presets: the full edition starts from the default preset when there is one.
    void loadDefaultPreset();

    // Recording's own state (message thread).
    int maxRecordBars() const;
    void liteGrab (int bars, int barsBack, const juce::String& reason);
    void takeBarsBeforeJump (int limit, double tempo);
    void rearmRecording();
    // Every recording flag off and the take forgotten; whether a recording was on.
    bool endRecording();
    void askGrab (bool beforeJump, bool waitForBars, int barsBack, int bars);
    void withdrawGrab();
    void finishTake (const Capture::Result& result);
    void failTake (const juce::String& message);
    std::atomic<double> recArmedBeat { 0.0 };
    double comeRoundBeat = -1.0;
    int comeRoundBars = 0;
    int cycleCountSeen = 0;
    int jumpCountSeen = 0;
    double grabAskedMs = 0.0;
    juce::int64 grabAskedBlock = 0;
    double grabTimeoutMs = 10000.0;
    // Every request gets a serial; a result whose serial is not the pending one's answers
    // a request that was withdrawn and is dropped.
    int grabSerial = 0;

    // The timer's own state (message thread).

    // Hosts may save and restore the state on a thread of their own while the timer ticks
    // on the message thread: a tick that saw a restore half done would roll for the
    // parameters it changed. The tick and both state calls take this lock; the audio
    // thread never does.
    juce::CriticalSection messageThreadWork;
    struct PendingMove
    {
        juce::String text;
        juce::uint32 time = 0;
    };
    // "Move: " lines waiting out their rest, in key order; a writer replaces its key's entry.
    std::map<juce::String, PendingMove> pendingMoves;
    void queueMove (const juce::String& key, const juce::String& text);
    // The millisecond counters the timer reads (the test clock when one is set).
    juce::uint32 nowMs() const;
    double nowMsHiRes() const;

    // The parameter-change log: what was last written, what was seen last and when.
    struct SeenParam
    {
        juce::String logged, pending;
        juce::uint32 time = 0;
    };
    std::map<juce::String, SeenParam> seenParams;
    bool advancedLogged = false;
    juce::String shownLogged;
    bool playingLogged = false, previewLogged = false, thruLogged = false;

    void logDueMoves (juce::uint32 now);
    void logParameterChanges (juce::uint32 now);
    void logChangedStates();
    void freeRetired();
    void resliceOrRollOnChanges();

    // Drag-out render's own state. The thread inside processBlock, null between blocks:
    // a render asked for from there is refused.
    std::atomic<juce::Thread::ThreadID> blockThread { nullptr };
    bool mayRender() const;

    // Between the threads.
    PublishedTransport published;
    FillLog fillLog;
    std::atomic<bool> nanSeen { false };
    std::atomic<bool> nanLogged { false };

    // Audio thread.
    double sampleRate = 48000.0;
    Capture capture;
    Drive drive;
    Shuffler plainShuffler;
    std::shared_ptr<const LoopData> audioLoop;
    std::shared_ptr<const SliceMap> audioSlices;
    bool wasPlaying = false;
    double expectedBeat = -1.0;
    double trackSoundSeconds = 0.0;
    juce::AudioBuffer<float> dryCopy, trackCopy, scratch;
    float bypassFade = 0.0f;
    bool fullyBypassed = false;
    juce::LinearSmoothedValue<float> mixRamp { 1.0f };
    juce::LinearSmoothedValue<float> trimRamp { 1.0f };
    double nextRenderBeat = -1.0;
    double previewBeat = 0.0;
    double plainNextBeat = -1.0;
    bool previewSeen = false;
    double loopPass = 0.0;
    RunningPosition songPosition;

    // Fills (audio thread).
    int fillBar = -1;
    LoggedFill currentFill;
    bool fillUnlogged = false;
    juce::Random fillRandom;
    juce::Random fillProbeRandom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillmoxProcessor)
};
