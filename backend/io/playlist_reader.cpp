#include "io/playlist_reader.h"

#include "classification.h"
#include "heap_hints.h"
#include "io/json_parser.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace queldrax {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string_view strip_quotes(std::string_view text) {
    while (!text.empty() && (text.front() == '"' || text.front() == '\''))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '"' || text.back() == '\''))
        text.remove_suffix(1);
    return text;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

// The values of the first "group-title=" and "tvg-logo=" followed by a double quote, by plain
// search, each up to the next double quote or the end. Every such text ends in `="`, so one walk
// over those pairs finds the first of each.
void quoted_group_and_logo(std::string_view attributes, std::string_view& group, std::string_view& logo) {
    constexpr std::string_view group_key = "group-title";
    constexpr std::string_view logo_key = "tvg-logo";
    bool group_found = false;
    bool logo_found = false;
    const auto value_at = [attributes](std::size_t start) {
        const std::string_view value = attributes.substr(start);
        return value.substr(0, value.find('"'));
    };
    for (std::size_t at = attributes.find("=\"");
         at != std::string_view::npos && !(group_found && logo_found); at = attributes.find("=\"", at + 1)) {
        const std::string_view before = attributes.substr(0, at);
        if (!group_found && before.ends_with(group_key)) {
            group = value_at(at + 2);
            group_found = true;
        } else if (!logo_found && before.ends_with(logo_key)) {
            logo = value_at(at + 2);
            logo_found = true;
        }
    }
}

Json make_record(std::string name, std::string url, std::string group, std::string status, std::string logo,
                 std::string xtream_type, std::string xtream_id, Json attributes = {}, Json directives = {}) {
    Json record(Json::value_t::object);
    auto& object = record.get_ref<Json::object_t&>();
    // Room for the check flag the model appends.
    object.reserve(8 + (attributes.is_null() ? 0 : 1) + (directives.is_null() ? 0 : 1));
    // The keys are made once: a copy of a shared key is a copy of a pointer.
    static const JsonKey name_key("name"), url_key("url"), group_key("group"), status_key("status"),
        logo_key("logo"), xtream_type_key("xtream_type"), xtream_id_key("xtream_id"),
        attributes_key(M3U_ATTRIBUTES_KEY), directives_key(M3U_DIRECTIVES_KEY);
    object.emplace_back(name_key, std::move(name));
    object.emplace_back(url_key, std::move(url));
    object.emplace_back(group_key, std::move(group));
    object.emplace_back(status_key, std::move(status));
    object.emplace_back(logo_key, std::move(logo));
    object.emplace_back(xtream_type_key, std::move(xtream_type));
    object.emplace_back(xtream_id_key, std::move(xtream_id));
    if (!attributes.is_null())
        object.emplace_back(attributes_key, std::move(attributes));
    if (!directives.is_null())
        object.emplace_back(directives_key, std::move(directives));
    return record;
}

constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

struct AttributeSpan {
    std::string_view key;
    std::string_view value;
};

// Every key="value" whose key is a run of key characters at the start or after a blank or a comma; a value
// runs to the next double quote (or the end), and the scan goes on after it, so nothing inside a
// value is taken for a key.
void scan_attributes(std::string_view text, std::vector<AttributeSpan>& out) {
    out.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t equals = text.find("=\"", from);
        if (equals == std::string_view::npos)
            return;
        std::size_t key_start = equals;
        while (key_start > 0 && is_attribute_key_char(text[key_start - 1]))
            --key_start;
        const std::size_t value_start = equals + 2;
        if (key_start == equals ||
            (key_start > 0 && !is_blank(text[key_start - 1]) && text[key_start - 1] != ',')) {
            from = value_start;
            continue;
        }
        const std::size_t quote = text.find('"', value_start);
        const std::size_t value_end = quote == std::string_view::npos ? text.size() : quote;
        out.push_back(
            {text.substr(key_start, equals - key_start), text.substr(value_start, value_end - value_start)});
        if (quote == std::string_view::npos)
            return;
        from = quote + 1;
    }
}

