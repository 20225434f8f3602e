#include "loops/PcmFileView.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
    using juce::int64;
    using juce::uint32;
    using juce::uint64;

    // A size a streaming writer never came back to fill in.
    constexpr uint64 unfilled32 = 0xFFFFFFFFu;
    constexpr uint64 unfilled64 = ~(uint64) 0;
    // Real format chunks hold 16 to 40 bytes (an AIFF's COMM up to 278 with its codec's
    // name) and the readers read no more than that, so a longer one keeps this much.
    constexpr uint32 formatBytesKept = 1024;
    // Real files hold a handful of chunks; a list longer than this is not a loop file.
    constexpr int mostChunks = 4096;
    // The AIFF reader takes the FORM size as a signed 32-bit number.
    constexpr int64 largestAiffForm = 0x7FFFFFFF;
    // What the WAV reader needs of an RF64 file's size chunk: RIFF size, data size,
    // sample count and an empty table.
    constexpr uint32 ds64Bytes = 28;

    bool readAt (juce::InputStream& in, int64 at, void* into, int count)
    {
        return in.setPosition (at) && in.read (into, count) == count;
    }

    bool isId (const char* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

    // The chunk's claim, counted from its body's start and clamped to the file.
    int64 heldBytes (uint64 claim, int64 body, int64 fileEnd)
    {
        return (int64) std::min<uint64> (claim, (uint64) std::max<int64> (0, fileEnd - body));
    }

    enum class WalkEnd { stopped, endOfFile, brokenOff };

    // Steps through a chunk list from `from`. visit (id, claim, bodyStart) returns the
    // number of body bytes to step over, or -1 to stop. Bodies are padded to even
    // lengths. A chunk running past the file's end breaks the list off: nothing after it
    // can be found.
    template <typename Visit>
    WalkEnd walkChunks (juce::InputStream& in, int64 from, int64 fileEnd, bool bigEndian, Visit&& visit)
    {
        int64 at = from;
        for (int count = 0; count < mostChunks; ++count)
        {
            char head[8];
            if (at + 8 > fileEnd)
                return WalkEnd::endOfFile;
            if (! readAt (in, at, head, 8))
                return WalkEnd::brokenOff;

            const uint64 claim = bigEndian ? juce::ByteOrder::bigEndianInt (head + 4)
                                           : juce::ByteOrder::littleEndianInt (head + 4);
            const int64 body = at + 8;
            const int64 skip = visit (head, claim, body);
            if (skip < 0)
                return WalkEnd::stopped;
            if ((uint64) skip > (uint64) (fileEnd - body))
                return WalkEnd::brokenOff;
            at = body + skip + (skip & 1);
        }
        return WalkEnd::brokenOff;
    }

    // The first bytes of a format chunk found inside the file, or nothing.
    std::optional<juce::MemoryBlock> formatChunk (juce::InputStream& in, uint64 claim, int64 body, int64 fileEnd,
                                                  uint64 smallest)
    {
        if (claim < smallest || heldBytes (claim, body, fileEnd) < (int64) claim)
            return std::nullopt;
        juce::MemoryBlock bytes ((size_t) std::min<uint64> (claim, formatBytesKept));
        if (! readAt (in, body, bytes.getData(), (int) bytes.getSize()))
            return std::nullopt;
        return bytes;
    }

    struct Layout
    {
        juce::MemoryBlock header;
        int64 samplesStart = 0, samplesLength = 0;
    };

    // RIFF or RF64 WAVE, shown to the reader as RF64 (its 64-bit sizes hold any length):
    // the size chunk, the format chunk, then the samples.
    std::optional<Layout> wavLayout (juce::InputStream& in, int64 fileEnd, bool rf64, uint64 riffClaim)
    {
        int64 firstChunk = 12;
        uint64 riffSize = riffClaim, ds64Data = 0;
        if (rf64)
        {
            char ds64[24];
            if (! readAt (in, 12, ds64, sizeof (ds64)) || ! isId (ds64, "ds64")
                || juce::ByteOrder::littleEndianInt (ds64 + 4) < ds64Bytes)
                return std::nullopt;
            const uint32 size = juce::ByteOrder::littleEndianInt (ds64 + 4);
            riffSize = juce::ByteOrder::littleEndianInt64 (ds64 + 8);
            ds64Data = juce::ByteOrder::littleEndianInt64 (ds64 + 16);
            firstChunk = 20 + (int64) size + (size & 1);
        }
        // A streamed file's RIFF size is all ones or 0, or covers only the header.
        const bool riffUnfilled = riffSize == 0 || riffSize == unfilled32 || riffSize == unfilled64;
        const uint64 riffEnd = riffUnfilled ? 0 : std::min<uint64> (riffSize, unfilled64 - 8) + 8;

        std::optional<juce::MemoryBlock> format;
        bool haveSamples = false;
        int64 samplesStart = 0, samplesLength = 0;

        const auto end = walkChunks (in, firstChunk, fileEnd, false, [&] (const char* id, uint64 claim, int64 body) -> int64
        {
            auto skip = (int64) claim;
            if (isId (id, "fmt ") && ! format.has_value())
            {
                format = formatChunk (in, claim, body, fileEnd, 16);
            }
            else if (isId (id, "data") && ! haveSamples)
            {
                const uint64 data = rf64 && claim == unfilled32 ? ds64Data : claim;
                // All ones, or 0 where the RIFF size says nothing follows: a writer that
                // streamed the file; its samples run to the file's end.
                const bool unfilled = data == unfilled32 || data == unfilled64
                                   || (data == 0 && riffEnd <= (uint64) body);
                samplesStart = body;
                samplesLength = heldBytes (unfilled ? unfilled64 : data, body, fileEnd);
                haveSamples = true;
                skip = samplesLength;
            }
            return format.has_value() && haveSamples ? -1 : skip;
        });

        if (! format.has_value() || (! haveSamples && end == WalkEnd::brokenOff))
            return std::nullopt;

        const auto formatSize = (uint32) format->getSize();
        const int64 headerSize = 12 + 8 + ds64Bytes + 8 + formatSize + (formatSize & 1) + 8;

        Layout layout;
        layout.samplesStart = samplesStart;
        layout.samplesLength = samplesLength;
        juce::MemoryOutputStream out;
        out.write ("RF64", 4);
        out.writeInt (-1);
        out.write ("WAVE", 4);
        out.write ("ds64", 4);
        out.writeInt ((int) ds64Bytes);
        out.writeInt64 (headerSize - 8 + samplesLength);
        out.writeInt64 (samplesLength);
        out.writeInt64 (0);
        out.writeInt (0);
        out.write ("fmt ", 4);
        out.writeInt ((int) formatSize);
        out.write (format->getData(), format->getSize());
        if ((formatSize & 1) != 0)
            out.writeByte (0);
        out.write ("data", 4);
        out.writeInt (-1);
        layout.header = out.getMemoryBlock();
        return layout;
    }

    // AIFF or AIFF-C: COMM, its frame count cut to the sound that is there, then SSND.
    std::optional<Layout> aiffLayout (juce::InputStream& in, int64 fileEnd, const char* formType)
    {
        std::optional<juce::MemoryBlock> common;
        bool haveSound = false;
        int64 soundStart = 0, soundLength = 0;

        const auto end = walkChunks (in, 12, fileEnd, true, [&] (const char* id, uint64 claim, int64 body) -> int64
        {
            auto skip = (int64) claim;
            if (isId (id, "COMM") && ! common.has_value())
            {
                common = formatChunk (in, claim, body, fileEnd, 18);
            }
            else if (isId (id, "SSND") && ! haveSound)
            {
                // An offset and a block size come first; the sound starts `offset` bytes after them.
                char offsets[8];
                const bool readable = claim >= 8 && readAt (in, body, offsets, 8);
                const int64 offset = readable ? (int64) juce::ByteOrder::bigEndianInt (offsets) : 0;
                soundStart = body + 8 + offset;
                const int64 claimed = std::max<int64> (0, (int64) claim - 8 - offset);
                soundLength = std::min (claimed, std::max<int64> (0, fileEnd - soundStart));
                haveSound = true;
                skip = heldBytes (claim, body, fileEnd);
            }
            return common.has_value() && haveSound ? -1 : skip;
        });

        if (! common.has_value() || (! haveSound && end == WalkEnd::brokenOff))
            return std::nullopt;

        const auto commonSize = (uint32) common->getSize();
        const int64 headerSize = 12 + 8 + commonSize + (commonSize & 1) + 16;
        soundLength = std::min (soundLength, largestAiffForm + 8 - headerSize);

        // The reader takes COMM's frame count as the length; it may claim more than is there.
        auto* c = static_cast<char*> (common->getData());
        const uint32 bytesPerFrame = ((uint32) juce::ByteOrder::bigEndianShort (c)
                                      * (uint32) juce::ByteOrder::bigEndianShort (c + 6)) >> 3;
        if (bytesPerFrame > 0)
        {
            const auto frames = std::min<uint64> (juce::ByteOrder::bigEndianInt (c + 2),
                                                  (uint64) soundLength / bytesPerFrame);
            const auto bigEndianFrames = juce::ByteOrder::swapIfLittleEndian ((uint32) frames);
            std::memcpy (c + 2, &bigEndianFrames, 4);
        }

        Layout layout;
        layout.samplesStart = soundStart;
        layout.samplesLength = soundLength;
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        out.writeIntBigEndian ((int) (headerSize - 8 + soundLength));
        out.write (formType, 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian ((int) commonSize);
        out.write (common->getData(), common->getSize());
        if ((commonSize & 1) != 0)
            out.writeByte (0);
        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) (8 + soundLength));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        layout.header = out.getMemoryBlock();
        return layout;
    }
}

