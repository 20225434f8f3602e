#include "host/HostTool.h"

#include "host/HostOptions.h"
#include "host/InputTrack.h"
#include "host/OfflineHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    constexpr int bitDepth = 24;

    HostTool::Outcome failure (int status, const juce::String& message)
    {
        return { status, {}, "quillmox-host: " + message + "\n" };
    }

    // Written beside the target and moved over it only once it is known to be whole.
    bool writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
    {
        const auto path = target.getFullPathName();
        if (! target.getParentDirectory().createDirectory())
        {
            error = "cannot make the folder for " + path;
            return false;
        }

        const juce::TemporaryFile temp (target);
        const int channels = audio.getNumChannels();
        const int length = audio.getNumSamples();
        {
            auto stream = temp.getFile().createOutputStream();
            if (stream == nullptr || ! stream->openedOk())
            {
                error = "cannot write " + path;
                return false;
            }

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels,
                                                                                  bitDepth, {}, 0));
            if (writer == nullptr)
            {
                error = "cannot make a " + juce::String (bitDepth) + "-bit WAV writer for " + path;
                return false;
            }
            stream.release(); // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (audio, 0, length))
            {
                error = "writing " + path + " failed";
                return false;
            }
        }

        // The header and every sample frame must be there; a full disk shows up here.
        const auto minimumBytes = (juce::int64) 44 + (juce::int64) length * channels * (bitDepth / 8);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (temp.getFile().createInputStream().release(), true));
        if (temp.getFile().getSize() < minimumBytes || check == nullptr || check->lengthInSamples != length
            || (int) check->numChannels != channels)
        {
            error = "the file written for " + path + " is incomplete";
            return false;
        }
        check.reset();

        if (! temp.overwriteTargetFileWithTemporary())
        {
            error = "cannot move the render into " + path;
            return false;
        }
        return true;
    }

    juce::String parameterList (OfflineHost& host)
    {
        juce::String text;
        for (auto* p : host.getProcessor().getParameters())
            text << OfflineHost::idOf (*p) << "\t" << p->getName (1024) << "\t" << p->getCurrentValueAsText() << "\n";
        return text;
    }
}

HostTool::Outcome HostTool::run (const juce::StringArray& args)
{
    HostOptions options;
    juce::String error;
    if (! options.parse (args, error))
        return failure (2, error);

    if (options.help)
        return { 0, HostOptions::usage(), {} };

    auto host = options.inProcess() ? OfflineHost::inProcess (options.edition == "lite")
                                    : OfflineHost::loadPlugin (options.plugin, error);
    if (host == nullptr)
        return failure (2, error);

    for (const auto& s : options.settings)
        if (! host->setText (s.id, s.text, error))
            return failure (2, error + (options.inProcess() ? "" : " (see --list-params)"));

    if (options.listParams)
        return { 0, parameterList (*host), {} };

    host->setSampleRate (options.sampleRate);
    host->setBlockSize (options.blockSize);
    auto& transport = host->playHead();
    transport.setTempo (options.tempo);
    transport.setTimeSignature (options.sigNumerator, options.sigDenominator);
    transport.setPlaying (true);

    if (options.input != juce::File())
    {
        juce::AudioBuffer<float> track;
        if (! InputTrack::read (options.input, options.sampleRate, track, error, host->samplesForBars (options.bars)))
            return failure (2, error);
        host->setInput (std::move (track));
    }

    if (! host->renderBars (options.bars, error))
        return failure (1, error);

    const auto target = options.outputFile();
    const auto& rendered = host->getOutput();
    if (! writeWav (target, rendered, options.sampleRate, error))
        return failure (1, error);

    juce::String out;
    out << "Wrote " << options.bars << (options.bars == 1 ? " bar" : " bars") << " (" << rendered.getNumSamples()
        << " samples, " << juce::String (options.sampleRate, 0) << " Hz, " << rendered.getNumChannels()
        << " channels) to " << target.getFullPathName() << "\n";
    return { 0, out, {} };
}