// The attributes the reader does not map to keys of its own, first of each key, as a JSON object
// of texts; null when there are none. Drops the others from `spans`.
Json attributes_object(std::vector<AttributeSpan>& spans) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::string_view key = spans[i].key;
        bool keep = key != "group-title" && key != "tvg-logo";
        for (std::size_t j = 0; keep && j < kept; ++j)
            keep = spans[j].key != key;
        if (keep)
            spans[kept++] = spans[i];
    }
    if (kept == 0)
        return {};
    Json attributes(Json::value_t::object);
    auto& object = attributes.get_ref<Json::object_t&>();
    object.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        object.emplace_back(JsonKey(spans[i].key), std::string(spans[i].value));
    return attributes;
}

// The first comma outside double quotes ends the attributes: commas inside quoted values never
// split, and a name keeps every comma of its own. A line whose quotes do not all close and whose
// commas all fall after an opening quote lost its name to a stray quote: the last comma is taken
// (the name rarely holds a quote, the attributes end in one), so the name is not thrown away.
std::pair<std::string_view, std::string_view> split_extinf_view(std::string_view line) {
    const std::string_view text = trim_text(line);
    constexpr auto npos = std::string_view::npos;
    // Some lists separate attributes with commas (`tvg-name="A",group-title="B",Name`); TV
    // clients read on past such a comma, so a comma followed by key=" does not end them.
    const auto attribute_follows = [text](std::size_t comma) {
        std::size_t start = comma + 1;
        while (start < text.size() && is_blank(text[start]))
            ++start;
        std::size_t end = start;
        while (end < text.size() && is_attribute_key_char(text[end]))
            ++end;
        return end > start && text.substr(end, 2) == "=\"";
    };
    std::size_t comma = text.find(',');
    std::size_t at = 0;
    while (comma != npos) {
        const std::size_t quote = text.find('"', at);
        if (comma < quote && attribute_follows(comma)) {
            comma = text.find(',', comma + 1);
            continue;
        }
        if (comma < quote)
            return {text.substr(0, comma), trim_text(text.substr(comma + 1))};
        const std::size_t closing = text.find('"', quote + 1);
        if (closing == npos) {
            // An unclosed quote runs to the end of the line.
            const std::size_t last = text.rfind(',');
            return {text.substr(0, last), trim_text(text.substr(last + 1))};
        }
        at = closing + 1;
        if (comma < at)
            comma = text.find(',', at);
    }
    return {text, {}};
}

// The attributes of an "#EXTM3U" line: key="value" as an entry line has them, and also
// key=value up to the next blank, as many headers write their catch-up defaults.
void scan_header_attributes(std::string_view text, PlaylistHeader& header) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t equals = text.find('=', from);
        if (equals == std::string_view::npos)
            return;
        std::size_t key_start = equals;
        while (key_start > from && is_attribute_key_char(text[key_start - 1]))
            --key_start;
        const bool key = key_start < equals && (key_start == 0 || is_blank(text[key_start - 1]));
        std::size_t value_start = equals + 1;
        std::size_t value_end = 0;
        if (value_start < text.size() && text[value_start] == '"') {
            ++value_start;
            const std::size_t quote = text.find('"', value_start);
            value_end = quote == std::string_view::npos ? text.size() : quote;
            from = quote == std::string_view::npos ? text.size() : quote + 1;
        } else {
            value_end = value_start;
            while (value_end < text.size() && !is_blank(text[value_end]))
                ++value_end;
            from = value_end;
        }
        if (key)
            header.add_attribute(text.substr(key_start, equals - key_start),
                                 text.substr(value_start, value_end - value_start));
    }
}

