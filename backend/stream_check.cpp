/*
 * Decides whether one link plays by asking its caller for one download at a time and judging the
 * bytes that come back. The free functions recognise containers, read HLS playlists and word
 * results; StreamCheck is the state machine built on them. Its constructor sets the first request,
 * the caller takes it from next() and hands the result to answer(), which picks a handler by
 * `stage`. The handler either calls ask() for another download or finish() for the verdict.
 * Request and byte totals, the playlists already visited and the untried variants, representations
 * and segments carry over from one answer to the next.
 */
#include "stream_check.h"

#include "channel.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace queldrax {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Big-endian, as MP4 boxes and FLV write their sizes. The caller must have checked that four bytes
// remain at `at`. The casts through unsigned char keep bytes above 0x7F from being sign-extended
// into the higher bits.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(bytes[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}

unsigned char byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Transport stream packets: the first offset, within the first 4 KiB, from which the sync byte
// starts every whole packet read, for packets of 188 bytes, 192 (M2TS: a 4-byte time stamp
// first) or 204 (Reed-Solomon bytes after). Three packets from the start at 188 bytes (three
// sync bytes alone are found in web pages); five for any other offset or size.
MediaKind transport_stream(std::string_view bytes) {
    constexpr std::size_t MAX_PREFIX = 4096;
    for (std::size_t offset = 0; offset < bytes.size() && offset <= MAX_PREFIX; ++offset) {
        if (byte_at(bytes, offset) != 0x47)
            continue;
        // The sync byte alone fixes the start, so an M2TS body is found at offset 4, after its
        // time stamp, and told apart by the spacing of 192. Five whole packets from there need 4 +
        // 5 * 192 = 964 bytes. A partial packet at the end is not counted, so a body cut anywhere
        // still matches.
        for (const std::size_t packet : {std::size_t(188), std::size_t(192), std::size_t(204)}) {
            const std::size_t packets = (bytes.size() - offset) / packet;
            if (packets < (offset == 0 && packet == 188 ? 3 : 5))
                continue;
            // One wrong byte among the whole packets rejects this size, not the offset: the other
            // sizes are still tried before the search moves on.
            bool every = true;
            for (std::size_t at = 1; at < packets && every; ++at)
                every = byte_at(bytes, offset + at * packet) == 0x47;
            if (every)
                return packet == 192 ? MediaKind::M2ts : MediaKind::MpegTs;
        }
    }
    return MediaKind::None;
}

bool id3_tag(std::string_view bytes) {
    if (bytes.size() < 10 || bytes.substr(0, 3) != "ID3")
        return false;
    // The three letters could begin ordinary text, so the rest of the ten-byte header is tested
    // too: a version from 2 to 4, a revision other than 0xFF, the four low flag bits clear, and a
    // size written in bytes whose top bit is 0.
    const unsigned char version = byte_at(bytes, 3);
    if (version < 2 || version > 4 || byte_at(bytes, 4) == 0xFF || (byte_at(bytes, 5) & 0x0F) != 0)
        return false;
    for (std::size_t i = 6; i < 10; ++i)
        if (byte_at(bytes, i) & 0x80)
            return false;
    return true;
}

// The length of the ADTS frame whose header is at `at`, or 0.
std::size_t adts_frame(std::string_view bytes, std::size_t at) {
    if (at + 7 > bytes.size())
        return 0;
    // The mask 0xF6 takes in the sync and layer bits and leaves out two that may vary: the MPEG
    // version and the bit that says no checksum follows.
    const unsigned char b1 = byte_at(bytes, at + 1);
    if (byte_at(bytes, at) != 0xFF || (b1 & 0xF6) != 0xF0) // sync, layer 0
        return 0;
    const unsigned char b2 = byte_at(bytes, at + 2);
    if (((b2 >> 2) & 0x0F) > 12) // sampling frequency index
        return 0;
    // The length has 13 bits spread over three bytes and counts the header. Bytes 0x80, 0x2E, 0x60
    // give 0 + (46 << 3) + 3 = 371.
    const std::size_t length = ((std::size_t(byte_at(bytes, at + 3)) & 0x03) << 11) |
                               (std::size_t(byte_at(bytes, at + 4)) << 3) |
                               (std::size_t(byte_at(bytes, at + 5)) >> 5);
    // The header is 7 bytes, or 9 with a checksum. A length that does not go beyond it holds no
    // audio and is refused, which also keeps frames_in_a_row moving forward.
    const std::size_t header = (b1 & 0x01) ? 7 : 9;
    return length > header ? length : 0;
}

// The length of the MPEG audio frame whose header is at `at`, or 0.
std::size_t mpeg_audio_frame(std::string_view bytes, std::size_t at) {
    if (at + 4 > bytes.size())
        return 0;
    const unsigned char b1 = byte_at(bytes, at + 1);
    const unsigned char b2 = byte_at(bytes, at + 2);
    if (byte_at(bytes, at) != 0xFF || (b1 & 0xE0) != 0xE0)
        return 0;
    const int version = (b1 >> 3) & 0x03; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (b1 >> 1) & 0x03;   // 1: III, 2: II, 3: I
    const int bitrate_index = (b2 >> 4) & 0x0F;
    const int rate_index = (b2 >> 2) & 0x03;
    // These values are reserved, or, for bitrate index 0, leave the frame's length uncomputable.
    // Layer 0 is also what ADTS headers carry, so AAC frames are not taken for MP3. The test must
    // come before the table lookups, since it keeps both indexes in range.
    if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3)
        return 0;
    static constexpr std::array<std::array<int, 15>, 5> KBPS = {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // V1 L1
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // V1 L2
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // V1 L3
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // V2 L1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // V2 L2, L3
    }};
    static constexpr std::array<int, 3> RATES = {44100, 48000, 32000};
    const bool v1 = version == 3;
    const int table = v1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitrate = KBPS[static_cast<std::size_t>(table)][static_cast<std::size_t>(bitrate_index)] * 1000;
    int rate = RATES[static_cast<std::size_t>(rate_index)];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    const int padding = (b2 >> 1) & 0x01;
    if (layer == 3) // layer I
        return static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
    const int per_frame = (layer == 1 && !v1) ? 72 : 144; // layer III of MPEG-2 and 2.5
    // Traced for the header FF FB 90: version 3 and layer 1 choose row 2, index 9 gives 128 kbit/s
    // and the rate is 44100, so the length is 144 * 128000 / 44100 = 417 bytes, rounded down, plus
    // the padding byte when its bit is set.
    return static_cast<std::size_t>(per_frame * bitrate / rate + padding);
}

