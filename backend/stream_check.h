#pragma once

#include "dash_manifest.h"
#include "text_rules.h"

#include <QDateTime>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace queldrax {

// ---- What a body is -------------------------------------------------------------------------

// Containers a player can start from their first bytes, whatever the server calls them.
enum class MediaKind : std::uint8_t {
    None,
    MpegTs,
    M2ts,
    Mp4,
    FragmentedMp4,
    Id3Audio,
    Aac,
    Mp3,
    Flv,
    Matroska
};

// The container the bytes begin with, or None. Strict enough that random bytes never pass: every
// test reads several fields (a second sync byte, a second frame header where the first frame's
// length puts it, a box size, reserved bits).
MediaKind sniff_media(std::string_view bytes);
// "MPEG-TS", "M2TS", "MP4", "fragmented MP4", "ID3 audio", "AAC audio", "MP3 audio", "FLV",
// "Matroska".
std::string_view media_kind_text(MediaKind kind);

// The top-level boxes of ISO media (MP4): a file plays from its `moov`, a fragment from a `moof`
// followed by its `mdat`; either must be within the bytes.
struct IsoScan {
    bool iso = false; // the bytes begin with an ISO box
    MediaKind kind = MediaKind::None;
    std::optional<std::int64_t> next_box; // where the box after those read begins, past the bytes
    bool endless = false;                 // a box runs to the end of the file (size 0)
};
// `first_box_known`: the first box must be one a file or a fragment begins with (ftyp, moov,
// styp, moof); else any box may come first (the bytes are read from within a file).
IsoScan scan_iso_boxes(std::string_view bytes, bool first_box_known = true);

// Whether the body is an HLS playlist: "#EXTM3U" first, after a byte-order mark.
bool is_hls_playlist(std::string_view bytes);
// Why a body that is neither media nor a playlist does not play: "dead: empty body", "dead: a
// web page, not a stream" or "dead: not a media stream".
QString not_media_reason(std::string_view bytes);

// ---- HLS playlists --------------------------------------------------------------------------

// A part of a resource: `length` bytes from `offset`.
struct ByteRange {
    std::int64_t length = 0;
    std::int64_t offset = 0;
    bool operator==(const ByteRange&) const = default;
};

struct HlsVariant {
    std::string uri;
    std::int64_t bandwidth = -1; // -1: not given
    std::string resolution;      // "1920x1080", or empty
    std::string codecs;          // as written, or empty
};

// A media playlist's segment, small: a playlist of many short lines costs a few times its size.
struct HlsSegment {
    std::uint32_t uri_at = 0; // its URI, in the playlist's `texts`
    std::uint32_t uri_size = 0;
    std::int32_t range = -1; // its byte range, an index into the playlist's `ranges`; -1: none
    float seconds = 0;       // its #EXTINF duration; 0: not given
    // The URI of the key in effect, an index into the playlist's `keys`: segments share the text
    // of their key, so a long key URI is held once however many segments use it. -1: none.
    std::int32_t key = -1;
    // The key in effect (EXT-X-KEY): METHOD other than NONE.
    bool encrypted = false;
};

struct HlsMap {
    std::string uri;
    std::optional<ByteRange> range;
};

struct HlsPlaylist {
    bool master = false;
    bool ended = false;               // EXT-X-ENDLIST: a whole programme (VOD), not a live window
    std::vector<HlsVariant> variants; // a master's, in the order written
    std::vector<HlsSegment> segments; // a media playlist's
    std::optional<HlsMap> map;        // EXT-X-MAP: the initialisation section
    std::vector<std::string> keys;    // the key URIs the segments name
    std::vector<ByteRange> ranges;    // the segments' byte ranges
    std::string texts;                // the segments' URIs, one after another

    std::string_view uri(const HlsSegment& segment) const {
        return std::string_view(texts).substr(segment.uri_at, segment.uri_size);
    }
    std::optional<ByteRange> range(const HlsSegment& segment) const {
        if (segment.range < 0)
            return std::nullopt;
        return ranges[static_cast<std::size_t>(segment.range)];
    }
    // The URI of a segment's key; empty without one.
    std::string_view key_uri(const HlsSegment& segment) const {
        return segment.key < 0 ? std::string_view()
                               : std::string_view(keys[static_cast<std::size_t>(segment.key)]);
    }
};

// Reads a playlist's tags and URIs (lines end with LF, CR LF or CR; blank lines and comments
// are skipped). Attribute values may be quoted; unknown tags are ignored.
HlsPlaylist parse_hls_playlist(std::string_view text);
// The variants to try, best first: by BANDWIDTH from the highest (those without one last, in
// their order), at most `most`.
std::vector<HlsVariant> variants_to_try(const HlsPlaylist& master, std::size_t most = 3);

// The stream facts as one line: "HLS, 3 variants, up to 1920x1080, 5 Mbit/s, avc1.640028,
// mp4a.40.2, segment MPEG-TS", "MPEG-TS"; empty for anything that is not such an object.
std::string stream_info_text(const Json& info);

// The lines of picture a row's name or group promises by its quality mark: "HD" and "720p" 720,
// "FHD", "1080" and "1080p" 1080, "UHD", "4K" and "2160p" 2160 (the highest mark found, as a word
// in any case); 0 when none does ("SD" promises nothing).
int promised_lines(std::string_view name, std::string_view group);
// Whether a picture keeps such a promise: its height, or its width x 9/16, reaches 0.9 of it (so
// 3840x1600 and 1440x1080 pass).
bool meets_promise(int width, int height, int lines);

