// The log a report sends, as the engine writes it: every line that names a loop, preset,
// folder or file of the user's goes with "<name>" in its place.
#include "harness/DrumTrack.h"
#include "harness/EditionFixture.h"
#include "harness/RecordingRig.h"
#include "loops/LoopFixtures.h"
#include "loops/StarterLoops.h"
#include "platform/Folders.h"
#include "platform/ScopedEnv.h"
#include "processor/StateBlobs.h"
#include "support/Report.h"

#include <gtest/gtest.h>

#include <functional>

using namespace LoopFixtures;

namespace
{
    constexpr double rate = 44100.0;
    // textsOf cuts this many characters off each line without looking at them, so the number has
    // to match the length of what the log puts before a line's text.
    constexpr int stampLength = 21;

    juce::StringArray textsOf (const juce::String& log)
    {
        juce::StringArray texts;
        for (const auto& line : juce::StringArray::fromLines (log))
            if (line.isNotEmpty())
                texts.add (line.substring (stampLength));
        return texts;
    }

    juce::String sentLog()
    {
        // Parsing the finished document gives back the log as a receiver would read it, with
        // JSON's escapes undone. Whatever the report should contain has to be logged before this
        // call.
        return juce::JSON::parse (Report::build ("QUILLMOX", "VST3", "It stopped"))["log"].toString();
    }

    class ReportOfALog : public EditionFixture
    {
    protected:
        void SetUp() override
        {
            EditionFixture::SetUp();
            Folders::redirectForTests (Folders::Kind::makerSettings, dir / "settings");
            Folders::redirectForTests (Folders::Kind::crashReports, dir / "no crash reports");
            QuillmoxProcessor::captureFolderForTests = dir / "QUILLMOX Captures";
            QuillmoxProcessor::presetFolderForTests = presets;
            StarterLoops::folderForTests = dir / "no starter loops";
            // proc is a member and so was built before SetUp ran. Its clock is replaced here,
            // ahead of the first tick, so that no tick mixes the machine's time with the test's.
            proc.clockForTests = [this] { return now; };
            proc.timerCallback(); // takes the first values over silently
        }
        void TearDown() override { StarterLoops::folderForTests = juce::File(); }

        juce::File sound (const juce::String& relative, double seconds = 2.0, float gain = 0.6f) const
        {
            // The arguments choose why a load fails: gain 0 gives silence, 0.05 seconds gives 2205
            // samples, and 0 seconds a file with none. The default two seconds make 88200 samples,
            // with the positions below half a second apart.
            const auto f = dir / relative;
            auto audio = bursts (1, (int) (seconds * rate), { 0, 22050, 44100, 66150 }, rate);
            audio.applyGain (gain);
            EXPECT_TRUE (writeWav (f, audio, rate));
            return f;
        }
        juce::File corrupt (const juce::String& relative) const
        {
            const auto f = dir / relative;
            f.getParentDirectory().createDirectory();
            EXPECT_TRUE (f.replaceWithText ("not a sound"));
            return f;
        }

        TempFolder dir;
        juce::File presets = dir / "QUILLMOX Presets";
        const ScopedEnv login { "USER", std::string ("kestrel") };
        double now = 100000.0;
        // Declared last and so destroyed first, while now, which its clock reads, and the
        // temporary folder are still there.
        QuillmoxProcessor proc { false };
    };
}