// Three frames in a row, each where the one before it ends.
template <typename Frame> bool frames_in_a_row(std::string_view bytes, Frame&& frame_length) {
    // Only the three headers must lie within the bytes, not the whole third frame: with frames of
    // 417 bytes the headers are at 0, 417 and 834. A length of 0 means no valid header there and
    // ends the test.
    std::size_t at = 0;
    for (int frame = 0; frame < 3; ++frame) {
        const std::size_t length = frame_length(bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// The header, then a first previous-tag size of 0 and a first tag of audio (8), video (9) or
// script data (18).
bool flv(std::string_view bytes) {
    // In the flags byte just the audio (0x04) and video (0x01) bits may be set, which is what the
    // mask 0xFA checks.
    if (bytes.size() < 13 || bytes.substr(0, 3) != "FLV" || byte_at(bytes, 3) != 0x01 ||
        (byte_at(bytes, 4) & 0xFA) != 0)
        return false;
    const std::uint32_t header = be32(bytes, 5);
    // The 4 is the previous-tag size and the 11 a tag's header, both of which follow the file
    // header. With the usual header of 9 bytes at least 24 bytes are needed, and the reads below
    // stay within them.
    if (header < 9 || header > 1024 || bytes.size() < std::size_t(header) + 4 + 11)
        return false;
    if (be32(bytes, header) != 0)
        return false;
    const unsigned char tag = byte_at(bytes, header + 4);
    const unsigned char type = tag & 0x1F;
    return (tag & 0xC0) == 0 && (type == 8 || type == 9 || type == 18);
}

// An EBML variable-length number at `at`: its length in bytes (0 when malformed) and value, with
// the length marker kept (as element ids are written) or dropped (as sizes are).
std::size_t ebml_number(std::string_view bytes, std::size_t at, bool keep_marker, std::uint64_t& value) {
    if (at >= bytes.size())
        return 0;
    // The position of the first set bit gives the length: 0x80 means one byte, 0x40 two, and so on
    // up to eight. For 0x40 0x20 the length is 2 and the value without its marker is 32; the id
    // bytes 0x42 0x82 keep the marker and read as 0x4282. A first byte of 0 has no marker and is
    // malformed.
    const unsigned char first = byte_at(bytes, at);
    std::size_t length = 1;
    while (length <= 8 && (first & (0x80 >> (length - 1))) == 0)
        ++length;
    if (length > 8 || at + length > bytes.size())
        return 0;
    value = keep_marker ? first : (first & (0xFF >> length));
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 8) | byte_at(bytes, at + i);
    return length;
}

// An EBML header whose DocType says "matroska" or "webm".
bool matroska(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != "\x1A\x45\xDF\xA3")
        return false;
    std::uint64_t header_size = 0;
    const std::size_t size_length = ebml_number(bytes, 4, false, header_size);
    if (size_length == 0)
        return false;
    const std::size_t start = 4 + size_length;
    // The walk ends at the smallest of three bounds: the bytes read, the header's declared size,
    // and 4096 bytes, so a huge declared size cannot stretch it.
    const std::size_t end =
        std::min<std::uint64_t>(bytes.size(), start + std::min<std::uint64_t>(header_size, 4096));
    for (std::size_t at = start; at < end;) {
        std::uint64_t id = 0;
        std::uint64_t size = 0;
        const std::size_t id_length = ebml_number(bytes, at, true, id);
        if (id_length == 0 || id_length > 4)
            return false;
        const std::size_t data_length = ebml_number(bytes, at + id_length, false, size);
        if (data_length == 0)
            return false;
        at += id_length + data_length;
        // The number reader is bounded by the whole body, not by `end`, so `at` may already lie
        // past `end`. Taking the smaller of the two keeps the unsigned subtraction from wrapping.
        // An element that reaches beyond the header is refused.
        if (size > end - std::min(at, end))
            return false;
        if (id == 0x4282) { // DocType
            std::string_view type = bytes.substr(at, static_cast<std::size_t>(size));
            // EBML strings may be padded with zero bytes, which would make the comparison fail.
            while (!type.empty() && type.back() == '\0')
                type.remove_suffix(1);
            return type == "matroska" || type == "webm";
        }
        at += static_cast<std::size_t>(size);
    }
    return false;
}

std::string_view trimmed_start(std::string_view bytes) {
    if (bytes.starts_with(BOM))
        bytes.remove_prefix(BOM.size());
    while (!bytes.empty() &&
           (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\r' || bytes.front() == '\n'))
        bytes.remove_prefix(1);
    return bytes;
}

// ---- Playlist lines -------------------------------------------------------------------------

// Calls `take` with each line that is not blank, trimmed of blanks (lines end with LF, CR LF or CR).
template <typename Take> void for_each_playlist_line(std::string_view text, Take&& take) {
    if (text.starts_with(BOM))
        text.remove_prefix(BOM.size());
    std::size_t begin = 0;
    // The loop runs one step past the last character so that a final line without a line break is
    // delivered as well.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r')
            continue;
        std::string_view line = text.substr(begin, i - begin);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.empty())
            take(line);
        // Steps over the LF of a CR LF pair, so that the two count as one line end.
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
}

// The value of one attribute of a tag's attribute list (quotes removed), or nothing.
std::optional<std::string> attribute(std::string_view list, std::string_view name) {
    // Walks the list from one name=value pair to the next. The search is not a plain text search
    // because quoted values may contain commas, as in CODECS="avc1.4d401f,mp4a.40.2", and because
    // names must match whole: BANDWIDTH must not be found inside AVERAGE-BANDWIDTH.
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t equals = list.find('=', at);
        if (equals == std::string_view::npos)
            return std::nullopt;
        std::string_view key = list.substr(at, equals - at);
        while (!key.empty() && (key.front() == ' ' || key.front() == ','))
            key.remove_prefix(1);
        std::size_t end;
        std::string value;
        if (equals + 1 < list.size() && list[equals + 1] == '"') {
            const std::size_t close = list.find('"', equals + 2);
            // Here `end` is the place of the comma after the closing quote, so the step at the
            // bottom of the loop lands on the next name. A quote that never closes takes the rest
            // of the list as its value.
            end = close == std::string_view::npos ? list.size() : close + 1;
            value.assign(list.substr(equals + 2,
                                     (close == std::string_view::npos ? list.size() : close) - (equals + 2)));
        } else {
            end = list.find(',', equals + 1);
            if (end == std::string_view::npos)
                end = list.size();
            value.assign(list.substr(equals + 1, end - equals - 1));
        }
        if (key == name)
            return value;
        at = end + 1;
    }
    return std::nullopt;
}

// "n[@o]": a byte range; without an offset it follows `previous_end`.
std::optional<ByteRange> byte_range(std::string_view text, std::int64_t previous_end) {
    const std::size_t at_sign = text.find('@');
    // Digits only, at most 15 of them: the value stays under 10^15, so neither the multiplication
    // here nor adding a length to an offset later can overflow 64 bits.
    const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
        if (digits.empty() || digits.size() > 15)
            return std::nullopt;
        std::int64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto length = number(text.substr(0, at_sign));
    if (!length || *length == 0)
        return std::nullopt;
    // "500@1000" gives 500 bytes from offset 1000. A plain "300" read after it, with a previous
    // end of 1500, gives 300 bytes from 1500.
    std::int64_t offset = previous_end;
    if (at_sign != std::string_view::npos) {
        const auto given = number(text.substr(at_sign + 1));
        if (!given)
            return std::nullopt;
        offset = *given;
    }
    return ByteRange{*length, offset};
}

// The pixels of a RESOLUTION ("1920x1080"): two whole numbers of at most 32768; 0 for any other
// text, an absurd size among them.
std::int64_t pixels(std::string_view resolution) {
    const auto dimension = [](std::string_view digits) -> std::int64_t {
        if (digits.empty() || digits.size() > 5)
            return 0;
        std::int64_t value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return 0;
            value = value * 10 + (c - '0');
        }
        return value <= 32768 ? value : 0;
    };
    const std::size_t x = resolution.find('x');
    if (x == std::string_view::npos)
        return 0;
    // 1920x1080 gives 2,073,600. Either side failing makes the product 0, so an unreadable size
    // never beats a real one when sizes are compared.
    return dimension(resolution.substr(0, x)) * dimension(resolution.substr(x + 1));
}

