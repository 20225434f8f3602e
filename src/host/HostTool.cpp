/*
 * Carries out one command line and returns the exit status with the text for both output streams.
 * The run builds a host, either in process or round a loaded bundle, gives it the saved state,
 * then the settings, then the loop, and ends in one of three ways: a parameter list, a picture of
 * the editor or a rendered WAV. Status 2 stands for bad options or inputs, 1 for a run or a write
 * that failed. The processor's timerCallback is called by hand wherever its tick has to have
 * happened before the next step.
 */
#include "host/HostTool.h"

#include "host/EditorShot.h"
#include "host/HostOptions.h"
#include "host/InputTrack.h"
#include "host/OfflineHost.h"
#include "dice/WavWriter.h"
#include "loops/Loops.h"
#include "loops/StarterLoops.h"
#include "processor/PluginProcessor.h"

namespace
{
    // The out text stays empty, so lines gathered before a failure are dropped and only the
    // message is seen.
    HostTool::Outcome failure (int status, const juce::String& message)
    {
        return { status, {}, "quillmox-host: " + message + "\n" };
    }

    // Written beside the target and moved over it only once it is known to be whole.
    bool writeRender (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
    {
        const auto path = target.getFullPathName();
        if (! target.getParentDirectory().createDirectory())
        {
            error = "cannot make the folder for " + path;
            return false;
        }

        const juce::TemporaryFile temp (target);
        if (! writeWav (temp.getFile(), audio, sampleRate))
        {
            error = "cannot write a complete WAV file at " + path;
            return false;
        }

        if (! temp.overwriteTargetFileWithTemporary())
        {
            error = "cannot move the render into " + path;
            return false;
        }
        return true;
    }

    // Runs after the settings, so CUT and SENS slice the loop and CHAOS, GROOVE and the
    // effect switches roll it. Says what it played in one line.
    bool playLoop (QuillmoxProcessor& p, const HostOptions& options, juce::String& played, juce::String& error)
    {
        // The steps below build on each other: loop, step to a neighbour, roll, KEEP, locks. A
        // seed therefore rolls the loop that was stepped to, and KEEP and the locks apply to the
        // rolled pattern.
        std::shared_ptr<LoopData> loop;
        if (options.loop != juce::File())
        {
            loop = Loops::loadFile (options.loop, error);
            if (loop == nullptr)
            {
                error = "--loop: " + error;
                return false;
            }
            played = "Loop: " + loop->name + " (" + options.loop.getFullPathName() + ")";
        }
        else
        {
            // starter is 0 when not given, which makes loop 1 the default. make counts from 0, so
            // --starter 3 asks it for 2.
            const int number = juce::jmax (1, options.starter);
            loop = StarterLoops::make (number - 1);
            if (loop == nullptr)
            {
                error = "--starter: starter loop " + juce::String (number) + " cannot be read";
                return false;
            }
            played = "Loop: starter " + juce::String (number) + " of " + juce::String (StarterLoops::count()) + ", "
                     + loop->name;
        }
        // The name went into played above because loop is empty after this move.
        p.setLoop (std::move (loop), {});

        if (options.stepLoop != 0)
        {
            p.stepLoop (options.stepLoop);
            // Held just to read the name, after stepLoop has returned.
            const juce::SpinLock::ScopedLockType sl (p.loopLock);
            played << ", stepped " << (options.stepLoop > 0 ? "on" : "back") << " to "
                   << (p.loop != nullptr ? p.loop->name : juce::String ("no loop"));
        }

        if (options.rollSeed)
        {
            // The pointer is copied under the lock and used outside it. The copy keeps the slices
            // alive for the roll even if p.slices is replaced meanwhile, and the lock is not held
            // while rolling.
            std::shared_ptr<const SliceMap> map;
            {
                const juce::SpinLock::ScopedLockType sl (p.loopLock);
                map = p.slices;
            }
            p.shuffler.roll (p.chaos01(), *options.rollSeed, map.get(), p.grooveOn(), p.flavours());
            // The shuffler is rolled directly here, so the change of pattern has to be counted by
            // hand.
            ++p.patternVersion;
            played << ", rolled with seed " << juce::String ((juce::int64) *options.rollSeed);
        }

        if (options.keep)
            p.setKeep (true);
        // Steps count from 1 on the command line and from 0 in the array, so --lock 5 tests
        // locked[4]. The test matters because toggleLock on a step that is already locked, by a
        // repeat in the list for example, would open it again.
        for (int step : options.lockSteps)
            if (p.shuffler.locked[step - 1].load() == 0)
                p.toggleLock (step - 1);

        // A fresh LITE arms THRU, which sends the track out and mutes the loop; off, as a click would.
        if (p.lite)
            p.liteThru = false;

        played << "\n";
        return true;
    }

    // THRU or CAPTURE armed before the song starts, as the buttons would. LITE has only
    // THRU, which takes its bars by itself; for a given count the die is clicked during
    // the last of them, as a user would to finish it there.
    void armRecording (OfflineHost& host, QuillmoxProcessor& p, const HostOptions& options)
    {
        if (! options.records())
            return;
        // Set before recStart, so the count is in place when recording is armed.
        if (! p.lite && options.captureBars > 0)
            p.captureBars = options.captureBars;
        p.recStart (options.thru || p.lite);

        // Only LITE with a bar count needs the hook below.
        if (! p.lite || options.captureBars <= 0)
            return;
        // The hook holds p by reference, so the processor must live as long as the hook may be
        // called. clicked belongs to the lambda and keeps its value from one call to the next,
        // which is why it is mutable.
        host.setTickHook ([&p, bars = options.captureBars, clicked = false] () mutable
        {
            p.timerCallback();
            const double start = p.recStartBeat.load();
            const double bar = p.beatsPerBar.load();
            // A start below 0 means there is no start to count from yet. With 4 bars of 4 beats
            // and a start at beat 0, the click comes at the first tick at or after beat 12, where
            // the last bar begins. With 1 bar it comes as soon as the start is known. The
            // condition stays true afterwards, so clicked limits it to one click.
            if (! clicked && p.liteThru.load() && start >= 0.0 && p.beatClock.load() - start >= (bars - 1) * bar)
            {
                clicked = true;
                p.liteClick();
            }
        });
    }

    // --render-bone: the drag-out file of a bone the run filed, or (0) of the pattern
    // playing at its end, numbered as the editors number it.
    bool renderBone (QuillmoxProcessor& p, int number, juce::String& path, juce::String& error)
    {
        p.timerCallback(); // files the fills heard last, as the next tick would

        std::vector<int> steps;
        int bone = 0;
        if (number == 0)
        {
            // Reads the pattern as it stands after the tick above, each step's slice packed with
            // its effect into one int.
            for (int i = 0; i < p.shuffler.steps.load(); ++i)
                steps.push_back (StepFx::pack (p.shuffler.pattern[0][i].load(), p.shuffler.stepFx[i].load()));
            // Looks for the pattern's own number in the pile. It stays 0 when no entry matches,
            // and the last one wins if several do.
            for (size_t i = 0; i < p.pile.size(); ++i)
                if (p.isCurrentPattern ((int) i))
                    bone = p.pile[i].id;
        }
        else
        {
            // The numbers are gathered during the search so that the error can list what could
            // have been asked for.
            juce::StringArray numbers;
            for (const auto& entry : p.pile)
            {
                numbers.add (juce::String (entry.id));
                if (entry.id == number)
                    steps = entry.steps;
            }
            if (steps.empty())
            {
                error = "--render-bone: the pile holds no bone " + juce::String (number) + " (its bones: "
                        + (numbers.isEmpty() ? juce::String ("none") : numbers.joinIntoString (", ")) + ")";
                return false;
            }
            bone = number;
        }

        path = p.renderPattern (steps, bone);
        if (path.isEmpty())
        {
            error = "--render-bone: bone " + juce::String (bone) + " could not be rendered into "
                    + QuillmoxProcessor::renderFolder().getFullPathName();
            return false;
        }
        return true;
    }

    // The lines the run added to the log, as they stand there.
    juce::String logLinesSince (const juce::File& log, juce::int64 from)
    {
        // from is the log's length in bytes before the run. A log that is shorter now has been
        // replaced, so the old position means nothing and no lines are returned.
        juce::FileInputStream in (log);
        if (! in.openedOk() || in.getTotalLength() < from)
            return {};
        in.setPosition (from);
        return in.readEntireStreamAsString().removeCharacters ("\r");
    }

    // One line per parameter, separated by tabs. It is called after the state and settings went
    // in, so the values show their effect.
    juce::String parameterList (OfflineHost& host)
    {
        juce::String text;
        for (auto* p : host.getProcessor().getParameters())
            text << OfflineHost::idOf (*p) << "\t" << p->getName (1024) << "\t" << p->getCurrentValueAsText() << "\n";
        return text;
    }
}

// beforeRender may be empty. It is called once recording is armed, just before the bars are
// rendered, and not at all for the help, the list or the shot.
HostTool::Outcome HostTool::run (const juce::StringArray& args, const std::function<void (OfflineHost&)>& beforeRender)
{
    HostOptions options;
    juce::String error;
    if (! options.parse (args, error))
        return failure (2, error);

    // Comes after the parse, so a wrong command line is reported even when it asks for help.
    if (options.help)
        return { 0, HostOptions::usage(), {} };

    auto host = options.inProcess() ? OfflineHost::inProcess (options.edition == "lite")
                                    : OfflineHost::loadPlugin (options.plugin, error);
    if (host == nullptr)
        return failure (2, error);

    juce::MemoryBlock state;
    // An empty file is refused like an unreadable one, because from here on an empty block means
    // that no state was given.
    if (options.state != juce::File() && (! options.state.loadFileAsData (state) || state.isEmpty()))
        return failure (2, "--state: cannot read " + options.state.getFullPathName());

    // Takes the host as an argument because the settings may go to the real one or to the one that
    // only makes a state. It stops at the first that fails, with the reason in error.
    auto applySettings = [&options, &error] (OfflineHost& h)
    {
        for (const auto& s : options.settings)
            if (! h.setText (s.id, s.text, error))
                return false;
        return true;
    };

    juce::String out;
    // Null for a loaded bundle, whose processor can only be reached through what any plug-in
    // offers.
    auto* ours = host->quillmox();
    if (ours == nullptr && options.choosesLoop())
    {
        // A loaded plug-in gets its loop the way a host hands over a project: through a
        // saved state, made in process by the same edition from the same settings.
        auto maker = OfflineHost::inProcess (host->getProcessor().getName() == "QUILLMOX LITE");
        // The state goes in before the settings, so that --set changes what was restored and is
        // not overwritten by it.
        if (! state.isEmpty())
            maker->setState (state);
        if (! applySettings (*maker))
            return failure (2, error);
        auto& p = *maker->quillmox();
        p.timerCallback();
        if (! playLoop (p, options, out, error))
            return failure (2, error);
        // The state already holds the settings and the loop, so nothing more is applied to the
        // loaded plug-in. The maker is gone after this block.
        host->setState (maker->getState());
    }
    else
    {
        if (! state.isEmpty())
            host->setState (state);
        if (! applySettings (*host))
            return failure (2, error + (options.inProcess() ? "" : " (see --list-params)"));

        if (ours != nullptr)
        {
            // The message thread takes the settings over (and rolls for them) before the
            // loop comes, as it would have in a host long before the song starts.
            ours->timerCallback();
            // Without a state there is always a loop, starter 1 if none was named. With a state,
            // its own loop stays unless the command line chooses one.
            if (state.isEmpty() || options.choosesLoop())
            {
                if (! playLoop (*ours, options, out, error))
                    return failure (2, error);
            }
            else
            {
                const juce::SpinLock::ScopedLockType sl (ours->loopLock);
                out << "Loop: " << (ours->loop != nullptr ? ours->loop->name : juce::String ("none")) << ", from the state\n";
            }
        }
    }

    // Returns without out, so the list is the only thing printed and a script can read it line by
    // line.
    if (options.listParams)
        return { 0, parameterList (*host), {} };

    // Rate, block size, tempo and signature must all be set before the host is started or asked
    // how long the bars are.
    host->setSampleRate (options.sampleRate);
    host->setBlockSize (options.blockSize);
    auto& transport = host->playHead();
    transport.setTempo (options.tempo);
    transport.setTimeSignature (options.sigNumerator, options.sigDenominator);
    transport.setPlaying (true);

    if (options.editorShot != juce::File())
    {
        // Prepared first, as a host prepares a plug-in before it shows its editor.
        if (! host->start (error))
            return failure (1, error);
        juce::String said;
        if (! EditorShot::take (host->getProcessor(), options.editorShot, said, error))
            return failure (1, error);
        return { 0, out + said, {} };
    }

    if (options.input != juce::File())
    {
        juce::AudioBuffer<float> track;
        // Read at the render's rate and limited to the samples the bars need, so a long track is
        // not loaded beyond them.
        if (! InputTrack::read (options.input, options.sampleRate, track, error, host->samplesForBars (options.bars)))
            return failure (2, error);
        host->setInput (std::move (track));
    }

    // The log's length and the list of captures are taken before anything is armed; what is there
    // beyond them afterwards came from this run.
    const auto log = Log::file();
    const auto logStart = log.getSize();
    const auto capturesBefore = QuillmoxProcessor::captureList();
    if (ours != nullptr)
        armRecording (*host, *ours, options);

    if (beforeRender)
        beforeRender (*host);

    if (! host->renderBars (options.bars, error))
        return failure (1, error);

    if (options.records())
    {
        out << logLinesSince (log, logStart);
        for (const auto& f : QuillmoxProcessor::captureList())
            if (! capturesBefore.contains (f))
                out << "Capture: " << f.getFullPathName() << "\n";
    }

    const auto target = options.outputFile();
    const auto& rendered = host->getOutput();
    if (! writeRender (target, rendered, options.sampleRate, error))
        return failure (1, error);

    if (options.saveState != juce::File())
    {
        // Fetched after the render, so it holds what the run changed, such as a recorded loop.
        const auto saved = host->getState();
        const juce::TemporaryFile temp (options.saveState);
        // The order matters: the temporary file so far has only a name, and its folder must exist
        // before replaceWithData creates it. An older state file is replaced only by a complete
        // one.
        if (! options.saveState.getParentDirectory().createDirectory() || ! temp.getFile().replaceWithData (saved.getData(), saved.getSize())
            || ! temp.overwriteTargetFileWithTemporary())
            return failure (1, "cannot write the state to " + options.saveState.getFullPathName());
        out << "Saved the state (" << (int) saved.getSize() << " bytes) to " << options.saveState.getFullPathName() << "\n";
    }

    out << "Wrote " << options.bars << (options.bars == 1 ? " bar" : " bars") << " (" << rendered.getNumSamples()
        << " samples, " << juce::String (options.sampleRate, 0) << " Hz, " << rendered.getNumChannels()
        << " channels) to " << target.getFullPathName() << "\n";

    // Last because renderBone ticks the processor once more, which must not show in the state
    // saved above. If it fails, the status is 1 although the WAV is already written.
    if (options.renderBone >= 0 && ours != nullptr)
    {
        juce::String path;
        if (! renderBone (*ours, options.renderBone, path, error))
            return failure (1, error);
        out << "Render: " << path << "\n";
    }
    return { 0, out, {} };
}