// Option lines that players also read before the entry they belong to.
bool is_option_line(std::string_view text) {
    return text.starts_with("#KODIPROP:") || text.starts_with("#EXTVLCOPT:") || text.starts_with("#EXTGRP:");
}

// Walks M3U lines one at a time. After an "#EXTINF" line, blank lines and headers are skipped,
// other "#" lines are the entry's option lines, and the first plain line is its link. Option lines
// after a link belong to the next entry; "#" lines under the "#EXTM3U" line are the header's.
class M3uReader {
public:
    explicit M3uReader(const RecordSink& out) : sink(out) {}

    // `ascii` tells that the line holds no byte above 0x7F, so it needs no UTF-8 check.
    void line(std::string_view raw, bool ascii) {
        std::string decoded;
        std::string_view text = raw;
        if (!ascii && !is_valid_utf8(raw)) {
            decoded = sanitize_utf8(raw, InvalidUtf8::Drop);
            text = decoded;
        }
        if (first_line) {
            first_line = false;
            // A byte-order mark would hide the first entry; read as if it were not there.
            if (text.starts_with(BOM))
                text.remove_prefix(BOM.size());
        }
        text = trim_text(text);
        if (!has_pending) {
            if (text.starts_with("#EXTINF"))
                start_entry(text);
            else if (!text.empty())
                between_entries(text);
            return;
        }
        followed = true;
        if (text.empty())
            return;
        if (text.starts_with("#EXTM3U")) {
            header_line(text, false);
        } else if (text.starts_with("#EXTINF")) {
            // The entry ends without a link; this line starts its own.
            add_entry({});
            start_entry(text);
        } else if (text.starts_with('#')) {
            directives.emplace_back(text);
        } else {
            add_entry(text);
            has_pending = false;
        }
    }

    // The end of the text: an entry with lines after it but no link keeps an empty link; an
    // "#EXTINF" that is the very last line is no entry. Option lines after the last link belong
    // to no entry.
    void finish() {
        if (has_pending && followed)
            add_entry({});
        has_pending = false;
        prefix.clear();
    }

    OptionalHeader take_header() { return std::move(header); }

private:
    // A line that is neither an entry line nor blank, outside an entry: before the first entry
    // or after a link.
    void between_entries(std::string_view text) {
        if (text.starts_with("#EXTM3U")) {
            // A later one (files joined together) adds to the first.
            header_line(text, true);
        } else if (is_option_line(text)) {
            prefix.emplace_back(text);
        } else if (header_lines_open && text.starts_with('#')) {
            if (!later_header ||
                std::find(header->lines.begin(), header->lines.end(), text) == header->lines.end())
                header->lines.emplace_back(text);
        }
    }

    void header_line(std::string_view text, bool lines_follow) {
        later_header = header.has_value();
        PlaylistHeader read;
        scan_header_attributes(text.substr(7), read);
        merge_header(header, read);
        header_lines_open = lines_follow;
    }

    void start_entry(std::string_view text) {
        pending.assign(text);
        has_pending = true;
        followed = false;
        header_lines_open = false;
        directives.swap(prefix);
        prefix.clear();
    }

    void add_entry(std::string_view url) {
        const auto [attributes, name_text] = split_extinf_view(pending);
        ++count;
        std::string name = name_text.empty() ? "Channel " + std::to_string(count) : std::string(name_text);
        std::string_view group_value;
        std::string_view logo_value;
        quoted_group_and_logo(attributes, group_value, logo_value);
        std::string group(group_value);
        if (group.empty())
            group = extgrp_group();
        if (group.empty())
            group = get_group(name);
        std::string logo = sanitize_logo_value(logo_value);
        scan_attributes(attributes, spans);
        Json options;
        if (!directives.empty()) {
            options = Json(Json::value_t::array);
            auto& array = options.get_ref<Json::array_t&>();
            array.reserve(directives.size());
            for (std::string& directive : directives)
                array.emplace_back(std::move(directive));
            directives.clear();
        }
        sink(make_record(std::move(name), std::string(url), std::move(group), std::string(STATUS_UNVERIFIED),
                         std::move(logo), {}, {}, attributes_object(spans), std::move(options)));
        advise_heap_growth();
    }