// The file names providers serve instead of a channel that is off: a black or blank clip.
bool placeholder_address(const QUrl& url) {
    const QString name = url.fileName().toLower();
    for (const char* known :
         {"black.ts", "blank.ts", "placeholder.ts", "null.ts", "offline.ts", "nosignal.ts"})
        if (name == QLatin1String(known))
            return true;
    return false;
}

QUrl resolved(const QUrl& base, const std::string& uri) {
    return base.resolved(QUrl(QString::fromStdString(uri)));
}

// The fragment is not sent to a server, so two addresses that differ only there name the same
// playlist. The loop checks compare these keys.
QString address_key(const QUrl& url) {
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

} // namespace

// ---- What a body is -------------------------------------------------------------------------

IsoScan scan_iso_boxes(std::string_view bytes, bool first_box_known) {
    // Walks the top-level boxes from the start. It stops with a kind at the index (moov) or at
    // media following a fragment's header (moof, then mdat). Otherwise it reports where the next
    // box would begin, so that the caller can fetch from there. `iso` says that the first box was
    // plausible even when no kind was found.
    IsoScan scan;
    bool moof = false;
    std::uint64_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = be32(bytes, static_cast<std::size_t>(at));
        const std::string_view type = bytes.substr(static_cast<std::size_t>(at) + 4, 4);
        for (const char c : type)
            if (c < 0x20 || c > 0x7E)
                return scan;
        std::uint64_t header = 8;
        // A size of 1 means that the real size is the 64-bit number after the type, which makes
        // the header 16 bytes long.
        if (size == 1) {
            if (at + 16 > bytes.size())
                break;
            size = (std::uint64_t(be32(bytes, static_cast<std::size_t>(at) + 8)) << 32) |
                   be32(bytes, static_cast<std::size_t>(at) + 12);
            header = 16;
        }
        // A box cannot be smaller than its own header. Letting one through could leave `at` where
        // it is and the loop without an end.
        if (size != 0 && size < header)
            return scan;
        if (at == 0) {
            // The first box says what the bytes are: an ISO file begins with one of these.
            const bool known = type == "ftyp" || type == "moov" || type == "styp" || type == "moof" ||
                               (!first_box_known && (type == "mdat" || type == "free" || type == "skip" ||
                                                     type == "wide" || type == "sidx" || type == "uuid"));
            if (!known)
                return scan;
            if (type == "ftyp") {
                // The brand is printable text.
                if (bytes.size() < 12)
                    return scan;
                for (std::size_t i = 8; i < 12; ++i)
                    if (byte_at(bytes, i) < 0x20 || byte_at(bytes, i) > 0x7E)
                        return scan;
            }
            scan.iso = true;
        }
        // Tested before the box's size is compared with what was read, so an index that is cut off
        // still counts.
        if (type == "moov") {
            scan.kind = MediaKind::Mp4;
            return scan;
        }
        if (type == "moof")
            moof = true;
        if (type == "mdat" && moof) {
            scan.kind = MediaKind::FragmentedMp4;
            return scan;
        }
        if (size == 0) { // the box runs to the end of the file: nothing comes after it
            scan.endless = true;
            return scan;
        }
        // With a 32-byte ftyp and then an mdat of 5,000,000 bytes that runs past the bytes read,
        // the next box is at 5,000,032. The subtraction in the test cannot wrap, because the loop
        // keeps `at` within the bytes.
        if (size > bytes.size() - at) {
            // Past what was read; a size no file has says nothing of where the next box is.
            if (size <= std::uint64_t(INT64_MAX) - at)
                scan.next_box = static_cast<std::int64_t>(at + size);
            return scan;
        }
        at += size;
    }
    return scan;
}

// The first test that matches wins. A playlist or manifest is not recognised here, so answer()
// looks for those before it comes to this. An MP4 whose index has not been reached also gives
// None, and the caller has to ask scan_iso_boxes about that case.
MediaKind sniff_media(std::string_view bytes) {
    if (const MediaKind ts = transport_stream(bytes); ts != MediaKind::None)
        return ts;
    if (const IsoScan iso = scan_iso_boxes(bytes); iso.kind != MediaKind::None)
        return iso.kind;
    if (id3_tag(bytes))
        return MediaKind::Id3Audio;
    if (frames_in_a_row(bytes, adts_frame))
        return MediaKind::Aac;
    if (frames_in_a_row(bytes, mpeg_audio_frame))
        return MediaKind::Mp3;
    if (flv(bytes))
        return MediaKind::Flv;
    if (matroska(bytes))
        return MediaKind::Matroska;
    return MediaKind::None;
}

std::string_view media_kind_text(MediaKind kind) {
    switch (kind) {
    case MediaKind::MpegTs:
        return "MPEG-TS";
    case MediaKind::M2ts:
        return "M2TS";
    case MediaKind::Mp4:
        return "MP4";
    case MediaKind::FragmentedMp4:
        return "fragmented MP4";
    case MediaKind::Id3Audio:
        return "ID3 audio";
    case MediaKind::Aac:
        return "AAC audio";
    case MediaKind::Mp3:
        return "MP3 audio";
    case MediaKind::Flv:
        return "FLV";
    case MediaKind::Matroska:
        return "Matroska";
    case MediaKind::None:
        break;
    }
    return "none";
}

bool is_hls_playlist(std::string_view bytes) {
    if (bytes.starts_with(BOM))
        bytes.remove_prefix(BOM.size());
    return bytes.starts_with("#EXTM3U");
}

// Words a failure, and is meant for bytes that sniff_media did not recognise. A body of nothing
// but blanks counts as empty. An ISO start is tested before the search for HTML marks, which
// covers just the first 512 bytes and ignores case.
QString not_media_reason(std::string_view bytes) {
    const std::string_view start = trimmed_start(bytes);
    if (start.empty())
        return QStringLiteral("dead: empty body");
    if (scan_iso_boxes(bytes).iso)
        return QStringLiteral("dead: MP4 without its index");
    const std::string head = lower_text(start.substr(0, 512));
    if (head.starts_with("<!doctype html") || head.starts_with("<html") ||
        head.find("<html") != std::string::npos || head.find("<body") != std::string::npos ||
        head.find("<head") != std::string::npos)
        return QStringLiteral("dead: a web page, not a stream");
    return QStringLiteral("dead: not a media stream");
}

// ---- HLS playlists --------------------------------------------------------------------------

