#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace queldrax {

// Whether the body is a DASH manifest: "<MPD" after a byte-order mark, an XML declaration,
// comments and blanks.
bool is_dash_manifest(std::string_view bytes);

// A request of a DASH check: an address and, when given, a part of it.
struct DashPart {
    QUrl url;
    std::optional<std::pair<std::int64_t, std::int64_t>> range; // first and last byte
};

// One Representation of the period a check reads, with what playing it takes first: its
// initialization section (none for self-initialising segments) and one media segment (the
// live edge of a dynamic manifest, the middle of a static one).
struct DashRepresentation {
    QString id;
    std::int64_t bandwidth = -1;
    int width = 0;
    int height = 0;
    QString codecs;
    bool video = false;
    std::optional<DashPart> initialization;
    std::optional<DashPart> media;
    double segment_seconds = 0; // the media segment's duration, when the manifest gives it
};

struct DashManifest {
    bool dynamic = false;
    // The protection schemes the chosen period names, the named systems first ("Widevine",
    // "PlayReady", "ClearKey", "FairPlay", then "cenc" and others).
    std::vector<QString> drm;
    // The chosen period's representations: video ones by bandwidth from the highest (audio
    // ones when there is no video).
    std::vector<DashRepresentation> representations;
    int representation_count = 0; // of the kind chosen
    QString max_resolution;       // "1920x1080", or empty
    std::int64_t max_bandwidth = -1;
    std::vector<QString> codecs;
};

// Reads a manifest found at `base` (its BaseURLs resolve against it), streaming and bounded as
// the guide reader is: no entities, a bounded depth and number of elements. `now` places a
// dynamic manifest's live edge. The error says what is wrong with a manifest that is none.
struct DashRead {
    std::optional<DashManifest> manifest;
    QString error;
};
DashRead read_dash_manifest(std::string_view text, const QUrl& base, const QDateTime& now);

// "$RepresentationID$", "$Bandwidth$", "$Number$", "$Time$" (each with a "%0Nd" width) and "$$"
// filled in.
QString fill_dash_template(const QString& pattern, const QString& id, std::int64_t bandwidth,
                           std::int64_t number, std::int64_t time);

} // namespace queldrax