//==============================================================================
std::unique_ptr<juce::InputStream> PcmFileView::open (const juce::File& file)
{
    auto in = file.createInputStream();
    if (in == nullptr)
        return nullptr;
    const int64 fileEnd = in->getTotalLength();

    char form[12];
    if (fileEnd < 12 || ! readAt (*in, 0, form, 12))
        return nullptr;

    std::optional<Layout> layout;
    const bool rf64 = isId (form, "RF64");
    if ((rf64 || isId (form, "RIFF")) && isId (form + 8, "WAVE"))
        layout = wavLayout (*in, fileEnd, rf64, juce::ByteOrder::littleEndianInt (form + 4));
    else if (isId (form, "FORM") && (isId (form + 8, "AIFF") || isId (form + 8, "AIFC")))
        layout = aiffLayout (*in, fileEnd, form + 8);

    if (! layout.has_value())
        return nullptr;
    return std::unique_ptr<juce::InputStream> (new PcmFileView (std::move (layout->header), std::move (in),
                                                               layout->samplesStart, layout->samplesLength));
}

PcmFileView::PcmFileView (juce::MemoryBlock headerToUse, std::unique_ptr<juce::FileInputStream> source,
                          juce::int64 start, juce::int64 length)
    : header (std::move (headerToUse)), file (std::move (source)), samplesStart (start), samplesLength (length)
{
}

juce::int64 PcmFileView::getTotalLength()
{
    return (juce::int64) header.getSize() + samplesLength;
}

bool PcmFileView::isExhausted()
{
    return position >= getTotalLength();
}

juce::int64 PcmFileView::getPosition()
{
    return position;
}

bool PcmFileView::setPosition (juce::int64 newPosition)
{
    position = std::clamp<juce::int64> (newPosition, 0, getTotalLength());
    return true;
}

int PcmFileView::read (void* destination, int bytes)
{
    auto* out = static_cast<char*> (destination);
    const auto headerSize = (juce::int64) header.getSize();
    int done = 0;

    while (done < bytes && position < getTotalLength())
    {
        int got = 0;
        if (position < headerSize)
        {
            got = (int) std::min<juce::int64> (bytes - done, headerSize - position);
            std::memcpy (out + done, static_cast<const char*> (header.getData()) + position, (size_t) got);
        }
        else
        {
            const auto offset = position - headerSize;
            const auto wanted = (int) std::min<juce::int64> (bytes - done, samplesLength - offset);
            if (! file->setPosition (samplesStart + offset))
                break;
            got = file->read (out + done, wanted);
            if (got <= 0)
                break;
        }
        done += got;
        position += got;
    }
    return done;
}
