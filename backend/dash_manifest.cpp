/*
 * Reads a DASH manifest and works out, for each usable representation, which initialization and
 * which media part to request as a sample of the stream. One pass over the XML builds a bounded
 * tree of periods, adaptation sets and representations, each holding what it states itself. Once
 * the XML has ended, one period is chosen, each representation inherits what it lacks from the
 * levels above, and a segment is picked: near the live edge for a dynamic manifest, near the
 * middle otherwise. The summary then covers one kind of track, video before audio before others.
 */
#include "dash_manifest.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <memory>

namespace queldrax {

namespace {

// The check runs before an element is opened, so sixteen may be open at once and one more fails
// the read. Too many elements fail it as well, while the timeline limit below just drops the
// excess.
constexpr int MAX_DEPTH = 16;
constexpr int MAX_ELEMENTS = 50000;
// It bounds the stored entries and also the start times they expand to, since a single entry with
// a large `r` can stand for millions of segments.
constexpr std::size_t MAX_TIMELINE = 100000; // segments a timeline may describe
// How much media to ask for behind the index of a single-file representation, in bytes.
constexpr std::int64_t MEDIA_PART = 256 * 1024;

// One run of equal segments, in timescale units. Without `t` it starts where the run before it
// ended. `r` counts the repeats after the first segment, so r = 2 means three segments; a negative
// `r` repeats until the next entry's `t`.
struct TimelineEntry {
    std::optional<std::int64_t> t;
    std::int64_t d = 0;
    std::int64_t r = 0;
};

// The segment attributes one level gives; what it leaves out it inherits.
struct SegmentInfo {
    std::optional<QString> media;
    std::optional<QString> initialization;
    std::optional<std::int64_t> start_number;
    std::optional<std::int64_t> timescale;
    std::optional<std::int64_t> duration;
    std::optional<std::int64_t> offset; // presentationTimeOffset
    std::optional<std::vector<TimelineEntry>> timeline;
    bool list = false;
    std::optional<QString> list_initialization;
    std::optional<QString> list_initialization_range;
    std::vector<std::pair<QString, QString>> list_segments; // media, mediaRange
    bool base = false;
    std::optional<QString> index_range;
    std::optional<QString> base_initialization_range;