    // The text after the colon of the last "#EXTGRP:" option line, trimmed.
    std::string extgrp_group() const {
        for (auto it = directives.rbegin(); it != directives.rend(); ++it)
            if (std::string_view(*it).starts_with("#EXTGRP:"))
                return std::string(trim_text(std::string_view(*it).substr(8)));
        return {};
    }

    const RecordSink& sink;
    std::size_t count = 0;
    std::string pending;
    std::vector<std::string> directives;
    std::vector<std::string> prefix; // option lines waiting for their entry
    std::vector<AttributeSpan> spans;
    OptionalHeader header;
    bool has_pending = false;
    bool followed = false; // a line came after the pending "#EXTINF"
    bool first_line = true;
    bool header_lines_open = false; // "#" lines now are the header's
    bool later_header = false;      // the header being read adds to an earlier one
};

constexpr std::array<bool, 256> SEPARATOR_START = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {0x0A, 0x0D, 0x0B, 0x0C, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2})
        table[c] = true;
    return table;
}();

// Feeds every separator-terminated line of `bytes`; gives the offset of the unterminated tail.
// Invalid UTF-8 never forms a separator, so raw bytes can be split before they are decoded.
std::size_t feed_lines(std::string_view bytes, M3uReader& reader) {
    const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = base + bytes.size();
    const auto* start = base;
    bool ascii = true;
    for (const auto* p = base; p < end;) {
        // Eight printable ASCII bytes at a time: none of them can start a separator.
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ULL;
            constexpr std::uint64_t highs = 0x8080808080808080ULL;
            if (((w | (w - ones * 0x20)) & highs) == 0) {
                p += 8;
                continue;
            }
        }
        if (!SEPARATOR_START[*p]) {
            ascii = ascii && *p < 0x80;
            ++p;
            continue;
        }
        const std::size_t n = line_separator_at(p, end);
        if (n == 0) {
            ascii = ascii && *p < 0x80;
            ++p;
            continue;
        }
        reader.line(
            std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start)),
            ascii);
        p += n;
        start = p;
        ascii = true;
    }
    return static_cast<std::size_t>(start - base);
}

// A line longer than this is refused: no playlist has one, and holding it would cost memory
// without bound.
constexpr std::size_t MAX_LINE_BYTES = std::size_t(64) << 20;
constexpr std::size_t READ_BUFFER_BYTES = std::size_t(4) << 20;

ReadError read_error(const QString& path, const QString& reason) {
    return ReadError::failed(QStringLiteral("Cannot read \"%1\": %2").arg(path, reason));
}

// Opens a playlist for reading. Only regular files: a pipe blocks in open, a device may never end.
ReadError open_regular_file(QFile& file, const QString& path, qint64& size) {
    const QFileInfo info(path);
    if (!info.exists())
        return read_error(path, QStringLiteral("the file does not exist."));
    if (info.isDir())
        return read_error(path, QStringLiteral("it is a folder, not a file."));
    if (!info.isFile())
        return read_error(path, QStringLiteral("it is not a regular file."));
    // Unbuffered: the caller reads in large blocks of its own.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (file.error() == QFileDevice::PermissionsError || !info.isReadable())
            return read_error(path, QStringLiteral("permission denied."));
        return read_error(path, file.errorString() + QLatin1Char('.'));
    }
    size = file.size();
    return {};
}

ReadError changed_while_read(const QString& path, qint64 expected, qint64 got) {
    return read_error(path, QStringLiteral("the file changed while it was read (%1 bytes expected, %2 read).")
                                .arg(expected)
                                .arg(got));
}