// ---- The check of one link ------------------------------------------------------------------

// Reads what a link serves and tells whether it plays, one request at a time: the caller makes
// each request it asks for (with its own connections, limits and time-outs) and hands the answer
// back. Bounds: a playlist up to 256 KiB, a media body's first 64 KiB (a playlist's segment's
// 256 KiB), 512 KiB and 8 requests in all for one link.
class StreamCheck {
public:
    static constexpr std::int64_t PLAYLIST_BYTES = 256 * 1024;
    static constexpr std::int64_t MEDIA_BYTES = 64 * 1024;
    static constexpr std::int64_t SEGMENT_BYTES = 256 * 1024;
    static constexpr std::int64_t LINK_BYTES = 512 * 1024;
    static constexpr int LINK_REQUESTS = 8;
    static constexpr int MAX_VARIANTS = 3;

    enum class Want : std::uint8_t { Playlist, Media, Key };
    struct Request {
        QUrl url;
        Want want = Want::Media;
        std::optional<ByteRange> range; // ask for this part only (a Range header)
        std::int64_t max_bytes = 0;     // read at most this much of the body
        double seconds = 0;             // a segment's duration, when the playlist gives it
    };
    struct Answer {
        QString failure;                  // no answer at all: why (time-out, refused, …)
        int status = 0;                   // the final HTTP status
        QUrl url;                         // the final address, after redirects
        QByteArray body;                  // at most the request's max_bytes
        bool complete = true;             // the whole body was read (false: cut at the bound)
        std::int64_t content_length = -1; // the body's length as the head announced it
    };
    struct Outcome {
        bool plays = false;
        bool unknown = false; // neither: the check could not tell within its bounds (Unverified)
        QString reason;       // "plays: MPEG-TS", "dead: HLS segment HTTP 404", … (without the time)
        Json stream_info;     // for a link that plays
        // What it served, for a reading of what the stream really holds: its initialization
        // section (an HLS map, a DASH initialization) and the media bytes read; empty when
        // there are none to read (encrypted, or an index out of reach).
        QByteArray initialization;
        QByteArray media;
    };

    // The check of a link: the first request is a GET of the link itself (the caller may answer
    // it with the body of the GET that made the link Working).
    explicit StreamCheck(QUrl link);
    // The time a dynamic DASH manifest's live edge is placed by (tests set it); the clock's
    // otherwise.
    void set_now(QDateTime now) { now_given = std::move(now); }

    // The next request to make; nothing once the check has its outcome.
    std::optional<Request> next() const;
    void answer(const Answer& answer);
    bool done() const { return outcome.has_value(); }
    const Outcome& result() const { return *outcome; }

    int requests_made() const { return requests; }
    std::int64_t bytes_read() const { return bytes; }

private:
    enum class Stage : std::uint8_t {
        First,
        Variant,
        MediaPlaylist,
        Map,
        Key,
        Segment,
        Index,
        Manifest,
        DashInit,
        DashSegment
    };
    void finish(bool plays, QString reason);
    // An MP4 whose index (moov) comes after its media: a ranged request where the box sizes put it.
    void look_for_index(std::int64_t offset);
    void index_answered(const Answer& given, std::string_view body);
    // The next of a playlist's segments to try, with its key; false when none is left.
    bool ask_next_segment();
    // DASH: the manifest read, then each representation's initialization and one segment, the
    // best first, until one plays.
    void after_manifest(std::string_view body, const QUrl& base, const Request& asked, bool complete);
    void try_next_representation(const QString& why_not);
    void dash_segment_answered(std::string_view body);
    // A segment that played: its bytes kept for reading what it holds, and its bit rate when its
    // length and duration are known.
    void segment_played(const Answer& given, const Request& asked);
    void plan_media_playlist(const HlsPlaylist& playlist, const QUrl& base);
    // `base`: the playlist's final address; `asked`: the request it answered.
    void after_playlist(std::string_view body, const QUrl& base, const Request& asked, bool complete);
    void try_next_variant(const QString& why_not);
    void ask(Request request, Stage stage);
    void media_answered(std::string_view body, bool complete);
    void segment_answered(std::string_view body, bool complete);

    std::optional<Request> pending;
    Stage stage = Stage::First;
    std::optional<Outcome> outcome;
    int requests = 0;
    std::int64_t bytes = 0;
    std::vector<QString> chain; // playlists reached, for loops

    // An HLS check in progress.
    std::vector<HlsVariant> variants; // still to try
    int variant_count = 0;
    std::string max_resolution;
    std::int64_t max_bandwidth = -1;
    std::vector<std::string> codecs;
    bool master_seen = false;
    QUrl master_url;
    std::optional<Request> key_request;
    std::optional<Request> segment_request;
    // The segments still to try after the one asked for (a programme's first and last), each
    // with its key's request.
    std::vector<std::pair<Request, std::optional<Request>>> other_segments;
    QString segment_failure;         // why the first segment tried did not play
    QByteArray initialization_bytes; // the map or initialization that was read
    std::optional<DashManifest> dash;
    std::vector<DashRepresentation> dash_left; // still to try, best first
    QDateTime now_given;
    QUrl index_url;
    std::int64_t index_offset = 0;
    int index_requests = 0;
    bool encrypted = false;
    MediaKind segment_kind = MediaKind::None;
};

} // namespace queldrax
