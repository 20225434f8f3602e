#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A WAV (RIFF or RF64) or AIFF file as its reader should see it: a header rebuilt from
// the file's format chunk, then the file's sample bytes, and nothing else.
//
// The framework's readers allocate what a metadata chunk claims and parse every entry in
// it before the first sample is read (a 48 KB file whose `smpl` chunk claims 16 MB takes
// seconds and a gigabyte). A loop needs none of it, so only the format and the samples
// get through. The samples are clamped to what the file holds: a file cut short, or one
// written as a stream whose sizes were never filled in, reads as the audio that is there.
class PcmFileView final : public juce::InputStream
{
public:
    // The view of a WAV or AIFF file; null when the file is neither, or when its chunk
    // list has no format chunk or breaks off (a chunk running past the file's end)
    // before the samples. A file whose chunks end cleanly without samples gets a view
    // with none, which its reader reports as empty.
    static std::unique_ptr<juce::InputStream> open (const juce::File& file);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int bytes) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    PcmFileView (juce::MemoryBlock header, std::unique_ptr<juce::FileInputStream> file, juce::int64 samplesStart,
                 juce::int64 samplesLength);

    juce::MemoryBlock header;
    std::unique_ptr<juce::FileInputStream> file;
    juce::int64 samplesStart, samplesLength;
    juce::int64 position = 0;
};