HlsPlaylist parse_hls_playlist(std::string_view text) {
    // Tags set state that a later address line uses. A variant, a byte range and a duration belong
    // to the next address and are then cleared; a key stays in force for the segments after it
    // until another key tag replaces it. Segments hold positions into shared `texts`, `ranges` and
    // `keys` instead of strings of their own.
    HlsPlaylist playlist;
    std::optional<HlsVariant> pending_variant;
    std::optional<ByteRange> pending_range;
    std::int64_t range_end = 0;
    bool encrypted = false;
    std::int32_t key = -1;
    float pending_seconds = 0;
    // At most one segment a line: room for them at once, never grown by doubling.
    if (text.find("#EXT-X-STREAM-INF:") == std::string_view::npos) {
        // Both kinds of line break are counted because either can end a line; CR LF counts twice,
        // which merely reserves more. The addresses are pieces of the text, so together they
        // cannot be longer than it.
        const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') +
                                                     std::count(text.begin(), text.end(), '\r'));
        playlist.segments.reserve(breaks + 1);
        playlist.texts.reserve(text.size());
    }
    for_each_playlist_line(text, [&](std::string_view line) {
        if (line.starts_with("#EXT-X-STREAM-INF:")) {
            const std::string_view list = line.substr(18);
            HlsVariant variant;
            if (const auto bandwidth = attribute(list, "BANDWIDTH")) {
                // stoll throws on text that does not start with a number and on one too large. The
                // variant then gets -1, which variants_to_try sorts behind the known bandwidths.
                try {
                    variant.bandwidth = std::stoll(*bandwidth);
                } catch (...) {
                    variant.bandwidth = -1;
                }
            }
            variant.resolution = attribute(list, "RESOLUTION").value_or(std::string());
            variant.codecs = attribute(list, "CODECS").value_or(std::string());
            pending_variant = std::move(variant);
            playlist.master = true;
        } else if (line.starts_with("#EXT-X-BYTERANGE:")) {
            pending_range = byte_range(line.substr(17), range_end);
        } else if (line.starts_with("#EXT-X-KEY:")) {
            const std::string method = attribute(line.substr(11), "METHOD").value_or(std::string("NONE"));
            // METHOD=NONE, or a tag without a method, ends the encryption. An encrypted stretch
            // without an address keeps key -1, which lets plan_media_playlist tell it from one
            // whose key can be fetched.
            encrypted = method != "NONE";
            key = -1;
            if (encrypted)
                if (std::optional<std::string> uri = attribute(line.substr(11), "URI");
                    uri && !uri->empty()) {
                    playlist.keys.push_back(std::move(*uri));
                    key = static_cast<std::int32_t>(playlist.keys.size() - 1);
                }
        } else if (line.starts_with("#EXTINF:")) {
            const std::size_t comma = line.find(',');
            const std::string value(
                line.substr(8, comma == std::string_view::npos ? std::string_view::npos : comma - 8));
            try {
                // Limited to a day, and 0 when unreadable; segment_played computes no bitrate from
                // a duration that short.
                pending_seconds = std::clamp(std::stof(value), 0.0f, 86400.0f);
            } catch (...) {
                pending_seconds = 0;
            }
        } else if (line == "#EXT-X-ENDLIST") {
            playlist.ended = true;
        } else if (line.starts_with("#EXT-X-MAP:")) {
            // A later map replaces an earlier one, so one map is kept for the whole playlist. Its
            // range starts at 0 when no offset is written.
            if (auto uri = attribute(line.substr(11), "URI")) {
                HlsMap map;
                map.uri = std::move(*uri);
                if (const auto range = attribute(line.substr(11), "BYTERANGE"))
                    map.range = byte_range(*range, 0);
                playlist.map = std::move(map);
            }
        } else if (line.front() == '#') {
            return;
        } else if (pending_variant) {
            pending_variant->uri.assign(line);
            playlist.variants.push_back(std::move(*pending_variant));
            pending_variant.reset();
        } else if (!playlist.master) {
            // Reached by an address line with no variant waiting. Once a master's tag has been
            // seen such lines are ignored, so a master yields no segments after that point.
            HlsSegment segment;
            segment.uri_at = static_cast<std::uint32_t>(playlist.texts.size());
            segment.uri_size = static_cast<std::uint32_t>(line.size());
            playlist.texts.append(line);
            segment.encrypted = encrypted;
            segment.key = key;
            segment.seconds = pending_seconds;
            pending_seconds = 0;
            if (pending_range) {
                // The next range without an offset starts where this one ends, so the end moves on
                // when a segment has used its range: 500@1000 leaves 1500.
                range_end = pending_range->offset + pending_range->length;
                playlist.ranges.push_back(*pending_range);
                segment.range = static_cast<std::int32_t>(playlist.ranges.size() - 1);
            }
            pending_range.reset();
            playlist.segments.push_back(segment);
        }
    });
    return playlist;
}

std::vector<HlsVariant> variants_to_try(const HlsPlaylist& master, std::size_t most) {
    std::vector<HlsVariant> order = master.variants;
    // Highest bandwidth first, unknown ones last, and equal ones in the playlist's order, since
    // the sort is stable. Bandwidths of -1, 800000 and 5000000 with `most` at 2 leave 5000000 and
    // 800000.
    std::stable_sort(order.begin(), order.end(), [](const HlsVariant& a, const HlsVariant& b) {
        if ((a.bandwidth < 0) != (b.bandwidth < 0))
            return b.bandwidth < 0;
        return a.bandwidth > b.bandwidth;
    });
    if (order.size() > most)
        order.resize(most);
    return order;
}