ReadError read_m3u_file(QFile& file, const QString& path, qint64 size, const RecordSink& sink,
                        ReadControl* control, OptionalHeader* header) {
    M3uReader reader(sink);
    // Complete lines are parsed; the unfinished tail moves to the front. The buffer grows only
    // for a line longer than itself, and never past the longest line allowed.
    std::vector<char> buffer(
        static_cast<std::size_t>(std::clamp<qint64>(size + 1, 4096, qint64(READ_BUFFER_BYTES))));
    std::size_t filled = 0;
    qint64 total = 0;
    for (;;) {
        if (control) {
            control->done.store(total, std::memory_order_relaxed);
            if (control->stop.load(std::memory_order_relaxed))
                return ReadError::stopped();
        }
        if (filled == buffer.size()) {
            if (filled > MAX_LINE_BYTES)
                return read_error(path, QStringLiteral("it has a line longer than 64 MiB, which is not a "
                                                       "playlist line."));
            buffer.resize(std::min(buffer.size() * 2, MAX_LINE_BYTES + 8));
        }
        const qint64 got = file.read(buffer.data() + filled, static_cast<qint64>(buffer.size() - filled));
        if (got < 0)
            return read_error(path, file.errorString() + QLatin1Char('.'));
        if (got == 0)
            break;
        total += got;
        if (total > size)
            return changed_while_read(path, size, total);
        filled += static_cast<std::size_t>(got);
        // A CR at the end may be the first half of a CR LF; a separator cut in two is no
        // separator yet and stays in the tail.
        std::string_view data(buffer.data(), filled);
        if (data.back() == '\r')
            data.remove_suffix(1);
        const std::size_t used = feed_lines(data, reader);
        std::memmove(buffer.data(), buffer.data() + used, filled - used);
        filled -= used;
    }
    if (total != size)
        return changed_while_read(path, size, total);
    const std::string_view tail(buffer.data(), filled);
    const std::size_t used = feed_lines(tail, reader);
    if (used < tail.size())
        reader.line(tail.substr(used), false);
    reader.finish();
    if (header)
        *header = reader.take_header();
    return {};
}

// The whole file in one string of its size, so reading holds no second copy.
ReadError read_whole_file(QFile& file, const QString& path, qint64 size, std::string& text,
                          ReadControl* control = nullptr) {
    // Huge pages for a large file: a session of a million rows is hundreds of megabytes.
    text.reserve(static_cast<std::size_t>(size));
    advise_huge_pages(text.data(), text.capacity());
    text.resize(static_cast<std::size_t>(size));
    qint64 total = 0;
    while (total < size) {
        if (control) {
            control->done.store(total, std::memory_order_relaxed);
            if (control->stop.load(std::memory_order_relaxed))
                return ReadError::stopped();
        }
        // Blocks of the read size, so that the progress moves and a stop is noticed.
        const qint64 got = file.read(text.data() + total, std::min(size - total, qint64(READ_BUFFER_BYTES)));
        if (got < 0)
            return read_error(path, file.errorString() + QLatin1Char('.'));
        if (got == 0)
            return changed_while_read(path, size, total);
        total += got;
    }
    char extra = 0;
    if (file.read(&extra, 1) > 0)
        return changed_while_read(path, size, size + 1);
    return {};
}

// What a row file carries over from an M3U entry, when it has the shape the M3U reader gives it.
Json carried_attributes(const Json& element) {
    const Json* value = json_find(element, M3U_ATTRIBUTES_KEY);
    if (!value || !value->is_object())
        return {};
    for (const auto& member : value->items())
        if (!member.value().is_string())
            return {};
    return *value;
}

Json carried_directives(const Json& element) {
    const Json* value = json_find(element, M3U_DIRECTIVES_KEY);
    if (!value || !value->is_array())
        return {};
    for (const Json& item : *value)
        if (!item.is_string())
            return {};
    return *value;
}

} // namespace

