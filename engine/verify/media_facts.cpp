/*
 * Reads container and codec facts out of bytes held in memory, through a custom FFmpeg input, and
 * tells whether the first decoded picture is flat. read_media_facts joins the two byte blocks,
 * opens them with a limited set of demuxers, picks a video and an audio stream, and decodes last,
 * because decoding consumes packets of the same context. MediaReaderPool runs that function on a
 * few worker threads and bounds the submissions with an atomic counter, which covers the running
 * reads too.
 */
#include "verify/media_facts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace queldrax {

namespace {

// The demuxers the check may use: containers only. FFmpeg's playlist demuxers (HLS, DASH, concat)
// would open further addresses themselves.
constexpr char FORMATS[] = "mpegts,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,flv,aac,mp3,ac3,eac3";
constexpr int IO_BUFFER = 32 * 1024;
constexpr int MOST_PACKETS = 400; // read while looking for a key frame

void quiet_log(void*, int, const char*, va_list) {}

// The log callback is global to the process, so one installation serves all the pool's threads.
void install_quiet_log() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(quiet_log); });
}

// The bytes, readable and seekable, as FFmpeg's input.
struct MemoryInput {
    const QByteArray* bytes = nullptr;
    qint64 at = 0;
};

// With 100 bytes left and a size of 32768 this copies 100, and the next call returns AVERROR_EOF.
// FFmpeg expects that code at the end of the data, not 0.
int read_memory(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const qint64 left = input->bytes->size() - input->at;
    if (left <= 0)
        return AVERROR_EOF;
    const int taken = static_cast<int>(std::min<qint64>(left, size));
    std::memcpy(buffer, input->bytes->constData() + input->at, static_cast<std::size_t>(taken));
    input->at += taken;
    return taken;
}

int64_t seek_memory(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const qint64 size = input->bytes->size();
    // AVSEEK_SIZE asks for the total length and must not move the position, so it is answered
    // before the offset is looked at.
    if (whence & AVSEEK_SIZE)
        return size;
    qint64 target = offset;
    // AVSEEK_FORCE may be combined with the SEEK_ values and would make the cases miss, so it is
    // masked out.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        target = input->at + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // A target equal to the size is allowed: it stands at the end, and the next read reports the
    // end of the data.
    if (target < 0 || target > size)
        return AVERROR(EINVAL);
    input->at = target;
    return target;
}

// Every other resource a demuxer asks for is refused.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

QString ffmpeg_message(int error) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(error, text.data(), text.size());
    return QString::fromUtf8(text.data());
}

// Whether the luma plane is flat: nearly every sample within a few steps of the commonest value.
bool flat_picture(const AVFrame& frame) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
    const bool luma_first = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P ||
                            format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUVJ422P ||
                            format == AV_PIX_FMT_YUV444P || format == AV_PIX_FMT_YUVJ444P ||
                            format == AV_PIX_FMT_NV12 || format == AV_PIX_FMT_GRAY8;
    // The count below needs 8-bit luma samples in the first plane. In other formats the bytes mean
    // something else, so such a picture is reported as not flat.
    if (!luma_first || frame.width <= 0 || frame.height <= 0 || !frame.data[0])
        return false;
    std::array<std::uint64_t, 256> counts{};
    std::uint64_t samples = 0;
    // A 1920x1080 frame gives 1080 / 180 = 6, so every sixth sample of every sixth line counts:
    // 320 x 180 = 57600 samples. A shorter side below 360 gives a step of 1.
    const int step = std::max(1, std::min(frame.width, frame.height) / 180); // about 180 lines are enough
    for (int y = 0; y < frame.height; y += step) {
        // Lines lie linesize bytes apart, which padding can make more than the width.
        const uint8_t* line = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = 0; x < frame.width; x += step) {
            ++counts[line[x]];
            ++samples;
        }
    }
    const auto commonest = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    std::uint64_t near = 0;
    // A commonest value of 16 takes in 12 to 20, and one of 2 takes in 0 to 6.
    for (int value = std::max(0, commonest - 4); value <= std::min(255, commonest + 4); ++value)
        near += counts[static_cast<std::size_t>(value)];
    // In whole numbers, 57600 samples need at least 56448 near the commonest value. A small logo
    // on a black picture can stay within the other two percent.
    return samples > 0 && near * 100 >= samples * 98;
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct IoCloser {
    void operator()(AVIOContext* io) const {
        // The buffer is freed through the context because FFmpeg may have replaced the one first
        // allocated, and avio_context_free does not free it.
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// The first key frame of the video stream, decoded: whether its picture is flat.
bool first_key_frame_flat(AVFormatContext& format, int video) {
    const AVCodecParameters* parameters = format.streams[video]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return false;
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0)
        return false;
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool flat = false;
    bool decoded = false;
    // The limit counts packets of all streams, not just the video's, so a file with much audio
    // before its first picture can run out of it.
    for (int read = 0; read < MOST_PACKETS && !decoded && av_read_frame(&format, packet) >= 0; ++read) {
        if (packet->stream_index == video && avcodec_send_packet(codec.get(), packet) >= 0)
            while (!decoded && avcodec_receive_frame(codec.get(), frame) >= 0) {
                decoded = true;
                flat = flat_picture(*frame);
            }
        av_packet_unref(packet);
    }
    // A decoder may hold pictures back for reordering. The null packet starts draining it, which
    // can still yield the picture of a very short segment.
    if (!decoded && avcodec_send_packet(codec.get(), nullptr) >= 0 &&
        avcodec_receive_frame(codec.get(), frame) >= 0)
        flat = flat_picture(*frame);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return flat;
}

} // namespace