std::string stream_info_text(const Json& info) {
    // Builds a single line from the info that the checks store, skipping what is absent or of
    // another type. Parts are collected first and joined at the end, so no stray commas appear.
    if (!info.is_object())
        return {};
    std::string scratch;
    const auto text = [&info, &scratch](std::string_view key) {
        return std::string(value_text_view(json_find(info, key), scratch));
    };
    std::vector<std::string> parts;
    if (const std::string container = text("container"); !container.empty())
        parts.push_back(container);
    if (const Json* variants = json_find(info, "variants");
        variants && variants->is_number_integer() && variants->get<std::int64_t>() > 0) {
        const std::int64_t count = variants->get<std::int64_t>();
        parts.push_back(std::to_string(count) + (count == 1 ? " variant" : " variants"));
    }
    if (const Json* representations = json_find(info, "representations");
        representations && representations->is_number_integer() && representations->get<std::int64_t>() > 0) {
        const std::int64_t count = representations->get<std::int64_t>();
        parts.push_back(std::to_string(count) + (count == 1 ? " representation" : " representations"));
    }
    if (const std::string drm = text("drm"); !drm.empty())
        parts.push_back("DRM (" + drm + ")");
    // One decimal below 10 Mbit/s and none from there on: 4,500,000 gives "4.5 Mbit/s" and
    // 12,400,000 gives "12 Mbit/s".
    const auto mbit_text = [](double bits) {
        const double mbits = bits / 1e6;
        char figure[32];
        std::snprintf(figure, sizeof figure, mbits >= 10 ? "%.0f Mbit/s" : "%.1f Mbit/s", mbits);
        return std::string(figure);
    };
    // What the stream's bytes hold, when they were read, over what a playlist declares.
    const Json* video = json_find(info, "video");
    std::string picture;
    if (video && video->is_object()) {
        const auto number = [video](const char* key) {
            const Json* value = json_find(*video, key);
            return value && value->is_number() ? value->get<double>() : 0.0;
        };
        if (number("width") > 0 && number("height") > 0)
            picture = std::to_string(static_cast<long long>(number("width"))) + "x" +
                      std::to_string(static_cast<long long>(number("height")));
        std::string line = picture;
        if (const double fps = number("fps"); fps > 0) {
            char figure[32];
            // Whole rates are shown without decimals (25 fps), others with two (29.97 fps).
            std::snprintf(figure, sizeof figure, fps == std::floor(fps) ? "%.0f fps" : "%.2f fps", fps);
            line += (line.empty() ? "" : " ") + std::string(figure);
        }
        std::string codec = std::string(value_text_view(json_find(*video, "codec"), scratch));
        if (const std::string profile(value_text_view(json_find(*video, "profile"), scratch));
            !profile.empty())
            codec += " " + profile;
        if (!codec.empty())
            line += (line.empty() ? "" : " ") + codec;
        if (!line.empty())
            parts.push_back(line);
    }
    // With a measured picture, the declared size is shown only if its pixel count differs. A
    // 1280x720 picture under a declared 1920x1080 adds "declared up to 1920x1080"; equal sizes add
    // nothing.
    if (const std::string resolution = text("max_resolution"); !resolution.empty()) {
        if (picture.empty())
            parts.push_back("up to " + resolution);
        else if (pixels(resolution) != pixels(picture))
            parts.push_back("declared up to " + resolution);
    }
    if (const Json* audio = json_find(info, "audio"); audio && audio->is_object()) {
        std::string line(value_text_view(json_find(*audio, "codec"), scratch));
        if (const Json* channels = json_find(*audio, "channels"); channels && channels->is_number_integer())
            line += " " + std::to_string(channels->get<std::int64_t>()) + " ch";
        if (const Json* rate = json_find(*audio, "rate"); rate && rate->is_number_integer())
            line += " " + std::to_string(rate->get<std::int64_t>() / 1000) + " kHz";
        if (!line.empty())
            parts.push_back(line);
    }
    // A bitrate worked out from a segment takes precedence over the playlist's declared maximum.
    if (const Json* bitrate = json_find(info, "bitrate"); bitrate && bitrate->is_number())
        parts.push_back(mbit_text(bitrate->get<double>()));
    else if (const Json* bandwidth = json_find(info, "max_bandwidth"); bandwidth && bandwidth->is_number())
        parts.push_back(mbit_text(bandwidth->get<double>()));
    // The declared codecs are left out when a video object is present, as its own codec is already
    // in the line.
    if (!(video && video->is_object()))
        if (const Json* codecs = json_find(info, "codecs"); codecs && codecs->is_array())
            for (const Json& codec : *codecs)
                if (codec.is_string())
                    parts.push_back(codec.get<std::string>());
    if (const std::string segment = text("segment"); !segment.empty())
        parts.push_back("segment " + segment);
    const auto flag = [&info](const char* key) {
        const Json* value = json_find(info, key);
        return value && value->is_boolean() && value->get<bool>();
    };
    if (flag("black"))
        parts.push_back("black picture");
    if (flag("below_name"))
        parts.push_back("smaller than its name says");
    if (const std::string problem = text("decode"); !problem.empty())
        parts.push_back(problem);
    std::string line;
    for (const std::string& part : parts)
        line += (line.empty() ? "" : ", ") + part;
    return line;
}

int promised_lines(std::string_view name, std::string_view group) {
    int most = 0;
    // Whole words are compared, split at anything that is not a letter or digit, so "HDTV"
    // promises nothing while "FHD" promises 1080. The largest promise over both texts wins: "Sport
    // HD" in the group "4K" gives 2160. The result is 0 when neither text names a size.
    for (const std::string_view text : {name, group}) {
        std::size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && !std::isalnum(static_cast<unsigned char>(text[at])))
                ++at;
            std::size_t end = at;
            while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
                ++end;
            const std::string word = lower_text(text.substr(at, end - at));
            if (word == "hd" || word == "720p")
                most = std::max(most, 720);
            else if (word == "fhd" || word == "1080" || word == "1080p")
                most = std::max(most, 1080);
            else if (word == "uhd" || word == "4k" || word == "2160p")
                most = std::max(most, 2160);
            at = end;
        }
    }
    return most;
}

bool meets_promise(int width, int height, int lines) {
    if (lines <= 0)
        return true;
    // A tenth is allowed for, and the width may stand in for the height, so that wide films pass.
    // For 1080 lines the limit is 972: 1920x800 passes because 1920 * 9 / 16 is 1080, while
    // 1280x720 gives 720 both ways and fails.
    const double reach = 0.9 * lines;
    return height >= reach || static_cast<double>(width) * 9.0 / 16.0 >= reach;
}

// ---- The check of one link ------------------------------------------------------------------

StreamCheck::StreamCheck(QUrl link) {
    // The first body may be media or a playlist: media is read no further than a media body;
    // a playlist cut there is asked for again, whole.
    ask({std::move(link), Want::Media, std::nullopt, MEDIA_BYTES}, Stage::First);
}

// Nothing to fetch once there is a verdict. Until answer() is called, repeated calls give the same
// request.
std::optional<StreamCheck::Request> StreamCheck::next() const {
    return outcome ? std::nullopt : pending;
}

// Replaces the whole outcome, so callers must add stream_info, media or `unknown` after this call;
// anything set earlier would be lost. Clearing `pending` ends the exchange.
void StreamCheck::finish(bool plays, QString reason) {
    Outcome done;
    done.plays = plays;
    done.reason = std::move(reason);
    pending.reset();
    outcome = std::move(done);
}

void StreamCheck::ask(Request request, Stage next_stage) {
    // The bounds are shared by the whole link, redirected playlists, keys and retries included.
    // Reaching one ends the check here, so a caller cannot assume that a request is pending after
    // ask() returns.
    if (requests >= LINK_REQUESTS || bytes >= LINK_BYTES) {
        finish(false, QStringLiteral("dead: too many requests"));
        return;
    }
    // The remainder is above 0 because the test above has passed. A request may therefore carry a
    // smaller limit than its handler asked for, which after_playlist uses to word its reason.
    request.max_bytes = std::min(request.max_bytes, LINK_BYTES - bytes);
    if (request.range)
        request.max_bytes = std::min(request.max_bytes, request.range->length);
    ++requests;
    stage = next_stage;
    pending = std::move(request);
}

void StreamCheck::try_next_variant(const QString& why_not) {
    // Without a master there is nothing else to try, and the reason given becomes the verdict.
    // While variants remain, the reason is dropped, so the reason finally shown is that of the
    // last failure.
    if (variants.empty() || !master_seen) {
        finish(false, why_not);
        return;
    }
    const HlsVariant variant = variants.front();
    variants.erase(variants.begin());
    const QUrl url = resolved(master_url, variant.uri);
    // The requests planned for the failed variant must not carry over: ask_next_segment takes an
    // earlier key request as proof that the key was read.
    key_request.reset();
    segment_request.reset();
    // A variant that leads back to a playlist already read is passed over without a download. The
    // recursion ends because one variant is removed before each call.
    if (std::find(chain.begin(), chain.end(), address_key(url)) != chain.end()) {
        try_next_variant(QStringLiteral("dead: HLS playlist loop"));
        return;
    }
    ask({url, Want::Playlist, std::nullopt, PLAYLIST_BYTES}, Stage::Variant);
}