bool is_attribute_key(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), is_attribute_key_char);
}

QString path_suffix(const QString& path) {
    QString name = path;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    qsizetype first = 0;
    while (first < name.size() && name.at(first) == QLatin1Char('.'))
        ++first;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < first)
        return {};
    return name.mid(dot).toLower();
}

JsonDocument read_json_document(const QString& path, Utf8Errors utf8_errors, ReadControl* control,
                                const std::function<void(Json)>* element_sink) {
    JsonDocument document;
    QFile file(path);
    qint64 size = 0;
    document.error = open_regular_file(file, path, size);
    if (!document.ok())
        return document;
    if (control)
        control->total.store(size, std::memory_order_relaxed);
    std::string text;
    document.error = read_whole_file(file, path, size, text, control);
    if (!document.ok())
        return document;
    file.close();
    return parse_json_text(std::move(text), path, utf8_errors, control ? &control->stop : nullptr,
                           element_sink, true);
}

namespace {

// The line and column of a place in a file's text, read again from the file (with its invalid
// bytes dropped as the read dropped them); nothing when the file cannot be read.
std::optional<TextPosition> position_in_file(const QString& path, std::size_t offset,
                                             Utf8Errors utf8_errors) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (utf8_errors == Utf8Errors::Drop)
        drop_invalid_utf8(text);
    if (offset > text.size())
        return std::nullopt;
    TextPosition at;
    at.advance(std::string_view(text).substr(0, offset));
    return at;
}

} // namespace

JsonDocument parse_json_text(std::string text, const QString& path, Utf8Errors utf8_errors,
                             const std::atomic<bool>* stop, const std::function<void(Json)>* element_sink,
                             bool text_of_path) {
    JsonDocument document;
    if (utf8_errors == Utf8Errors::Drop) {
        drop_invalid_utf8(text);
    } else if (!is_valid_utf8(text)) {
        document.error = read_error(path, QStringLiteral("the file is not valid UTF-8 text."));
        return document;
    }
    if (std::string_view(text).starts_with(BOM)) {
        document.error = ReadError::failed(
            QStringLiteral("Cannot read \"%1\" as JSON: it begins with a byte-order mark, which JSON "
                           "does not allow. Save it as UTF-8 without a byte-order mark.")
                .arg(path));
        return document;
    }
    const auto syntax_error = [&](TextPosition at, const std::string& reason) {
        return ReadError::failed(
            QStringLiteral("Cannot read \"%1\": JSON syntax error at line %2, column %3: %4")
                .arg(path, QString::number(at.line), QString::number(at.column), to_qstring(reason)));
    };
    if (const JsonTextFault fault = check_json_text(text); fault.offset != std::string_view::npos) {
        TextPosition at;
        at.advance(std::string_view(text).substr(0, fault.offset));
        document.error = syntax_error(at, fault.reason);
        return document;
    }
    JsonParse parsed = element_sink ? parse_json_elements_releasing(text, *element_sink, stop)
                                    : parse_json_value_releasing(text, stop);
    if (!parsed.ok()) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            document.error = ReadError::stopped();
            return document;
        }
        std::optional<TextPosition> at;
        if (parsed.position_known)
            at = parsed.error_position;
        else if (text_of_path)
            at = position_in_file(path, parsed.error_offset, utf8_errors);
        document.error =
            at ? syntax_error(*at, parsed.reason)
               : ReadError::failed(
                     QStringLiteral("Cannot read \"%1\": JSON syntax error at byte %2: %3")
                         .arg(path, QString::number(parsed.error_offset + 1), to_qstring(parsed.reason)));
        return document;
    }
    document.value = std::move(parsed.value);
    document.elements_handed = parsed.elements_handed;
    return document;
}

const Json* playlist_rows(const Json& value) {
    if (value.is_array())
        return &value;
    for (std::string_view key : {std::string_view("channels"), std::string_view("items")}) {
        const Json* member = json_find(value, key);
        if (member && member->is_array())
            return member;
    }
    return nullptr;
}