MediaFacts read_media_facts(const QByteArray& initialization, const QByteArray& media) {
    install_quiet_log();
    MediaFacts facts;
    const QByteArray bytes = initialization + media;
    if (bytes.isEmpty()) {
        facts.problem = QStringLiteral("not readable: no bytes");
        return facts;
    }
    MemoryInput input{&bytes, 0};
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER));
    std::unique_ptr<AVIOContext, IoCloser> io(
        avio_alloc_context(buffer, IO_BUFFER, 0, &input, read_memory, nullptr, seek_memory));
    // Until the context exists nothing else owns the buffer, so it is freed by hand here.
    if (!io) {
        av_free(buffer);
        facts.problem = QStringLiteral("not readable: out of memory");
        return facts;
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened) {
        facts.problem = QStringLiteral("not readable: out of memory");
        return facts;
    }
    opened->pb = io.get();
    // With this flag avformat_close_input leaves pb alone, so IoCloser stays its one owner.
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    opened->io_open = refuse_open;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", FORMATS, 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // These two bound the probing: 524288 bytes and, in FFmpeg's microseconds, two seconds of
    // media.
    av_dict_set(&options, "probesize", "524288", 0);
    av_dict_set(&options, "analyzeduration", "2000000", 0);
    const int open_result = avformat_open_input(&opened, nullptr, nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (open_result < 0) {
        // avformat_open_input frees the context it was given on failure.
        facts.problem = QStringLiteral("not readable: %1").arg(ffmpeg_message(open_result));
        return facts;
    }
    // Declared after the bytes, the input and the I/O context, so it is destroyed before them and
    // never outlives what it reads from.
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (const int found = avformat_find_stream_info(format.get(), nullptr); found < 0) {
        facts.problem = QStringLiteral("not readable: %1").arg(ffmpeg_message(found));
        return facts;
    }
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video >= 0) {
        AVStream* stream = format->streams[video];
        const AVCodecParameters* parameters = stream->codecpar;
        Json facts_video = Json::object();
        facts_video["codec"] = avcodec_get_name(parameters->codec_id);
        if (const char* profile = avcodec_profile_name(parameters->codec_id, parameters->profile))
            facts_video["profile"] = profile;
        if (parameters->width > 0 && parameters->height > 0) {
            facts_video["width"] = parameters->width;
            facts_video["height"] = parameters->height;
        }
        const AVRational rate = av_guess_frame_rate(format.get(), stream, nullptr);
        if (rate.num > 0 && rate.den > 0) {
            const double fps = av_q2d(rate);
            // Two decimals are kept: 30000/1001 becomes 2997 hundredths and so 29.97. Rates of
            // 1000 and more are left out.
            if (fps > 0 && fps < 1000)
                facts_video["fps"] = std::round(fps * 100.0) / 100.0;
        }
        facts.video = std::move(facts_video);
    }
    if (audio >= 0) {
        const AVCodecParameters* parameters = format->streams[audio]->codecpar;
        Json facts_audio = Json::object();
        facts_audio["codec"] = avcodec_get_name(parameters->codec_id);
        if (parameters->ch_layout.nb_channels > 0)
            facts_audio["channels"] = parameters->ch_layout.nb_channels;
        if (parameters->sample_rate > 0)
            facts_audio["rate"] = parameters->sample_rate;
        facts.audio = std::move(facts_audio);
    }
    if (video < 0 && audio < 0) {
        facts.problem = QStringLiteral("not readable: no audio or video found");
        return facts;
    }
    // The audio facts are already filled in here, so the caller gets them together with the
    // problem text.
    if (video < 0) {
        facts.problem = QStringLiteral("audio only");
        return facts;
    }
    facts.black = first_key_frame_flat(*format, video);
    return facts;
}

struct MediaReaderPool::Impl {
    QThreadPool pool;
    std::atomic<int> waiting{0};
    static constexpr int QUEUE = 32;
};

MediaReaderPool::MediaReaderPool() : impl(new Impl) {
    // Sixteen hardware threads give 4 readers, eight give 2, and fewer than four give 0, which is
    // raised to 1.
    impl->pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 4, 1, 4));
    impl->pool.setExpiryTimeout(30000);
}

MediaReaderPool& MediaReaderPool::shared() {
    // Never destroyed: a read still running at exit is left to it.
    static MediaReaderPool* pool = new MediaReaderPool;
    return *pool;
}

bool MediaReaderPool::submit(QByteArray initialization, QByteArray media,
                             std::function<void(MediaFacts)> read) {
    if (impl->waiting.load() >= Impl::QUEUE)
        return false;
    ++impl->waiting;
    impl->pool.start(
        [this, initialization = std::move(initialization), media = std::move(media), read = std::move(read)] {
            MediaFacts facts = read_media_facts(initialization, media);
            // The place is given back once the facts are ready, before the callback runs, so a
            // slow callback does not count against the queue.
            --impl->waiting;
            read(std::move(facts));
        });
    return true;
}

} // namespace queldrax