TEST_F (ReportOfALog, EveryLoadAndPresetLineSendsAMarkForTheName)
{
    const auto starter = StarterLoops::make (0)->name;
    const auto gone = sound ("Gone Kit.wav");

    // What the engine does (and, for the preset menu's lines, what the editor writes
    // before calling it), the line it logs and the line the report sends.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        // Both texts are only the start of a line, because what follows, such as a length, is not
        // fixed here. They are equal where the name is not the user's: ".Default" and the starter
        // loop go out unchanged.
        juce::String written;
        juce::String sent;
    };
    // The order counts: "a preset loaded" reads the file that "a preset saved" wrote. An ASSERT
    // that fails inside act leaves only that lambda, so the later cases still run.
    const Case cases[] {
        { "a file loop", [&] { ASSERT_TRUE (proc.loadFile (sound ("Secret Crate/Midnight Groove.wav"))); },
          "Loaded file: Midnight Groove (", "Loaded file: <name> (" },
        { "a file no reader takes", [&] { EXPECT_FALSE (proc.loadFile (corrupt ("Broken Take.wav"))); },
          "Shown: Can't open Broken Take.wav", "Shown: Can't open <name>" },
        { "a silent file", [&] { EXPECT_FALSE (proc.loadFile (sound ("Quiet Room.wav", 2.0, 0.0f))); },
          "Shown: Quiet Room.wav is silent", "Shown: <name> is silent" },
        { "a short file", [&] { EXPECT_FALSE (proc.loadFile (sound ("Tiny Blip.wav", 0.05))); },
          "Shown: Tiny Blip.wav is too short", "Shown: <name> is too short" },
        { "a file without samples", [&] { EXPECT_FALSE (proc.loadFile (sound ("Hollow Hit.wav", 0.0))); },
          "Shown: Hollow Hit.wav is empty", "Shown: <name> is empty" },
        { "an empty folder", [&] {
              ASSERT_TRUE ((dir / "Empty Crate").createDirectory());
              proc.loadFolder (dir / "Empty Crate");
          },
          "Shown: No sounds in Empty Crate", "Shown: No sounds in <name>" },
        { "a folder of broken sounds", [&] { corrupt ("Broken Crate/one.wav"); proc.loadFolder (dir / "Broken Crate"); },
          "Shown: No sounds open in Broken Crate", "Shown: No sounds open in <name>" },
        { "a preset saved", [&] {
              QuillmoxProcessor::move ("Save preset: Night Drive");
              EXPECT_EQ (proc.savePresetTo (presets.getChildFile ("Night Drive")), "");
          },
          "Move: Save preset: Night Drive", "Move: Save preset: <name>" },
        { "a preset loaded", [&] { proc.loadPreset (presets.getChildFile ("Night Drive")); },
          "Loaded preset Night Drive", "Loaded preset <name>" },
        { "a preset deleted", [&] { QuillmoxProcessor::move ("Delete preset Night Drive"); },
          "Move: Delete preset Night Drive", "Move: Delete preset <name>" },
        { "a preset that is not there", [&] { proc.loadPreset (presets.getChildFile ("Lost Set")); },
          "Shown: Can't read preset Lost Set", "Shown: Can't read preset <name>" },
        { "the saved default", [&] {
              EXPECT_EQ (proc.savePresetTo (presets.getChildFile (".Default")), "");
              proc.loadPreset (presets.getChildFile (".Default"));
          },
          "Loaded preset .Default", "Loaded preset .Default" },
        { "a project whose loop is gone", [&] {
              // The loop has to be loaded and saved into the state while its file exists; deleting
              // the file before the restore is what makes the state point to nothing.
              ASSERT_TRUE (proc.loadFile (gone));
              const auto blob = StateBlobs::save (proc);
              ASSERT_TRUE (gone.deleteFile());
              StateBlobs::restore (proc, blob);
          },
          "Shown: Missing: Gone Kit.wav", "Shown: Missing: <name>" },
        { "a starter loop, ours", [&] { proc.loadStarter (0); },
          "Loaded starter: " + starter + " (", "Loaded starter: " + starter + " (" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act();
        // A shown message is logged by the tick, not by the load, so each case needs a tick of its
        // own before the next message replaces it.
        now += 1000.0;
        proc.timerCallback(); // the shown message goes to the log
    }

    const auto written = textsOf (logFile.loadFileAsString());
    const auto sentText = sentLog();
    const auto sent = textsOf (sentText);
    auto hasLine = [] (const juce::StringArray& lines, const juce::String& start)
    {
        for (const auto& line : lines)
            if (line.startsWith (start))
                return true;
        return false;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (hasLine (written, c.written)) << "the engine wrote no line starting " << c.written;
        EXPECT_TRUE (hasLine (sent, c.sent)) << "the report sent no line starting " << c.sent;
    }

    for (const auto* name : { "Midnight Groove", "Broken Take", "Quiet Room", "Tiny Blip", "Hollow Hit", "Empty Crate",
                              "Broken Crate", "Night Drive", "Lost Set", "Gone Kit" })
    {
        // Finding the name in the written log proves that its absence from the report comes from
        // replacing it, not from a line that was never written. The names carry no extension, so
        // one left behind without its .wav is caught too.
        EXPECT_TRUE (logFile.loadFileAsString().contains (name)) << name;
        EXPECT_FALSE (sentText.contains (name)) << name;
    }
    EXPECT_FALSE (sentText.contains (dir.get().getFullPathName()));
    // A report that left out lines no case looks for would pass everything above; the equal counts
    // rule that out.
    EXPECT_EQ (sent.size(), written.size()) << "every line is sent";
}

// A capture names its file twice: where it was saved, and as the loop it became.
TEST_F (ReportOfALog, ACapturesFileNameIsSentAsAMark)
{
    RecordingRig rig (false, 48000.0);
    rig.play (DrumTrack::make (48000.0, 120.0, 6, 0));
    // 2.3 bars leave two complete ones for captureNow (0, 2). Those are the 8 beats in the log
    // line, and at 120 beats a minute they last 8 * 0.5 = 4.00 seconds, the figure in the loaded
    // line.
    rig.renderBars (2.3);
    rig.proc.captureNow (0, 2);
    ASSERT_TRUE (rig.renderUntil ([&] { return rig.loopLoaded(); }, 2.0));
    ASSERT_EQ (rig.captureFiles().size(), 1);
    const auto file = rig.captureFiles()[0];

    // The saved line has the file name with its extension, the loaded line without. The last check
    // of the test looks for the shorter form, which is part of the longer one, so it covers both.
    const auto written = logFile.loadFileAsString();
    ASSERT_TRUE (written.contains (" dB, saved " + file.getFileName()));
    ASSERT_TRUE (written.contains ("Loaded capture: " + file.getFileNameWithoutExtension() + " ("));

    const auto sentText = sentLog();
    const auto sent = textsOf (sentText);
    bool saved = false, loaded = false;
    for (const auto& line : sent)
    {
        saved = saved || (line.startsWith ("CAPTURE done: 8 beats, ") && line.endsWith (" dB, saved <name>"));
        loaded = loaded || (line.startsWith ("Loaded capture: <name> (") && line.endsWith (" beats, 4.00 s)"));
    }
    EXPECT_TRUE (saved);
    EXPECT_TRUE (loaded);
    EXPECT_FALSE (sentText.contains (file.getFileNameWithoutExtension()));
}