ReadError read_channels_from_path(const QString& path, const RecordSink& sink, ReadControl* control,
                                  OptionalHeader* header) {
    if (header)
        header->reset();
    if (control)
        control->done.store(0, std::memory_order_relaxed);
    if (path_suffix(path) == QStringLiteral(".json")) {
        // A row file is an array: each row becomes a record as soon as it is read, so the list is
        // never held twice.
        std::size_t position = 0;
        const std::function<void(Json)> element = [&](Json value) {
            if (std::optional<Json> record = json_row_record(value, ++position))
                sink(std::move(*record));
        };
        const JsonDocument document = read_json_document(path, Utf8Errors::Drop, control, &element);
        if (!document.ok())
            return document.error;
        if (document.elements_handed)
            return {};
        for (Json& record : parse_json_data(document.value)) {
            if (control && control->stop.load(std::memory_order_relaxed))
                return ReadError::stopped();
            sink(std::move(record));
        }
        return {};
    }
    QFile file(path);
    qint64 size = 0;
    if (ReadError error = open_regular_file(file, path, size); !error.ok())
        return error;
    if (control)
        control->total.store(size, std::memory_order_relaxed);
    return read_m3u_file(file, path, size, sink, control, header);
}

LoadResult load_channels_from_path(const QString& path) {
    LoadResult result;
    result.error = read_channels_from_path(
        path, [&result](Json record) { result.records.push_back(std::move(record)); }, nullptr,
        &result.header);
    if (!result.ok()) {
        result.records.clear();
        result.header.reset();
    }
    return result;
}

JsonList parse_playlist_text(std::string_view text, OptionalHeader* header) {
    JsonList records;
    const RecordSink sink = [&records](Json record) { records.push_back(std::move(record)); };
    M3uReader reader(sink);
    const std::size_t used = feed_lines(text, reader);
    if (used < text.size())
        reader.line(text.substr(used), false);
    reader.finish();
    if (header)
        *header = reader.take_header();
    return records;
}

std::pair<std::string, std::string> split_extinf_line(std::string_view line) {
    const auto [attributes, name] = split_extinf_view(line);
    return {std::string(attributes), std::string(name)};
}

JsonList parse_json_data(const Json& value) {
    const Json* rows = playlist_rows(value);
    JsonList records;
    if (!rows)
        return records;
    records.reserve(rows->size());
    std::size_t position = 0;
    for (const Json& element : *rows)
        if (std::optional<Json> record = json_row_record(element, ++position))
            records.push_back(std::move(*record));
    return records;
}

std::optional<Json> json_row_record(const Json& element, std::size_t position) {
    if (!element.is_object())
        return std::nullopt;
    std::string url = json_first_text(element, "url", "stream_url");
    if (url.empty())
        return std::nullopt;
    const auto present = [&element](std::string_view key) { return json_find(element, key) != nullptr; };
    std::string name = present("name") || present("title") ? json_first_text(element, "name", "title")
                                                           : "Channel " + std::to_string(position);
    std::string group = present("group") || present("group-title")
                            ? json_first_text(element, "group", "group-title")
                            : get_group(name);
    std::string status = present("status") ? json_text(element, "status") : std::string(STATUS_UNVERIFIED);
    std::string logo = sanitize_logo_value(std::string_view(json_first_text(element, "logo", "tvg-logo")));
    return make_record(std::move(name), std::move(url), std::move(group), std::move(status), std::move(logo),
                       json_text(element, "xtream_type"), json_text(element, "xtream_id"),
                       carried_attributes(element), carried_directives(element));
}