void StreamCheck::answer(const Answer& given) {
    // An answer that comes after the verdict, or without a request waiting, is ignored, so a
    // repeated answer does not count its bytes twice.
    if (outcome || !pending)
        return;
    // The request is copied out and cleared first, because the handlers below store the next one
    // in the same place. The bytes are counted whether or not the download succeeded.
    const Request asked = *pending;
    pending.reset();
    bytes += given.body.size();
    const std::string_view body(given.body.constData(), static_cast<std::size_t>(given.body.size()));
    const bool ok = given.failure.isEmpty() && given.status >= 200 && given.status <= 299;
    const QString why =
        !given.failure.isEmpty() ? given.failure : QStringLiteral("HTTP %1").arg(given.status);
    // The address after redirects, when the caller gives one. Relative addresses in a playlist or
    // manifest resolve against it.
    const QUrl final_url = given.url.isValid() ? given.url : asked.url;
    // What a provider serves in place of a channel that is off is no channel.
    if (ok && (stage == Stage::First || stage == Stage::Segment) && placeholder_address(final_url)) {
        finish(false, QStringLiteral("dead: the provider's placeholder"));
        return;
    }
    switch (stage) {
    case Stage::First:
        if (!ok) {
            finish(false, QStringLiteral("dead: ") + why);
        } else if (is_hls_playlist(body)) {
            after_playlist(body, final_url, asked, given.complete);
        } else if (is_dash_manifest(body)) {
            after_manifest(body, final_url, asked, given.complete);
        } else if (const MediaKind kind = sniff_media(body); kind != MediaKind::None) {
            finish(true, QStringLiteral("plays: ") + to_qstring(media_kind_text(kind)));
            outcome->stream_info = Json::object();
            outcome->stream_info["container"] = std::string(media_kind_text(kind));
            outcome->media = given.body;
        } else if (const IsoScan iso = scan_iso_boxes(body); iso.iso && iso.next_box && !given.complete) {
            index_url = final_url;
            // The file's type box, which with the index found later tells what the file holds.
            const std::uint32_t first_size = be32(body, 0);
            // Kept just when the first box is an ftyp of 8 to 4096 bytes that was read whole.
            if (first_size >= 8 && first_size <= 4096 && body.substr(4, 4) == "ftyp" &&
                first_size <= body.size())
                initialization_bytes = given.body.left(static_cast<qsizetype>(first_size));
            // Reached when the body begins like an ISO file, no index was seen and the download
            // was cut: the index may lie behind the media, so the check jumps to where the next
            // box should start.
            look_for_index(*iso.next_box);
        } else {
            finish(false, not_media_reason(body));
        }
        return;
    case Stage::Index:
        index_answered(given, body);
        return;
    case Stage::Manifest:
        if (!ok)
            finish(false, QStringLiteral("dead: DASH manifest ") + why);
        else
            after_manifest(body, final_url, asked, given.complete);
        return;
    case Stage::DashInit:
        if (!ok)
            try_next_representation(QStringLiteral("dead: DASH initialization ") + why);
        else if (sniff_media(body) == MediaKind::None && scan_iso_boxes(body, false).kind == MediaKind::None)
            try_next_representation(QStringLiteral("dead: DASH initialization is not media"));
        else {
            initialization_bytes = given.body;
            ask(*segment_request, Stage::DashSegment);
        }
        return;
    case Stage::DashSegment:
        if (!ok) {
            try_next_representation(QStringLiteral("dead: DASH segment ") + why);
        } else {
            // segment_played must come second: it adds to the verdict that the first call makes,
            // and does nothing if that call moved on to another representation instead.
            dash_segment_answered(body);
            segment_played(given, asked);
        }
        return;
    case Stage::Variant:
    case Stage::MediaPlaylist:
        if (!ok) {
            try_next_variant((stage == Stage::Variant ? QStringLiteral("dead: HLS variant ")
                                                      : QStringLiteral("dead: HLS playlist ")) +
                             why);
        } else if (!is_hls_playlist(body)) {
            // A variant that is media itself plays as it is.
            if (const MediaKind kind = sniff_media(body); kind != MediaKind::None) {
                // Setting the kind here lets segment_answered skip its own sniffing and word the
                // result as for a segment.
                segment_kind = kind;
                segment_answered(body, given.complete);
            } else {
                try_next_variant(QStringLiteral("dead: HLS variant is not a playlist"));
            }
        } else {
            after_playlist(body, given.url.isValid() ? given.url : asked.url, asked, given.complete);
        }
        return;
    case Stage::Map:
        if (!ok)
            try_next_variant(QStringLiteral("dead: HLS map section ") + why);
        else if (sniff_media(body) == MediaKind::None)
            try_next_variant(QStringLiteral("dead: HLS map section is not media"));
        else {
            initialization_bytes = given.body;
            // The requests were laid out by plan_media_playlist. With encryption the key comes
            // first, so that a key that cannot be had is noticed before a segment is downloaded.
            ask(key_request ? *key_request : *segment_request, key_request ? Stage::Key : Stage::Segment);
        }
        return;
    case Stage::Key:
        if (!ok)
            try_next_variant(QStringLiteral("dead: HLS key ") + why);
        else if (given.body.size() != 16)
            try_next_variant(QStringLiteral("dead: HLS key is not 16 bytes"));
        else
            ask(*segment_request, Stage::Segment);
        return;
    case Stage::Segment:
        if (!ok) {
            // A programme may miss one segment: its first and last are tried before it is dead.
            if (segment_failure.isEmpty())
                segment_failure = QStringLiteral("dead: HLS segment ") + why;
            if (!ask_next_segment())
                try_next_variant(segment_failure);
            return;
        }
        segment_answered(body, given.complete);
        segment_played(given, asked);
        return;
    }
}

namespace {

StreamCheck::Request dash_request(const DashPart& part, std::int64_t most) {
    StreamCheck::Request request{part.url, StreamCheck::Want::Media, std::nullopt, most};
    // The part's range names its first and last byte, both included, so 0 to 863 becomes 864 bytes
    // from offset 0.
    if (part.range)
        request.range = ByteRange{part.range->second - part.range->first + 1, part.range->first};
    return request;
}

// What a DASH segment is, as its reason names it.
QString dash_segment_text(MediaKind kind) {
    return kind == MediaKind::FragmentedMp4 ? QStringLiteral("fMP4") : to_qstring(media_kind_text(kind));
}

} // namespace

void StreamCheck::after_manifest(std::string_view body, const QUrl& base, const Request& asked,
                                 bool complete) {
    if (!complete) {
        if (asked.want == Want::Media) {
            // Cut at a media body's bound: the manifest is asked for again, whole.
            ask({asked.url, Want::Playlist, std::nullopt, PLAYLIST_BYTES}, Stage::Manifest);
            return;
        }
        finish(false, QStringLiteral("dead: DASH manifest too large"));
        return;
    }
    // A valid time given to the check replaces the clock, so a manifest can be read as of a chosen
    // moment.
    DashRead read =
        read_dash_manifest(body, base, now_given.isValid() ? now_given : QDateTime::currentDateTimeUtc());
    if (!read.manifest) {
        finish(false, QStringLiteral("dead: ") + read.error);
        return;
    }
    dash = std::move(read.manifest);
    if (dash->representations.empty()) {
        finish(false, QStringLiteral("dead: DASH manifest without a representation"));
        return;
    }
    // The verdict comes from the manifest alone, since no segment of a protected stream is asked
    // for. The first DRM system listed is the one named.
    if (!dash->drm.empty()) {
        // Protected: no player of ours plays it, a DRM player may.
        finish(true, QStringLiteral("plays: DASH, DRM (%1): needs a DRM player").arg(dash->drm.front()));
        Json info = Json::object();
        info["container"] = "DASH";
        info["representations"] = dash->representation_count;
        info["max_resolution"] = dash->max_resolution.isEmpty() ? Json() : Json(to_std(dash->max_resolution));
        info["drm"] = to_std(dash->drm.front());
        outcome->stream_info = std::move(info);
        return;
    }
    // A copy is cut down and used up, while `dash` keeps its totals for the wording of the result.
    dash_left = dash->representations;
    if (dash_left.size() > MAX_VARIANTS)
        dash_left.resize(MAX_VARIANTS);
    try_next_representation(QStringLiteral("dead: DASH manifest without a representation"));
}