    // Fills gaps and overwrites nothing, so the nearest level must be passed first. With no
    // timescale here, 90000 in the set and 1000 in the period, passing the set and then the period
    // gives 90000.
    void inherit(const SegmentInfo& parent) {
        const auto take = [](auto& mine, const auto& theirs) {
            if (!mine)
                mine = theirs;
        };
        take(media, parent.media);
        take(initialization, parent.initialization);
        take(start_number, parent.start_number);
        take(timescale, parent.timescale);
        take(duration, parent.duration);
        take(offset, parent.offset);
        take(timeline, parent.timeline);
        // A segment list is taken as a whole or not at all: mixing one level's entries with
        // another level's initialization would pair parts that do not belong together. Its
        // duration and timescale are still inherited one by one above.
        if (!list && parent.list) {
            list = true;
            list_initialization = parent.list_initialization;
            list_initialization_range = parent.list_initialization_range;
            list_segments = parent.list_segments;
        }
        if (!base && parent.base) {
            base = true;
            index_range = parent.index_range;
            base_initialization_range = parent.base_initialization_range;
        }
    }
};

// What periods, adaptation sets and representations have in common; the MPD element uses it
// directly. `base` starts as a copy of the parent's, and `base_given` marks that an own BaseURL
// has been applied. A bandwidth of -1 and a width or height of 0 mean not given.
struct Node {
    QUrl base;
    SegmentInfo segments;
    QString mime;
    QString content_type;
    QString codecs;
    QString id;
    std::int64_t bandwidth = -1;
    int width = 0;
    int height = 0;
    std::vector<QString> drm;
    bool base_given = false;
};

struct Representation : Node {};
struct AdaptationSet : Node {
    std::vector<Representation> representations;
};
struct Period : Node {
    std::optional<double> start;
    std::optional<double> duration;
    std::vector<AdaptationSet> sets;
};

// Outer blanks are allowed. Empty text, a fraction or a value beyond 64 bits gives nothing, so
// callers treat a malformed number like a missing one.
std::optional<std::int64_t> whole_number(QStringView text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// "PT1H2M3.5S", "P1DT2H": seconds.
std::optional<double> iso_duration(QStringView text) {
    text = text.trimmed();
    if (!text.startsWith(u'P'))
        return std::nullopt;
    double seconds = 0;
    // Tells the two meanings of "M" apart: "P1M" is a month of 30.44 days, "PT1M" is 60 seconds.
    // Years and months are averages, as their true length depends on the date.
    bool in_time = false;
    QString number;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'T') {
            in_time = true;
            continue;
        }
        if (c.isDigit() || c == u'.') {
            number += c;
            continue;
        }
        bool ok = false;
        const double value = number.toDouble(&ok);
        // A unit without a number before it, as in "PTS", makes the whole text invalid.
        if (!ok)
            return std::nullopt;
        number.clear();
        if (c == u'Y')
            seconds += value * 365.25 * 86400;
        else if (c == u'M' && !in_time)
            seconds += value * 30.44 * 86400;
        else if (c == u'W')
            seconds += value * 7 * 86400;
        else if (c == u'D')
            seconds += value * 86400;
        else if (c == u'H')
            seconds += value * 3600;
        else if (c == u'M')
            seconds += value * 60;
        else if (c == u'S')
            seconds += value;
        else
            return std::nullopt;
    }
    // Digits left over without a unit, as in "PT5", are refused too. "PT1H2M3.5S" adds up to 3600
    // + 120 + 3.5 = 3723.5.
    return number.isEmpty() ? std::optional<double>(seconds) : std::nullopt;
}

// "100-1999": the first and last byte.
std::optional<std::pair<std::int64_t, std::int64_t>> byte_span(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const qsizetype dash = text->indexOf(u'-');
    // Both ends are required: "-500" stops here, and "500-" fails below because its last byte is
    // empty. A reversed span such as "9-3" is refused as well.
    if (dash <= 0)
        return std::nullopt;
    const std::optional<std::int64_t> first = whole_number(QStringView(*text).left(dash));
    const std::optional<std::int64_t> last = whole_number(QStringView(*text).mid(dash + 1));
    if (!first || !last || *first < 0 || *last < *first)
        return std::nullopt;
    return std::pair(*first, *last);
}

// The system's UUID is looked for anywhere in the scheme, in either case, so a "urn:uuid:" prefix
// does not matter. An unknown scheme is named by its `value`, such as "cenc", then by the scheme
// text itself.
QString drm_name(const QString& scheme, const QString& value) {
    const QString lower = scheme.toLower();
    if (lower.contains(QStringLiteral("edef8ba9-79d6-4ace-a3c8-27dcd51d21ed")))
        return QStringLiteral("Widevine");
    if (lower.contains(QStringLiteral("9a04f079-9840-4286-ab92-e65be0885f95")))
        return QStringLiteral("PlayReady");
    if (lower.contains(QStringLiteral("e2719d58-a985-b3c9-781a-b030af78d30e")) ||
        lower.contains(QStringLiteral("1077efec-c0b2-4d02-ace3-3c1e52e2fb4b")))
        return QStringLiteral("ClearKey");
    if (lower.contains(QStringLiteral("94ce86fb-07ff-4f43-adb8-93d2fa968ca2")))
        return QStringLiteral("FairPlay");
    if (!value.trimmed().isEmpty())
        return value.trimmed();
    return scheme.trimmed().isEmpty() ? QStringLiteral("unknown") : scheme.trimmed();
}

// One sign is enough. A picture size counts as well, for manifests that leave out both the content
// type and the MIME type.
bool is_video(const Node& node) {
    return node.content_type == QStringLiteral("video") || node.mime.startsWith(QStringLiteral("video")) ||
           node.width > 0 || node.height > 0;
}
bool is_audio(const Node& node) {
    return node.content_type == QStringLiteral("audio") || node.mime.startsWith(QStringLiteral("audio"));
}

} // namespace

