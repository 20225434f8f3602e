/*
 * Turns a compressed audio stream into a reader that serves samples from memory. createReaderFor
 * runs a Decoder over the JUCE stream: FFmpeg pulls bytes through readPacket and seekStream,
 * packets become frames, and a resampler converts the frames to planar floats. The first frame
 * fixes the output rate, channel layout and sample limit, and later frames are converted to fit
 * them. The finished channel vectors are then moved into an FfmpegReader, which does no decoding
 * of its own.
 */
#include "loops/FfmpegAudioFormat.h"

#if JUCE_LINUX

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{
    // Demuxers allowed to parse a file: MP3, MP4/M4A (FFmpeg's "mov"), ADTS AAC, CAF.
    constexpr const char* allowedDemuxers = "mp3,mov,aac,caf";
    constexpr int ioBufferBytes = 32768;

    // A second filter behind the demuxer list, since an allowed container can carry codecs outside
    // this set. decode passes over a stream with any other id.
    bool isAllowedCodec (AVCodecID id)
    {
        switch (id)
        {
            case AV_CODEC_ID_MP3:
            case AV_CODEC_ID_AAC:
            case AV_CODEC_ID_ALAC:
            case AV_CODEC_ID_PCM_S8:
            case AV_CODEC_ID_PCM_U8:
            case AV_CODEC_ID_PCM_S16LE:
            case AV_CODEC_ID_PCM_S16BE:
            case AV_CODEC_ID_PCM_S24LE:
            case AV_CODEC_ID_PCM_S24BE:
            case AV_CODEC_ID_PCM_S32LE:
            case AV_CODEC_ID_PCM_S32BE:
            case AV_CODEC_ID_PCM_F32LE:
            case AV_CODEC_ID_PCM_F32BE:
            case AV_CODEC_ID_PCM_F64LE:
            case AV_CODEC_ID_PCM_F64BE:
            case AV_CODEC_ID_PCM_ALAW:
            case AV_CODEC_ID_PCM_MULAW:
            case AV_CODEC_ID_ADPCM_IMA_QT:
                return true;
            default:
                return false;
        }
    }

    // FFmpeg's read callback. A count of 0 or less becomes AVERROR_EOF, because FFmpeg does not
    // take 0 as the end of a stream. A read error therefore looks like a file that stops early.
    int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto* stream = static_cast<juce::InputStream*> (opaque);
        const int got = stream->read (buffer, size);
        return got > 0 ? got : AVERROR_EOF;
    }

    // FFmpeg's seek callback, returning the new absolute position or a negative error code.
    // AVSEEK_SIZE moves nothing and asks for the stream's length.
    int64_t seekStream (void* opaque, int64_t offset, int whence)
    {
        auto* stream = static_cast<juce::InputStream*> (opaque);
        // AVSEEK_FORCE may be or-ed into whence; left in, it would keep whence from matching the
        // cases below.
        whence &= ~AVSEEK_FORCE;
        const auto total = stream->getTotalLength();

        if (whence == AVSEEK_SIZE)
            return total >= 0 ? total : AVERROR (ENOSYS);

        int64_t target = 0;
        switch (whence)
        {
            case SEEK_SET: target = offset; break;
            case SEEK_CUR: target = stream->getPosition() + offset; break;
            case SEEK_END:
                if (total < 0)
                    return AVERROR (ENOSYS);
                target = total + offset;
                break;
            default: return AVERROR (EINVAL);
        }
        if (target < 0)
            return AVERROR (EINVAL);
        return stream->setPosition (target) ? target : AVERROR (EIO);
    }

    // The buffer is freed through io->buffer, not through the pointer first passed in, because
    // FFmpeg may have replaced it. It goes first, since avio_context_free leaves it alone and the
    // pointer to it would be lost.
    struct IoDeleter
    {
        void operator() (AVIOContext* io) const
        {
            av_freep (&io->buffer);
            avio_context_free (&io);
        }
    };
    struct FormatDeleter { void operator() (AVFormatContext* f) const { avformat_close_input (&f); } };
    struct CodecDeleter { void operator() (AVCodecContext* c) const { avcodec_free_context (&c); } };
    struct PacketDeleter { void operator() (AVPacket* p) const { av_packet_free (&p); } };
    struct FrameDeleter { void operator() (AVFrame* f) const { av_frame_free (&f); } };
    struct SwrDeleter { void operator() (SwrContext* s) const { swr_free (&s); } };

    // Layouts with no channel order are read as the default order for their count.
    AVChannelLayout orderedLayout (const AVChannelLayout& layout)
    {
        // The copy may allocate for a custom channel map, so the caller must uninit the result.
        AVChannelLayout result {};
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default (&result, layout.nb_channels);
        else if (av_channel_layout_copy (&result, &layout) < 0)
            av_channel_layout_default (&result, layout.nb_channels);
        return result;
    }

    // The decoded samples of one stream, converted to float at its first frame's rate.
    class Decoder
    {
    public:
        explicit Decoder (double secondsToDecode) : seconds (secondsToDecode) {}

        ~Decoder()
        {
            av_channel_layout_uninit (&outLayout);
            av_channel_layout_uninit (&inLayout);
        }

        // Fills rate and channels; true means at least one sample came out. A failure partway
        // through still returns true if samples were already decoded, so the earlier part of the
        // file is kept. One Decoder serves one stream, as nothing is reset here.
        bool decode (juce::InputStream& in)
        {
            auto* buffer = static_cast<uint8_t*> (av_malloc (ioBufferBytes));
            if (buffer == nullptr)
                return false;
            // Declared before format so that it is destroyed after it: pb must stay valid until
            // the input is closed.
            std::unique_ptr<AVIOContext, IoDeleter> io (avio_alloc_context (buffer, ioBufferBytes, 0, &in,
                                                                            readPacket, nullptr, seekStream));
            if (io == nullptr)
            {
                av_free (buffer);
                return false;
            }

            AVFormatContext* rawFormat = avformat_alloc_context();
            if (rawFormat == nullptr)
                return false;
            rawFormat->pb = io.get();
            // Marks pb as the caller's, so avformat_close_input leaves it for IoDeleter.
            rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;

            AVDictionary* options = nullptr;
            av_dict_set (&options, "format_whitelist", allowedDemuxers, 0);
            const int opened = avformat_open_input (&rawFormat, "", nullptr, &options);
            // avformat_open_input leaves the options it did not use in the dictionary, so it is
            // freed on success and failure alike.
            av_dict_free (&options);
            if (opened < 0)
                return false; // avformat_open_input freed the context
            std::unique_ptr<AVFormatContext, FormatDeleter> format (rawFormat);

            // The first audio stream we know how to decode; the rest (cover art...) is skipped.
            int streamIndex = -1;
            // Later audio streams are discarded too, as streamIndex is set by then: cover art,
            // AAC, AAC gives streamIndex 1 and discards 0 and 2.
            for (unsigned i = 0; i < format->nb_streams; ++i)
            {
                auto* st = format->streams[i];
                if (streamIndex < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO
                    && isAllowedCodec (st->codecpar->codec_id))
                    streamIndex = (int) i;
                else
                    st->discard = AVDISCARD_ALL;
            }
            if (streamIndex < 0)
                return false;

            auto* stream = format->streams[streamIndex];
            const AVCodec* codec = avcodec_find_decoder (stream->codecpar->codec_id);
            if (codec == nullptr)
                return false;
            std::unique_ptr<AVCodecContext, CodecDeleter> context (avcodec_alloc_context3 (codec));
            if (context == nullptr || avcodec_parameters_to_context (context.get(), stream->codecpar) < 0)
                return false;
            context->pkt_timebase = stream->time_base;
            if (avcodec_open2 (context.get(), codec, nullptr) < 0)
                return false;

            std::unique_ptr<AVPacket, PacketDeleter> packet (av_packet_alloc());
            std::unique_ptr<AVFrame, FrameDeleter> frame (av_frame_alloc());
            if (packet == nullptr || frame == nullptr)
                return false;

            // Ends at the sample limit, on a failed frame or when no packet can be read. A packet
            // that was read holds a reference, so each way on from there unrefs it.
            while (! full() && ! failed)
            {
                if (av_read_frame (format.get(), packet.get()) < 0)
                    break;
                if (packet->stream_index == streamIndex)
                {
                    const int sent = avcodec_send_packet (context.get(), packet.get());
                    // A damaged packet is passed over; anything else ends the stream.
                    if (sent < 0 && sent != AVERROR_INVALIDDATA)
                    {
                        av_packet_unref (packet.get());
                        break;
                    }
                    // Emptying the decoder after each packet makes room for the next one; a full
                    // decoder would refuse it and end the loop.
                    receiveFrames (*context, *frame);
                }
                av_packet_unref (packet.get());
            }

            if (! full() && ! failed)
            {
                // The null packet makes the decoder give up the frames it held back. The resampler
                // is drained last because those frames pass through it first.
                avcodec_send_packet (context.get(), nullptr);
                receiveFrames (*context, *frame);
                drainResampler();
            }

            return rate > 0 && length() > 0;
        }

        double rate = 0.0;
        std::vector<std::vector<float>> channels;

        juce::int64 length() const { return channels.empty() ? 0 : (juce::int64) channels[0].size(); }

    private:
        // limit is 0 until start has run and then means no limit; otherwise decoding would stop
        // before its first frame.
        bool full() const { return limit > 0 && length() >= limit; }

        void receiveFrames (AVCodecContext& context, AVFrame& frame)
        {
            while (! full() && ! failed && avcodec_receive_frame (&context, &frame) == 0)
            {
                take (frame);
                av_frame_unref (&frame);
            }
        }

        void take (const AVFrame& frame)
        {
            if (frame.nb_samples <= 0)
                return;

            // A rate of 0 marks the first frame, which sets up the output.
            if (rate <= 0.0 && ! start (frame))
            {
                failed = true;
                return;
            }

            // inRate starts at 0, so the first frame does not match and configure builds the first
            // resampler.
            const bool sameInput = frame.format == inFormat && frame.sample_rate == inRate
                                && av_channel_layout_compare (&frame.ch_layout, &inLayout) == 0;
            if (! sameInput && ! configure (frame))
            {
                failed = true;
                return;
            }

            // An upper bound that also counts samples the resampler still holds, so the planes in
            // convert are large enough.
            const int room = swr_get_out_samples (resampler.get(), frame.nb_samples);
            if (room <= 0)
                return;
            convert ((const uint8_t**) frame.extended_data, frame.nb_samples, room);
        }

        bool start (const AVFrame& frame)
        {
            if (frame.sample_rate < FfmpegAudioFormat::lowestRate || frame.sample_rate > FfmpegAudioFormat::highestRate)
                return false;
            if (frame.ch_layout.nb_channels < 1)
                return false;

            rate = frame.sample_rate;
            outLayout = orderedLayout (frame.ch_layout);
            // The resampler writes every channel of outLayout and only the copy is cut: six
            // channels fill six planes, of which the first two are kept. The others are dropped,
            // not mixed in.
            kept = std::min (outLayout.nb_channels, FfmpegAudioFormat::maxChannels);
            channels.assign ((size_t) kept, {});
            planes.assign ((size_t) outLayout.nb_channels, {});
            // One sample beyond the time asked for: 0.5 s at 44100 Hz gives 22050 + 1 = 22051.
            limit = (juce::int64) std::ceil (seconds * rate) + 1;
            return true;
        }

        bool configure (const AVFrame& frame)
        {
            // Keeps the layout as it came, not the ordered one, since take compares it with the
            // layouts of raw frames.
            av_channel_layout_uninit (&inLayout);
            if (av_channel_layout_copy (&inLayout, &frame.ch_layout) < 0)
                return false;
            inFormat = frame.format;
            inRate = frame.sample_rate;
            if (inRate <= 0 || inRate > FfmpegAudioFormat::highestRate)
                return false;

            auto in = orderedLayout (frame.ch_layout);
            SwrContext* raw = nullptr;
            // The output side stays at outLayout and the first frame's rate, so a stream that
            // changes halfway still lands in the same channels.
            const int made = swr_alloc_set_opts2 (&raw, &outLayout, AV_SAMPLE_FMT_FLTP, (int) rate,
                                                  &in, (AVSampleFormat) frame.format, frame.sample_rate, 0, nullptr);
            av_channel_layout_uninit (&in);
            resampler.reset (raw);
            return made >= 0 && swr_init (resampler.get()) >= 0;
        }

        void convert (const uint8_t** input, int inputSamples, int room)
        {
            std::vector<uint8_t*> out ((size_t) outLayout.nb_channels);
            for (size_t c = 0; c < planes.size(); ++c)
            {
                planes[c].resize ((size_t) room);
                out[c] = reinterpret_cast<uint8_t*> (planes[c].data());
            }

            const int made = swr_convert (resampler.get(), out.data(), room, input, inputSamples);
            if (made <= 0)
                return;

            // Cuts the last block at the limit: with limit 22051, 22000 held and 1024 made, 51 are
            // kept. If the limit was reached just before a drain, this is 0 and nothing is added.
            const auto wanted = std::min<juce::int64> (made, limit - length());
            for (int c = 0; c < kept; ++c)
                channels[(size_t) c].insert (channels[(size_t) c].end(), planes[(size_t) c].begin(),
                                             planes[(size_t) c].begin() + wanted);
        }

        void drainResampler()
        {
            if (resampler == nullptr)
                return;
            const int room = swr_get_out_samples (resampler.get(), 0);
            if (room > 0)
                convert (nullptr, 0, room);
        }

        double seconds;
        juce::int64 limit = 0;
        int kept = 0;
        bool failed = false;
        AVChannelLayout outLayout {};
        AVChannelLayout inLayout {};
        int inFormat = -1;
        int inRate = 0;
        std::unique_ptr<SwrContext, SwrDeleter> resampler;
        std::vector<std::vector<float>> planes;
    };

    class FfmpegReader : public juce::AudioFormatReader
    {
    public:
        // Takes the vectors out of decoded, so the length is read from data; decoded.length()
        // would be 0 by now. The base class owns the stream from here and deletes it with the
        // reader.
        FfmpegReader (juce::InputStream* in, Decoder& decoded)
            : juce::AudioFormatReader (in, "FFmpeg"), data (std::move (decoded.channels))
        {
            sampleRate = decoded.rate;
            numChannels = (unsigned int) data.size();
            lengthInSamples = data.empty() ? 0 : (juce::int64) data[0].size();
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        // Fills whatever lies outside the decoded samples with silence. Asking for 100 samples
        // from -10 gives from 0, skip 10 and, if the file is long enough, count 90: ten zeros,
        // then the first ninety samples.
        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            for (int c = 0; c < numDestChannels; ++c)
            {
                if (destChannels[c] == nullptr)
                    continue;
                // JUCE types these buffers as int, but they hold floats when usesFloatingPointData
                // is set.
                auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
                juce::FloatVectorOperations::clear (dest, numSamples);

                if (c >= (int) data.size() || startSampleInFile >= lengthInSamples)
                    continue;
                const auto from = std::max<juce::int64> (0, startSampleInFile);
                const auto skip = (int) (from - startSampleInFile);
                const auto count = (int) std::min<juce::int64> (numSamples - skip, lengthInSamples - from);
                if (count > 0)
                    std::copy_n (data[(size_t) c].data() + from, count, dest + skip);
            }
            return true;
        }

    private:
        std::vector<std::vector<float>> data;
    };
}

FfmpegAudioFormat::FfmpegAudioFormat (double seconds)
    : juce::AudioFormat ("FFmpeg", juce::StringArray { ".mp3", ".m4a", ".aac", ".caf" }),
      secondsToDecode (seconds)
{
    // FFmpeg would otherwise write its complaints about damaged files to stderr.
    static std::once_flag quiet;
    // The log level is global to FFmpeg in the process, so one call serves every instance.
    std::call_once (quiet, [] { av_log_set_level (AV_LOG_QUIET); });
}

FfmpegAudioFormat::~FfmpegAudioFormat() = default;

// On success the reader owns the stream. On failure it is deleted only if the caller asked for
// that; otherwise the caller keeps it, with its position wherever decoding left it.
juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                            bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    Decoder decoder (secondsToDecode);
    if (decoder.decode (*sourceStream))
        return new FfmpegReader (sourceStream, decoder);

    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}

#endif