void StreamCheck::try_next_representation(const QString& why_not) {
    if (dash_left.empty()) {
        finish(false, why_not);
        return;
    }
    const DashRepresentation representation = dash_left.front();
    dash_left.erase(dash_left.begin());
    // The segment's request is prepared before the initialization is asked for, because the
    // DashInit step goes on from it. The media part has to be present; the initialization is
    // optional. The duration is carried along for the bitrate.
    segment_request = dash_request(*representation.media, SEGMENT_BYTES);
    segment_request->seconds = representation.segment_seconds;
    if (representation.initialization)
        ask(dash_request(*representation.initialization, MEDIA_BYTES), Stage::DashInit);
    else
        ask(*segment_request, Stage::DashSegment);
}

void StreamCheck::dash_segment_answered(std::string_view body) {
    MediaKind kind = sniff_media(body);
    if (kind == MediaKind::None)
        kind = scan_iso_boxes(body, false).kind; // a segment may begin with its index (sidx)
    if (kind == MediaKind::None) {
        QString why = not_media_reason(body);
        // Names the step within the reason: "dead: a web page, not a stream" becomes "dead: DASH
        // segment: a web page, not a stream".
        why.replace(QStringLiteral("dead: "), QStringLiteral("dead: DASH segment: "));
        try_next_representation(why);
        return;
    }
    QString text = QStringLiteral("plays: DASH, ");
    text += dash->representation_count == 1
                ? QStringLiteral("1 representation")
                : QStringLiteral("%1 representations").arg(dash->representation_count);
    if (!dash->max_resolution.isEmpty())
        text += QStringLiteral(" up to ") + dash->max_resolution;
    text += QStringLiteral(", segment ") + dash_segment_text(kind);
    finish(true, text);
    Json info = Json::object();
    info["container"] = "DASH";
    info["representations"] = dash->representation_count;
    info["max_resolution"] = dash->max_resolution.isEmpty() ? Json() : Json(to_std(dash->max_resolution));
    info["max_bandwidth"] = dash->max_bandwidth < 0 ? Json() : Json(dash->max_bandwidth);
    Json codec_list = Json::array();
    for (const QString& codec : dash->codecs)
        codec_list.push_back(to_std(codec));
    info["codecs"] = std::move(codec_list);
    info["segment"] = to_std(dash_segment_text(kind));
    outcome->stream_info = std::move(info);
}

void StreamCheck::segment_played(const Answer& given, const Request& asked) {
    // Called after segments that failed too, where there is either no verdict yet or a negative
    // one.
    if (!outcome || !outcome->plays)
        return;
    // What it holds is read from its bytes (an encrypted one's say nothing).
    if (!encrypted) {
        outcome->media = given.body;
        outcome->initialization = initialization_bytes;
    }
    // Its bytes over its duration: from its head's length or its byte range.
    const std::int64_t length = given.content_length >= 0 ? given.content_length
                                : asked.range             ? asked.range->length
                                                          : -1;
    // The body may have been cut at its limit, so its own size is not used. A length of 1,500,000
    // bytes over 6 seconds gives 2,000,000 bits per second. Durations of 0.05 seconds or less, 0
    // for unknown among them, give no bitrate.
    if (length > 0 && asked.seconds > 0.05)
        outcome->stream_info["bitrate"] =
            static_cast<std::int64_t>(std::llround(static_cast<double>(length) * 8.0 / asked.seconds));
}

void StreamCheck::look_for_index(std::int64_t offset) {
    // Two boxes at most after the media; the link's own bounds hold.
    if (index_requests == 2 || requests >= LINK_REQUESTS || bytes + MEDIA_BYTES > LINK_BYTES) {
        finish(false, QStringLiteral("MP4 index beyond the check's bounds"));
        outcome->unknown = true;
        return;
    }
    ++index_requests;
    index_offset = offset;
    ask({index_url, Want::Media, ByteRange{MEDIA_BYTES, offset}, MEDIA_BYTES}, Stage::Index);
}

void StreamCheck::index_answered(const Answer& given, std::string_view body) {
    // Status 416 means that the range starts past the file's end, so the box expected there does
    // not exist.
    if (given.failure.isEmpty() && given.status == 416) {
        // The file is shorter than its boxes say.
        finish(false, QStringLiteral("dead: MP4 without its index"));
        return;
    }
    // Without status 206 the bytes are not those at the offset asked for, and adding positions to
    // it would be meaningless.
    if (given.failure.isEmpty() && given.status >= 200 && given.status <= 299 && given.status != 206) {
        // The server sends the file from its start whatever was asked.
        finish(false, QStringLiteral("MP4 index beyond the check's bounds"));
        outcome->unknown = true;
        return;
    }
    if (!given.failure.isEmpty() || given.status != 206) {
        finish(false,
               QStringLiteral("dead: MP4 index ") +
                   (given.failure.isEmpty() ? QStringLiteral("HTTP %1").arg(given.status) : given.failure));
        return;
    }
    // Reading starts in the middle of the file, so the first box may also be one such as free or
    // mdat, which the false allows.
    const IsoScan iso = scan_iso_boxes(body, false);
    if (iso.kind == MediaKind::Mp4) {
        finish(true, QStringLiteral("plays: MP4"));
        outcome->stream_info = Json::object();
        outcome->stream_info["container"] = "MP4";
        // Its type and index alone: the tracks' codecs, sizes and rates are written there.
        outcome->initialization = initialization_bytes;
        outcome->media = given.body;
    } else if (iso.iso && iso.next_box) {
        // The scan counts from the start of this body, so the offset asked for is added back:
        // 5,000,032 plus a next box at 2,000,000 gives 7,000,032.
        look_for_index(index_offset + *iso.next_box);
    } else {
        finish(false, QStringLiteral("dead: MP4 without its index"));
    }
}