// Looks at the start of the text without parsing it: a byte order mark, blanks, processing
// instructions, a DOCTYPE and comments are stepped over until something else begins. Each round
// removes one such item, and after 64 rounds the name is checked where the text then stands. An
// item that never closes gives false.
bool is_dash_manifest(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    for (int round = 0; round < 64; ++round) {
        while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\r' ||
                                  bytes.front() == '\n'))
            bytes.remove_prefix(1);
        if (bytes.starts_with("<?")) {
            const std::size_t end = bytes.find("?>");
            if (end == std::string_view::npos)
                return false;
            bytes.remove_prefix(end + 2);
        } else if (bytes.starts_with("<!DOCTYPE")) {
            // Its internal subset may hold "<" and ">": it ends at "]>" then.
            const std::size_t subset = bytes.find('[');
            const std::size_t close = bytes.find('>');
            const std::size_t end =
                subset != std::string_view::npos && subset < close ? bytes.find("]>") : close;
            if (end == std::string_view::npos)
                return false;
            // `end` is at "]" when there was an internal subset and at ">" when there was none,
            // hence two characters or one to drop.
            bytes.remove_prefix(end + (bytes[end] == ']' ? 2 : 1));
        } else if (bytes.starts_with("<!--")) {
            const std::size_t end = bytes.find("-->");
            if (end == std::string_view::npos)
                return false;
            bytes.remove_prefix(end + 3);
        } else {
            break;
        }
    }
    // The name has to end there, so "<MPDX" is not taken for a manifest, nor is a text cut right
    // after "<MPD".
    return bytes.starts_with("<MPD") && bytes.size() > 4 &&
           (bytes[4] == ' ' || bytes[4] == '>' || bytes[4] == '\n' || bytes[4] == '\r' || bytes[4] == '\t');
}

// Copies the pattern and replaces each "$...$" on the way. "seg-$Number%05d$.m4s" with number 42
// gives "seg-00042.m4s": the name splits at "%" into the key "Number" and the width 5. "$$" gives
// one "$", and an unknown name stays as written, with its dollar signs.
QString fill_dash_template(const QString& pattern, const QString& id, std::int64_t bandwidth,
                           std::int64_t number, std::int64_t time) {
    QString out;
    out.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'$') {
            out += pattern[i];
            continue;
        }
        const qsizetype close = pattern.indexOf(u'$', i + 1);
        // A "$" without a partner is plain text, and so is everything after it.
        if (close < 0) {
            out += pattern.mid(i);
            break;
        }
        const QString name = pattern.mid(i + 1, close - i - 1);
        // Continues behind the closing "$"; otherwise that sign would be read as the start of
        // another name.
        i = close;
        if (name.isEmpty()) {
            out += u'$';
            continue;
        }
        QString key = name;
        int width = 0;
        if (const qsizetype percent = name.indexOf(u'%'); percent >= 0) {
            key = name.left(percent);
            QString format = name.mid(percent + 1);
            if (format.endsWith(u'd'))
                format.chop(1);
            // A width that is not a number becomes 0, which means no padding. The upper limit
            // keeps a pattern from asking for a huge run of zeros.
            width = std::clamp(format.toInt(), 0, 32);
        }
        std::optional<std::int64_t> value;
        if (key == QStringLiteral("RepresentationID")) {
            out += id;
            continue;
        }
        if (key == QStringLiteral("Bandwidth"))
            value = bandwidth;
        else if (key == QStringLiteral("Number"))
            value = number;
        else if (key == QStringLiteral("Time"))
            value = time;
        if (!value) {
            out += u'$' + name + u'$';
            continue;
        }
        out += QStringLiteral("%1").arg(*value, width, 10, QLatin1Char('0'));
    }
    return out;
}