std::string get_group(std::string_view name) {
    struct Rule {
        std::string_view group;
        std::array<std::string_view, 7> keywords;
    };
    static constexpr Rule rules[] = {
        {"Sports", {"sport", "espn", "sky sports", "bt sport", "premier league", "ufc", "nba"}},
        {"News", {"news", "cnn", "bbc", "al jazeera", "fox news", "bloomberg"}},
        {"Movies", {"movie", "cinema", "film", "hbo", "box office"}},
        {"Kids", {"kids", "cartoon", "disney", "nick", "boomerang"}},
        {"Music", {"music", "mtv", "vevo", "radio hits"}},
    };
    const std::string lowered = lower_for_matching(name);
    for (const Rule& rule : rules)
        for (std::string_view keyword : rule.keywords)
            if (!keyword.empty() && contains(lowered, keyword))
                return std::string(rule.group);
    return "Other";
}

std::string sanitize_logo_value(const Json& value) {
    return sanitize_logo_value(std::string_view(value_text(value)));
}

namespace {

std::string sanitize_logo_text(std::string_view value, bool decode) {
    std::string_view text = strip_quotes(trim_text(value));
    if (text.empty())
        return {};
    // A link as written stays as written: decoding would change what it points at ("%26" is no
    // "&", "%23" no "#") or which characters it holds.
    if (is_probably_url(text))
        return std::string(trim_text(text));
    std::string decoded;
    if (decode &&
        (text.find('%') != std::string_view::npos || text.find("&quot;") != std::string_view::npos)) {
        decoded = replace_all(percent_decode(text), "&quot;", "\"");
        text = decoded;
    }
    text = strip_quotes(trim_text(text));
    if (text.find(',') != std::string_view::npos && !starts_with_ci(text, "http://") &&
        !starts_with_ci(text, "https://") && !starts_with_ci(text, "file://")) {
        text = strip_quotes(trim_text(text.substr(0, text.find(','))));
    }
    if (text.empty())
        return {};
    if (is_probably_url(text))
        return std::string(text);
    static constexpr std::string_view image_suffixes[] = {".bmp",  ".gif", ".ico", ".jpg",
                                                          ".jpeg", ".png", ".svg", ".webp"};
    bool image = false;
    for (std::string_view suffix : image_suffixes)
        image = image || ends_with_ci(text, suffix);
    if (!image)
        return {};
    if (text.starts_with("\\\\") || text.starts_with("/") || text.starts_with("./") ||
        text.starts_with("../"))
        return std::string(text);
    // A drive path: the second and third characters are ":" and a backslash, with more after them.
    std::size_t pos = 0;
    next_code_point(text, pos);
    if (text.size() >= pos + 2 && text[pos] == ':' && text[pos + 1] == '\\')
        return std::string(text);
    // A path relative to the list or to a client's logo folder ("logos/a.png", "a.png"): TV
    // clients resolve it, so it stays as written; a text with a scheme, a blank or an escape is no
    // such path.
    // Escapes were decoded on reading: one left is no path's.
    const bool blank_or_control = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '%';
    });
    std::size_t scheme_end = 0;
    while (scheme_end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[scheme_end])) != 0 || text[scheme_end] == '+' ||
            text[scheme_end] == '-' || text[scheme_end] == '.'))
        ++scheme_end;
    const bool scheme = scheme_end > 0 && scheme_end < text.size() && text[scheme_end] == ':' &&
                        std::isalpha(static_cast<unsigned char>(text[0])) != 0;
    if (!blank_or_control && !scheme)
        return std::string(text);
    return {};
}

} // namespace

std::string sanitize_logo_value(std::string_view value) {
    return sanitize_logo_text(value, true);
}

std::string logo_for_writing(std::string_view stored) {
    // What the readers stored is sanitised already and written as it is, never decoded twice;
    // a logo that came in some other way (a session, an edit) is sanitised now.
    std::string kept = sanitize_logo_text(stored, false);
    if (kept == stored)
        return kept;
    return sanitize_logo_text(stored, true);
}

} // namespace queldrax