void StreamCheck::after_playlist(std::string_view body, const QUrl& base, const Request& asked,
                                 bool complete) {
    // An incomplete playlist is dealt with before its address joins the chain. Otherwise the
    // second, whole download of the same address would be taken for a loop.
    if (!complete) {
        if (asked.want == Want::Media) {
            // Cut at a media body's bound: the playlist is asked for again, whole.
            ask({asked.url, Want::Playlist, std::nullopt, PLAYLIST_BYTES}, Stage::MediaPlaylist);
            return;
        }
        try_next_variant(asked.max_bytes < PLAYLIST_BYTES ? QStringLiteral("dead: too many requests")
                                                          : QStringLiteral("dead: HLS playlist too large"));
        return;
    }
    const QString key = address_key(base);
    if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
        try_next_variant(QStringLiteral("dead: HLS playlist loop"));
        return;
    }
    chain.push_back(key);
    const HlsPlaylist playlist = parse_hls_playlist(body);
    if (playlist.master) {
        if (master_seen) {
            // A master that names another master: its variants stand in for the rest.
            variants = variants_to_try(playlist, MAX_VARIANTS);
        } else {
            // The totals shown in the result come from the first master alone. Codecs are gathered
            // across its variants in order of appearance, each once.
            master_seen = true;
            variant_count = static_cast<int>(playlist.variants.size());
            for (const HlsVariant& variant : playlist.variants) {
                if (pixels(variant.resolution) > pixels(max_resolution))
                    max_resolution = variant.resolution;
                max_bandwidth = std::max(max_bandwidth, variant.bandwidth);
                std::string_view list = variant.codecs;
                while (!list.empty()) {
                    const std::size_t comma = list.find(',');
                    std::string codec(trim_text(list.substr(0, comma)));
                    if (!codec.empty() && std::find(codecs.begin(), codecs.end(), codec) == codecs.end())
                        codecs.push_back(std::move(codec));
                    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
                }
            }
            variants = variants_to_try(playlist, MAX_VARIANTS);
        }
        // Variants resolve against the master's own address.
        master_url = base;
        if (variants.empty()) {
            finish(false, QStringLiteral("dead: HLS playlist without segments"));
            return;
        }
        try_next_variant(QStringLiteral("dead: HLS playlist without segments"));
        return;
    }
    plan_media_playlist(playlist, base);
}

void StreamCheck::plan_media_playlist(const HlsPlaylist& playlist, const QUrl& base) {
    if (playlist.segments.empty()) {
        try_next_variant(QStringLiteral("dead: HLS playlist without segments"));
        return;
    }
    // A live window: its newest segment. A programme: its middle, then its first and last.
    const std::size_t count = playlist.segments.size();
    std::vector<std::size_t> order;
    // Ten segments of a finished programme give the order 5, 0, 9. A single segment gives 0 three
    // times, which the removal of neighbouring duplicates reduces to one.
    if (playlist.ended)
        order = {count / 2, 0, count - 1};
    else
        order = {count - 1};
    order.erase(std::unique(order.begin(), order.end()), order.end());
    other_segments.clear();
    segment_failure.clear();
    for (const std::size_t at : order) {
        const HlsSegment& segment = playlist.segments[at];
        Request media{resolved(base, std::string(playlist.uri(segment))), Want::Media,
                      playlist.range(segment), SEGMENT_BYTES, segment.seconds};
        std::optional<Request> key;
        if (segment.encrypted) {
            const std::string_view key_uri = playlist.key_uri(segment);
            if (key_uri.empty()) {
                // A missing key address on the segment that would be tried first gives up the
                // variant; on a later one it merely drops that spare.
                if (other_segments.empty()) {
                    try_next_variant(QStringLiteral("dead: HLS key without an address"));
                    return;
                }
                continue;
            }
            // The small limit is enough to see whether the answer has the 16 bytes expected of a
            // key.
            key = Request{resolved(base, std::string(key_uri)), Want::Key, std::nullopt, 64};
        }
        other_segments.emplace_back(std::move(media), std::move(key));
    }
    // The first choice moves into the current requests and the others stay as spares for
    // ask_next_segment. What is asked for first is the map if there is one, then the key, then the
    // segment; the Map and Key steps in answer() carry on from the requests set here.
    segment_request = other_segments.front().first;
    key_request = other_segments.front().second;
    encrypted = key_request.has_value();
    other_segments.erase(other_segments.begin());
    if (playlist.map)
        ask({resolved(base, playlist.map->uri), Want::Media, playlist.map->range, MEDIA_BYTES}, Stage::Map);
    else if (key_request)
        ask(*key_request, Stage::Key);
    else
        ask(*segment_request, Stage::Segment);
}

bool StreamCheck::ask_next_segment() {
    if (other_segments.empty())
        return false;
    auto [media, key] = std::move(other_segments.front());
    other_segments.erase(other_segments.begin());
    encrypted = key.has_value();
    // A key already read for the segment before serves again.
    const bool same_key = key && key_request && key->url == key_request->url;
    segment_request = media;
    key_request = key;
    if (key && !same_key)
        ask(*key, Stage::Key);
    else
        ask(media, Stage::Segment);
    // True means that the spare was taken up, even if ask() ended the check at its bounds, so the
    // caller must not go on to another variant.
    return true;
}

void StreamCheck::segment_answered(std::string_view body, bool complete) {
    QString segment;
    if (encrypted) {
        // Encrypted bytes show no container: whole AES blocks are what a player can decrypt.
        if (body.empty() || (complete && body.size() % 16 != 0)) {
            try_next_variant(body.empty() ? QStringLiteral("dead: HLS segment is empty")
                                          : QStringLiteral("dead: HLS segment is not whole AES blocks"));
            return;
        }
        segment = QStringLiteral("encrypted");
    } else {
        const MediaKind kind = segment_kind != MediaKind::None ? segment_kind : sniff_media(body);
        if (kind == MediaKind::None) {
            QString why = not_media_reason(body);
            why.replace(QStringLiteral("dead: "), QStringLiteral("dead: HLS segment: "));
            if (segment_failure.isEmpty())
                segment_failure = why;
            if (!ask_next_segment())
                try_next_variant(segment_failure);
            return;
        }
        segment = QStringLiteral("segment ") + to_qstring(media_kind_text(kind));
        segment_kind = kind;
    }
    // With a master the reason reads like "plays: HLS, 3 variants up to 1920x1080, segment
    // MPEG-TS"; a media playlist given directly leaves out the middle part.
    QStringList parts = {QStringLiteral("HLS")};
    if (master_seen) {
        QString variants_text = variant_count == 1 ? QStringLiteral("1 variant")
                                                   : QStringLiteral("%1 variants").arg(variant_count);
        if (!max_resolution.empty())
            variants_text += QStringLiteral(" up to ") + to_qstring(max_resolution);
        parts << variants_text;
    }
    parts << segment;
    finish(true, QStringLiteral("plays: ") + parts.join(QStringLiteral(", ")));
    Json info = Json::object();
    info["container"] = "HLS";
    info["variants"] = variant_count;
    // Unknown values are stored as null, which stream_info_text passes over.
    info["max_resolution"] = max_resolution.empty() ? Json() : Json(max_resolution);
    info["max_bandwidth"] = max_bandwidth < 0 ? Json() : Json(max_bandwidth);
    Json list = Json::array();
    for (const std::string& codec : codecs)
        list.push_back(codec);
    info["codecs"] = std::move(list);
    info["segment"] = encrypted ? std::string("encrypted") : std::string(media_kind_text(segment_kind));
    if (encrypted)
        info["decode"] = "encrypted"; // its bytes are not read
    // Assigned after finish() and before segment_played, which adds the bitrate to this object.
    outcome->stream_info = std::move(info);
}

} // namespace queldrax