// Returns either an error or a manifest. `now` matters for dynamic manifests alone, where it sets
// how far the live stream has come; `base` is the address that relative ones are resolved against.
DashRead read_dash_manifest(std::string_view text, const QUrl& base, const QDateTime& now) {
    DashRead read;
    QXmlStreamReader xml(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    Node mpd;
    mpd.base = base;
    bool dynamic = false;
    std::optional<QDateTime> available_from;
    std::optional<double> presentation;
    std::vector<Period> periods;
    std::vector<QString> path; // the open elements
    // Of each open element, whether it made a node: 1 a period, 2 an adaptation set, 3 a
    // representation (each the last of its list while open), 0 none.
    std::vector<int> made;
    int elements = 0;
    QString base_text;
    bool in_base_url = false;
    const auto fail = [&read, &xml](const QString& why) {
        read.error =
            QStringLiteral("the DASH manifest cannot be read (line %1): %2").arg(xml.lineNumber()).arg(why);
        return read;
    };
    // The innermost node open now, and its segment attributes.
    const auto current = [&]() -> Node* {
        // Kinds grow inwards and plain elements add 0, so the largest number names the innermost
        // node. For an MPD, period, set and SegmentTemplate, `made` is 0, 1, 2, 0 and the answer
        // is the last set. The pointer holds until the list it points into grows.
        const int deepest = made.empty() ? 0 : *std::max_element(made.begin(), made.end());
        if (deepest == 3)
            return &periods.back().sets.back().representations.back();
        if (deepest == 2)
            return &periods.back().sets.back();
        if (deepest == 1)
            return &periods.back();
        return &mpd;
    };
    // `path` and `made` must stay the same length. Elements of no interest are opened too, because
    // each end tag takes one entry off both.
    const auto open = [&](const QString& name, int kind) {
        path.push_back(name);
        made.push_back(kind);
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // The DTD arrives before the root element, so a manifest that declares entities is
            // refused before any of its content is read.
            if (!xml.entityDeclarations().isEmpty() || xml.text().contains(u"<!ENTITY"))
                return fail(QStringLiteral("it declares entities, which a manifest may not"));
            continue;
        }
        // This token stands for an entity the reader could not resolve. Built-in ones such as
        // "&amp;" arrive as ordinary characters.
        if (token == QXmlStreamReader::EntityReference)
            return fail(QStringLiteral("it refers to an entity (&%1;)").arg(xml.name().toString()));
        // The reader may deliver one text in several pieces, so they are gathered here and used at
        // the end tag.
        if (token == QXmlStreamReader::Characters && in_base_url) {
            base_text += xml.text();
            continue;
        }
        if (token == QXmlStreamReader::EndElement) {
            if (!path.empty() && path.back() == QStringLiteral("BaseURL") && in_base_url) {
                in_base_url = false;
                path.pop_back();
                made.pop_back();
                Node* node = current();
                // The first BaseURL with text counts and later alternatives are passed over. It is
                // resolved against the inherited base: "video/" under "/live/main.mpd" gives
                // "/live/video/". Children copy the base when they open, so a BaseURL reaches just
                // those that follow it.
                if (!node->base_given && !base_text.trimmed().isEmpty()) {
                    node->base = node->base.resolved(QUrl(base_text.trimmed()));
                    node->base_given = true;
                }
                continue;
            }
            if (!path.empty()) {
                path.pop_back();
                made.pop_back();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++elements > MAX_ELEMENTS)
            return fail(QStringLiteral("it has more than %1 elements").arg(MAX_ELEMENTS));
        if (path.size() >= MAX_DEPTH)
            return fail(QStringLiteral("its elements nest deeper than %1").arg(MAX_DEPTH));
        const QString name = xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        // Keeps a missing attribute apart from an empty one. That matters for segment attributes,
        // where a missing one is inherited and an empty one is not.
        const auto attribute = [&attributes](const char* key) -> std::optional<QString> {
            const QString name_text = QString::fromLatin1(key);
            if (!attributes.hasAttribute(name_text))
                return std::nullopt;
            return attributes.value(name_text).toString();
        };
        const auto number = [&](const char* key) -> std::optional<std::int64_t> {
            const std::optional<QString> value = attribute(key);
            return value ? whole_number(*value) : std::nullopt;
        };
        if (path.empty()) {
            if (name != QStringLiteral("MPD"))
                return fail(QStringLiteral("its first element is <%1>, not <MPD>").arg(name));
            dynamic = attribute("type").value_or(QString()) == QStringLiteral("dynamic");
            if (const std::optional<QString> from = attribute("availabilityStartTime")) {
                // A date that cannot be read leaves `available_from` empty, and the elapsed time
                // is then taken as 0.
                const QDateTime when = QDateTime::fromString(from->trimmed(), Qt::ISODateWithMs);
                if (when.isValid())
                    available_from = when;
            }
            if (const std::optional<QString> length = attribute("mediaPresentationDuration"))
                presentation = iso_duration(*length);
            open(name, 0);
            continue;
        }
        // This refers into `path`, so it must not be used after open(), which may move the
        // strings. `parent_made` is a copy.
        const QString& parent = path.back();
        const int parent_made = made.back();
        Node* node = nullptr;
        int kind = 0;
        // A period counts directly under the MPD, a set directly in a period and a representation
        // directly in a set. The same names elsewhere are opened as plain elements, so
        // periods.back() and sets.back() below have something to return.
        if (name == QStringLiteral("Period") && path.size() == 1) {
            kind = 1;
            Period period;
            period.base = mpd.base;
            if (const std::optional<QString> start = attribute("start"))
                period.start = iso_duration(*start);
            if (const std::optional<QString> length = attribute("duration"))
                period.duration = iso_duration(*length);
            periods.push_back(std::move(period));
            node = &periods.back();
        } else if (name == QStringLiteral("AdaptationSet") && parent_made == 1) {
            kind = 2;
            AdaptationSet set;
            set.base = periods.back().base;
            periods.back().sets.push_back(std::move(set));
            node = &periods.back().sets.back();
        } else if (name == QStringLiteral("Representation") && parent_made == 2) {
            kind = 3;
            AdaptationSet& set = periods.back().sets.back();
            Representation representation;
            representation.base = set.base;
            // From the 1001st representation of a set on, each new one replaces the last. The list
            // stops growing, yet the open representation is still the last of its list, as
            // current() expects.
            if (set.representations.size() < 1000)
                set.representations.push_back(std::move(representation));
            else
                set.representations.back() = std::move(representation);
            node = &set.representations.back();
        }
        if (node) {
            node->mime = attribute("mimeType").value_or(QString());
            node->content_type = attribute("contentType").value_or(QString());
            node->codecs = attribute("codecs").value_or(QString());
            node->id = attribute("id").value_or(QString());
            node->bandwidth = number("bandwidth").value_or(-1);
            // The limit is applied in 64 bits before the cast, so a huge number cannot wrap, and
            // the pixel count computed later is at most 32768 * 32768.
            node->width = static_cast<int>(std::clamp<std::int64_t>(number("width").value_or(0), 0, 32768));
            node->height = static_cast<int>(std::clamp<std::int64_t>(number("height").value_or(0), 0, 32768));
            open(name, kind);
            continue;
        }
        // Segment elements write to the innermost node even when plain elements lie between: an
        // "S" inside SegmentTimeline inside SegmentTemplate still reaches its representation, set
        // or period.
        Node* owner = current();
        SegmentInfo& segments = owner->segments;
        if (name == QStringLiteral("BaseURL")) {
            in_base_url = true;
            base_text.clear();
        } else if (name == QStringLiteral("SegmentTemplate")) {
            segments.media = attribute("media");
            segments.initialization = attribute("initialization");
            segments.start_number = number("startNumber");
            segments.timescale = number("timescale");
            segments.duration = number("duration");
            segments.offset = number("presentationTimeOffset");
        } else if (name == QStringLiteral("SegmentTimeline")) {
            // A timeline without entries still counts as given, so inherit() does not put the
            // parent's in its place.
            segments.timeline.emplace();
        } else if (name == QStringLiteral("S") && parent == QStringLiteral("SegmentTimeline") &&
                   segments.timeline) {
            if (segments.timeline->size() < MAX_TIMELINE)
                segments.timeline->push_back({number("t"), number("d").value_or(0), number("r").value_or(0)});
        } else if (name == QStringLiteral("SegmentList")) {
            segments.list = true;
            segments.duration = number("duration");
            segments.timescale = number("timescale");
        } else if (name == QStringLiteral("SegmentURL") && parent == QStringLiteral("SegmentList")) {
            if (segments.list_segments.size() < MAX_TIMELINE)
                segments.list_segments.emplace_back(attribute("media").value_or(QString()),
                                                    attribute("mediaRange").value_or(QString()));
        } else if (name == QStringLiteral("SegmentBase")) {
            segments.base = true;
            segments.index_range = attribute("indexRange");
        } else if (name == QStringLiteral("Initialization")) {
            // A list's initialization may be a file of its own, so its address is kept. For
            // SegmentBase the range is kept and applied to the base address.
            if (parent == QStringLiteral("SegmentList")) {
                segments.list_initialization = attribute("sourceURL");
                segments.list_initialization_range = attribute("range");
            } else if (parent == QStringLiteral("SegmentBase")) {
                segments.base_initialization_range = attribute("range");
            }
        } else if (name == QStringLiteral("ContentProtection")) {
            if (owner->drm.size() < 16)
                owner->drm.push_back(drm_name(attribute("schemeIdUri").value_or(QString()),
                                              attribute("value").value_or(QString())));
        }
        open(name, 0);
    }
    // A syntax error also ends the loop, so broken or cut XML is noticed here and not in the loop.
    // What was gathered until then is dropped.
    if (xml.hasError())
        return fail(xml.errorString());
    if (periods.empty())
        return fail(QStringLiteral("it has no period"));

    // The period of the live edge (dynamic), else the first.
    const double elapsed =
        dynamic && available_from ? static_cast<double>(available_from->msecsTo(now)) / 1000.0 : 0.0;
    std::size_t chosen = 0;
    if (dynamic) {
        // A period without a start begins where the one before it ended. With a first period of
        // 600 seconds, a second without a start and 700 seconds elapsed, the second begins at 600
        // and is chosen. The last period already begun wins; if none has, the first stays.
        double start = 0;
        for (std::size_t i = 0; i < periods.size(); ++i) {
            start = periods[i].start.value_or(start);
            if (start <= elapsed)
                chosen = i;
            start += periods[i].duration.value_or(0);
        }
    }
    const Period& period = periods[chosen];
    const double period_start = period.start.value_or(0);
    // Without a duration of its own the period runs to the end of the presentation: 3600 seconds
    // in all and a start at 600 leave 3000. With neither length known it stays empty.
    const std::optional<double> period_length =
        period.duration ? period.duration
                        : (presentation ? std::optional<double>(*presentation - period_start) : std::nullopt);

    DashManifest manifest;
    manifest.dynamic = dynamic;
    std::vector<DashRepresentation> videos;
    std::vector<DashRepresentation> audios;
    std::vector<DashRepresentation> others;
    for (const QString& scheme : period.drm)
        manifest.drm.push_back(scheme);
    for (const AdaptationSet& set : period.sets) {
        for (const QString& scheme : set.drm)
            if (std::find(manifest.drm.begin(), manifest.drm.end(), scheme) == manifest.drm.end())
                manifest.drm.push_back(scheme);
        for (const Representation& given : set.representations) {
            for (const QString& scheme : given.drm)
                if (std::find(manifest.drm.begin(), manifest.drm.end(), scheme) == manifest.drm.end())
                    manifest.drm.push_back(scheme);
            // Works on a copy, because the tree is read-only here and the inherited values belong
            // to this representation alone.
            Node node = given;
            if (node.mime.isEmpty())
                node.mime = set.mime;
            if (node.content_type.isEmpty())
                node.content_type = set.content_type;
            if (node.codecs.isEmpty())
                node.codecs = set.codecs;
            // From the nearest level outwards; another order would let a general default win over
            // a closer value.
            node.segments.inherit(set.segments);
            node.segments.inherit(period.segments);
            node.segments.inherit(mpd.segments);
            DashRepresentation representation;
            representation.id = node.id;
            representation.bandwidth = node.bandwidth;
            representation.width = node.width ? node.width : set.width;
            representation.height = node.height ? node.height : set.height;
            representation.codecs = node.codecs;
            // The set is asked as well, since a type or picture size is often stated there once
            // for all its representations.
            representation.video = is_video(node) || is_video(set);
            const SegmentInfo& info = node.segments;
            const auto at = [&node](const QString& relative) { return node.base.resolved(QUrl(relative)); };
            // Inheritance is done by now, so a template address from any level leads here, ahead
            // of a list, an index or a plain file.
            if (info.media || info.initialization) {
                // At least 1, because durations are divided by it. A missing timescale means that
                // units are seconds.
                const std::int64_t timescale = std::max<std::int64_t>(1, info.timescale.value_or(1));
                const std::int64_t first_number = info.start_number.value_or(1);
                // With neither a timeline nor a duration, the template is filled with the first
                // number and time 0.
                std::int64_t number = first_number;
                std::int64_t time = 0;
                if (info.timeline && !info.timeline->empty()) {
                    // Every segment the timeline names, to pick one.
                    std::vector<std::int64_t> times;
                    std::int64_t next = 0;
                    const std::vector<TimelineEntry>& entries = *info.timeline;
                    for (std::size_t i = 0; i < entries.size() && times.size() < MAX_TIMELINE; ++i) {
                        next = entries[i].t.value_or(next);
                        std::int64_t repeats = entries[i].r;
                        // A negative repeat fills the gap up to the next entry: from 0 with d = 2
                        // and the next `t` at 10, (10 - 0) / 2 - 1 = 4 repeats give the segments
                        // 0, 2, 4, 6 and 8. Without a following `t` the entry counts once.
                        if (repeats < 0 && entries[i].d > 0) {
                            const std::optional<std::int64_t> until =
                                i + 1 < entries.size() ? entries[i + 1].t : std::nullopt;
                            repeats =
                                until ? std::max<std::int64_t>(0, (*until - next) / entries[i].d - 1) : 0;
                        }
                        // The bound is inclusive because `r` leaves out the first segment. A
                        // length below 1 moves on by 1, so start times keep growing.
                        for (std::int64_t k = 0; k <= repeats && times.size() < MAX_TIMELINE; ++k) {
                            times.push_back(next);
                            next += std::max<std::int64_t>(1, entries[i].d);
                        }
                    }
                    // A live timeline is sampled at its newest entry, another at its middle: five
                    // start times give index 2, and with a first number of 1 the segment number is
                    // 3.
                    const std::size_t pick = dynamic ? times.size() - 1 : times.size() / 2;
                    time = times[pick];
                    // The distance to the next start is the length: 180000 units at a timescale of
                    // 90000 are 2 seconds. The last segment has no next one, so the last entry's
                    // `d` stands in.
                    if (pick + 1 < times.size())
                        representation.segment_seconds = static_cast<double>(times[pick + 1] - times[pick]) /
                                                         static_cast<double>(timescale);
                    else if (!entries.empty())
                        representation.segment_seconds =
                            static_cast<double>(entries.back().d) / static_cast<double>(timescale);
                    number = first_number + static_cast<std::int64_t>(pick);
                } else if (info.duration && *info.duration > 0) {
                    const double seconds =
                        static_cast<double>(*info.duration) / static_cast<double>(timescale);
                    representation.segment_seconds = seconds;
                    std::int64_t index = 0;
                    // Live, 100 seconds into the period with segments of 6: floor(16.67) - 1 = 15,
                    // which covers seconds 90 to 96. Right after the start the index stays at 0.
                    if (dynamic) {
                        // One segment back from the edge: the newest may still be written.
                        index = std::max<std::int64_t>(
                            0, static_cast<std::int64_t>(std::floor((elapsed - period_start) / seconds)) - 1);
                    } else if (period_length && *period_length > 0) {
                        // Rounding up counts a short last segment: 100 seconds in segments of 6
                        // make 17, and half of that is index 8.
                        index = static_cast<std::int64_t>(std::ceil(*period_length / seconds)) / 2;
                    }
                    number = first_number + index;
                    // Segment times count in timescale units on the media's own clock, which the
                    // presentation offset shifts. Index 8 with a duration of 6000 and no offset
                    // gives 48000.
                    time = index * *info.duration + info.offset.value_or(0);
                }
                if (info.initialization)
                    representation.initialization = DashPart{
                        at(fill_dash_template(*info.initialization, node.id, node.bandwidth, number, time)),
                        {}};
                if (info.media)
                    representation.media = DashPart{
                        at(fill_dash_template(*info.media, node.id, node.bandwidth, number, time)), {}};
            } else if (info.list) {
                if (info.list_initialization)
                    representation.initialization =
                        DashPart{at(*info.list_initialization), byte_span(info.list_initialization_range)};
                if (!info.list_segments.empty()) {
                    // The same choice as for a timeline: the newest entry when live, else the
                    // middle one.
                    const auto& [media, range] = info.list_segments[dynamic ? info.list_segments.size() - 1
                                                                            : info.list_segments.size() / 2];
                    representation.media = DashPart{at(media), byte_span(range)};
                }
            } else if (info.base) {
                // One file: its initialization, then media from the end of its index.
                const auto index = byte_span(info.index_range);
                std::optional<std::pair<std::int64_t, std::int64_t>> init =
                    byte_span(info.base_initialization_range);
                // Without a stated range, everything up to the end of the index is fetched as
                // initialization. An index at "800-1999" gives the bytes 0 to 1999, and media from
                // 2000 to 264143.
                if (!init && index)
                    init = std::pair<std::int64_t, std::int64_t>(0, index->second);
                representation.initialization = DashPart{node.base, init};
                if (index)
                    representation.media =
                        DashPart{node.base, std::pair(index->second + 1, index->second + MEDIA_PART)};
            } else {
                representation.media = DashPart{node.base, {}}; // a file of its own
            }
            // A representation with nothing to fetch as media, such as a SegmentBase without an
            // index range, is left out of the lists and so of the count.
            if (!representation.media)
                continue;
            (representation.video              ? videos
             : is_audio(node) || is_audio(set) ? audios
                                               : others)
                .push_back(std::move(representation));
        }
    }
    // One kind is kept, so the count, bandwidth and codecs below describe video alone when there
    // is some. The protection systems were gathered from all kinds before this.
    std::vector<DashRepresentation>& kept = !videos.empty() ? videos : !audios.empty() ? audios : others;
    // Highest bandwidth first, with unknown ones (-1) at the end. A stable sort leaves equal ones
    // in the manifest's order.
    std::stable_sort(kept.begin(), kept.end(), [](const DashRepresentation& a, const DashRepresentation& b) {
        return a.bandwidth > b.bandwidth;
    });
    manifest.representation_count = static_cast<int>(kept.size());
    std::int64_t most_pixels = 0;
    for (const DashRepresentation& representation : kept) {
        const std::int64_t pixels = std::int64_t(representation.width) * representation.height;
        // Without a size the pixel count is 0 and never passes this test, so `max_resolution`
        // stays as it was. Of equal sizes the first one sets the text.
        if (pixels > most_pixels) {
            most_pixels = pixels;
            manifest.max_resolution =
                QStringLiteral("%1x%2").arg(representation.width).arg(representation.height);
        }
        manifest.max_bandwidth = std::max(manifest.max_bandwidth, representation.bandwidth);
        // One attribute may name several codecs, as in "avc1.64001f, mp4a.40.2". Each is trimmed
        // and listed once, in the order first met.
        for (const QString& codec : representation.codecs.split(u',', Qt::SkipEmptyParts))
            if (std::find(manifest.codecs.begin(), manifest.codecs.end(), codec.trimmed()) ==
                manifest.codecs.end())
                manifest.codecs.push_back(codec.trimmed());
    }
    // `kept` is emptied by the move, so the count and the summary have to be taken before it.
    manifest.representations = std::move(kept);
    // A named system says more than the common encryption scheme they share.
    std::stable_partition(manifest.drm.begin(), manifest.drm.end(), [](const QString& name) {
        return name == QStringLiteral("Widevine") || name == QStringLiteral("PlayReady") ||
               name == QStringLiteral("ClearKey") || name == QStringLiteral("FairPlay");
    });
    read.manifest = std::move(manifest);
    return read;
}

} // namespace queldrax
