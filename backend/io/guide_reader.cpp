#include "io/guide_reader.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace queldrax {

namespace {

constexpr qint64 READ_BLOCK = qint64(256) << 10;
// The reader is given the document a piece at a time, each parsed before the next is made, so a
// stop is seen within a few milliseconds and nothing of the file waits in memory unparsed.
constexpr qsizetype XML_PIECE = qsizetype(64) << 10;

// The decompressed bytes of gzip data, member after member, as the file's bytes arrive, in
// pieces of bounded size: a block of zeros that inflates a thousand times over is handed out a
// piece at a time, each parsed before the next is made.
class Inflater {
public:
    Inflater() {
        stream.zalloc = Z_NULL;
        stream.zfree = Z_NULL;
        stream.opaque = Z_NULL;
        // A failed start is kept in ready, so that feed can report it and the destructor does not
        // end a stream that never began.
        ready = inflateInit2(&stream, 15 + 16) == Z_OK; // gzip wrapper only
    }
    ~Inflater() {
        if (ready)
            inflateEnd(&stream);
    }
    // zlib's internal state belongs to this one z_stream; a copy would end the same state twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Whether everything given has been inflated and handed out: time for more of the file.
    bool wants_input() const { return drained && stream.avail_in == 0; }
    void give(QByteArray compressed) {
        input = std::move(compressed);
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        drained = false;
    }
    // The next piece of at most `most` bytes (empty once the input given is used up); false with
    // `error` set when the data is not gzip.
    bool next(QByteArray& piece, std::size_t most) {
        piece.clear();
        if (!ready) {
            error = QStringLiteral("the decompressor could not start");
            return false;
        }
        out.resize(most);
        while (!drained) {
            if (member_ended) {
                if (stream.avail_in == 0) {
                    drained = true;
                    break;
                }
                // A further member (gzip files may be joined).
                inflateReset(&stream);
                member_ended = false;
            }
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = out.size() - stream.avail_out;
            if (result == Z_STREAM_END)
                member_ended = true;
            else if (result != Z_OK && result != Z_BUF_ERROR) {
                error = QStringLiteral("the compressed data is damaged (%1)")
                            .arg(QString::fromLatin1(stream.msg ? stream.msg : "inflate failed"));
                return false;
            }
            // A full output buffer may leave more inside the decompressor: it is asked again
            // for the next piece.
            else if (stream.avail_out != 0 && (stream.avail_in == 0 || result == Z_BUF_ERROR))
                drained = true;
            if (produced > 0) {
                piece = QByteArray(out.data(), static_cast<qsizetype>(produced));
                return true;
            }
        }
        return true;
    }
    // Whether the data read so far ends where a member ends.
    bool complete() const { return member_ended; }

    QString error;

private:
    z_stream stream{};
    bool ready = false;
    bool member_ended = false;
    bool drained = true;
    QByteArray input;
    std::vector<char> out;
};

// Eight bytes at a time: bytes of a word equal to `byte` get their high bit set, the rest none.
inline std::uint64_t bytes_equal(std::uint64_t word, char byte) {
    constexpr std::uint64_t low = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t t = word ^ (0x0101010101010101ULL * static_cast<unsigned char>(byte));
    return ~(((t & low) + low) | t | low);
}

// The continuation bytes of UTF-8 (10xxxxxx) and the line feeds of a span.
void count_span(const char* from, const char* to, qsizetype& continuing, std::size_t& breaks) {
    for (; to - from >= 8; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        // Most of a guide is ASCII, with few line feeds: counting is for the words that have them.
        if ((word & 0x8080808080808080ULL) != 0)
            continuing += std::popcount(word & ~(word << 1) & 0x8080808080808080ULL);
        if (const std::uint64_t feeds = bytes_equal(word, '\n'); feeds != 0)
            breaks += static_cast<std::size_t>(std::popcount(feeds));
    }
    for (; from < to; ++from) {
        continuing += (static_cast<unsigned char>(*from) & 0xC0) == 0x80 ? 1 : 0;
        breaks += *from == '\n' ? 1 : 0;
    }
}

// The first of ">", "=", '"' and "'" in a span, or its end.
const char* next_in_tag(const char* from, const char* to) {
    for (; to - from >= 8; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        if (bytes_equal(word, '>') | bytes_equal(word, '=') | bytes_equal(word, '"') |
            bytes_equal(word, '\''))
            break;
    }
    for (; from < to; ++from)
        if (*from == '>' || *from == '=' || *from == '"' || *from == '\'')
            return from;
    return to;
}

QString limit_text(qsizetype limit) {
    return limit % (qsizetype(1) << 20) == 0 ? QStringLiteral("%1 MiB").arg(limit >> 20)
                                             : QString::number(limit);
}

// Watches the bytes on their way to the XML reader and holds the bounds while they arrive, where
// the reader would take its time: a start tag keeps at most MAX_ATTRIBUTES attributes (the rest
// are left out and counted; the reader compares each with every other), and no text run, tag,
// comment, processing instruction, CDATA section or document type may grow past the text limit
// (the reader looks for its end anew in every piece it is given, and reports it only once whole).
// Lengths count characters of UTF-8; a guide in UTF-16 is passed on as it is.
class XmlGuard {
public:
    static constexpr int MAX_ATTRIBUTES = 64;

    explicit XmlGuard(qsizetype text_limit) : limit(text_limit) {}

    // Appends what the reader is to see of `in` to `out`; false with `error` set at a bound.
    bool pass(const QByteArray& in, QByteArray& out);

    QString error;
    std::size_t skipped_attributes = 0;

private:
    enum class State : std::uint8_t {
        Text,
        Open,
        Bang,
        Comment,
        Cdata,
        Declaration,
        Instruction,
        EndTag,
        // A start tag with room for more attributes is passed on in spans (QuickTag); the one
        // that fills it is followed closely, so that those after it can be left out.
        QuickTag,
        TagSpace,
        AttributeName,
        BeforeEquals,
        AfterEquals,
        AttributeValue,
    };
    bool over(const char* what);
    void begin(State next) {
        state = next;
        length = 0;
        text_run = 0;
        before = 0;
        last = 0;
    }

    const qsizetype limit;
    State state = State::Text;
    bool decided = false; // whether the encoding was looked at
    bool off = false;     // UTF-16: nothing is watched
    std::size_t line = 1;
    std::size_t line_of_start = 1;
    qsizetype length = 0;   // characters of the current construct the reader is given
    qsizetype text_run = 0; // characters of text since the last markup
    char last = 0;          // the construct's last two characters, for its end
    char before = 0;
    int attributes = 0;
    bool dropping = false; // the current attribute is left out
    char quote = 0;
    std::string bang; // what follows "<!", until it says what it is
    int brackets = 0; // of a document type's internal subset
};

bool XmlGuard::over(const char* what) {
    error = QStringLiteral("%1 longer than %2 characters at line %3")
                .arg(QString::fromLatin1(what), limit_text(limit))
                .arg(line_of_start);
    return false;
}

bool XmlGuard::pass(const QByteArray& in, QByteArray& out) {
    if (!decided && !in.isEmpty()) {
        decided = true;
        const auto first = static_cast<unsigned char>(in[0]);
        const auto second = in.size() > 1 ? static_cast<unsigned char>(in[1]) : 0xFFu;
        off = (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF) || first == 0 ||
              second == 0;
    }
    if (off) {
        out += in;
        return true;
    }
    const char* at = in.constData();
    const char* const end = at + in.size();
    // The characters of a span (its bytes that do not continue a character), and the lines it ends.
    const auto characters = [this](const char* from, const char* to) {
        qsizetype continuing = 0;
        std::size_t breaks = 0;
        count_span(from, to, continuing, breaks);
        line += breaks;
        return (to - from) - continuing;
    };
    // Nothing left out so far: the piece is handed on as it is, without a copy.
    const char* kept_from = at;
    bool copied = false;
    const auto leave_out = [&](const char* from) {
        out.append(kept_from, from - kept_from);
        kept_from = from + 1;
        copied = true;
    };
    while (at < end) {
        // Text, an end tag and a kept attribute value pass in spans: only their ends matter.
        if (state == State::Text || state == State::EndTag || (state == State::AttributeValue && !dropping)) {
            const char stop = state == State::Text ? '<' : state == State::EndTag ? '>' : quote;
            const char* found =
                static_cast<const char*>(std::memchr(at, stop, static_cast<std::size_t>(end - at)));
            const char* span_end = found ? found : end;
            const qsizetype span = characters(at, span_end);
            qsizetype& grown = state == State::Text ? text_run : length;
            grown += span;
            if (grown > limit) {
                if (state == State::Text) {
                    error = QStringLiteral("a text runs longer than %1 characters at line %2")
                                .arg(limit_text(limit))
                                .arg(line);
                    return false;
                }
                return over("a tag");
            }
            at = span_end;
            if (!found)
                break;
        } else if (state == State::QuickTag) {
            const char* span_end = next_in_tag(at, end);
            length += characters(at, span_end);
            if (length > limit)
                return over("a tag");
            at = span_end;
            if (at == end)
                break;
        }
        const char c = *at++;
        if (c == '\n')
            ++line;
        bool keep = true;
        switch (state) {
        case State::Text: // text passes in spans above: only its "<" comes here
            begin(State::Open);
            line_of_start = line;
            break;
        case State::Open:
            if (c == '!') {
                state = State::Bang;
                bang.clear();
            } else if (c == '?') {
                begin(State::Instruction);
            } else if (c == '/') {
                begin(State::EndTag);
            } else {
                begin(State::QuickTag);
                attributes = 0;
                dropping = false;
            }
            break;
        case State::QuickTag:
            if (c == '>') {
                state = State::Text;
            } else if (c == '=') {
                if (++attributes == MAX_ATTRIBUTES)
                    state = State::AfterEquals;
            } else {
                quote = c;
                state = State::AttributeValue;
            }
            break;
        case State::Bang:
            bang.push_back(c);
            if (bang == "--") {
                begin(State::Comment);
            } else if (bang == "[CDATA[") {
                begin(State::Cdata);
            } else if (!std::string_view("--").starts_with(bang) &&
                       !std::string_view("[CDATA[").starts_with(bang)) {
                begin(State::Declaration);
                brackets = c == '[' ? 1 : 0;
                quote = (c == '"' || c == '\'') ? c : 0;
                if (c == '>')
                    state = State::Text;
            }
            break;
        case State::Comment:
        case State::Cdata:
        case State::Instruction: {
            const bool ends = c == '>' && (state == State::Comment ? before == '-' && last == '-'
                                           : state == State::Cdata ? before == ']' && last == ']'
                                                                   : last == '?');
            if (ends) {
                state = State::Text;
                break;
            }
            before = last;
            last = c;
            break;
        }
        case State::Declaration:
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                brackets = std::max(0, brackets - 1);
            } else if (c == '>' && brackets == 0) {
                state = State::Text;
            }
            break;
        case State::EndTag:
            if (c == '>')
                state = State::Text;
            break;
        case State::TagSpace:
        case State::AttributeName:
        case State::BeforeEquals:
        case State::AfterEquals:
        case State::AttributeValue: {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (state == State::AttributeValue) {
                keep = !dropping;
                if (c == quote) {
                    state = attributes < MAX_ATTRIBUTES ? State::QuickTag : State::TagSpace;
                    dropping = false;
                }
            } else if (c == '>' || (c == '/' && state != State::AttributeName)) {
                // The tag ends (or "/>" does); what is malformed is the reader's to say.
                dropping = false;
                state = c == '>' ? State::Text : State::TagSpace;
            } else if (state == State::TagSpace) {
                if (!blank) {
                    state = State::AttributeName;
                    dropping = ++attributes > MAX_ATTRIBUTES;
                    if (dropping)
                        ++skipped_attributes;
                    keep = !dropping;
                }
            } else {
                if (state == State::AttributeName && c == '=')
                    state = State::AfterEquals;
                else if (state == State::AttributeName && blank)
                    state = State::BeforeEquals;
                else if (state == State::BeforeEquals && c == '=')
                    state = State::AfterEquals;
                else if (state == State::AfterEquals && (c == '"' || c == '\'')) {
                    quote = c;
                    state = State::AttributeValue;
                }
                keep = !dropping;
            }
            break;
        }
        }
        if (keep && state != State::Text && (static_cast<unsigned char>(c) & 0xC0) != 0x80 &&
            ++length > limit) {
            switch (state) {
            case State::Comment:
                return over("a comment");
            case State::Cdata:
                return over("a CDATA section");
            case State::Instruction:
                return over("a processing instruction");
            case State::Declaration:
            case State::Bang:
                return over("a document type declaration");
            default:
                return over("a tag");
            }
        }
        if (!keep)
            leave_out(at - 1);
    }
    if (!copied) {
        out += in;
        return true;
    }
    out.append(kept_from, end - kept_from);
    return true;
}

// UTF-16 text appended as UTF-8, without a converted copy in between; an unpaired surrogate
// becomes U+FFFD.
void append_utf8_of(std::string& out, QStringView text) {
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        const char16_t unit = *p++;
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. The low half is consumed only when it really follows.
        char32_t c = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            c = 0xFFFD;
        append_utf8(out, c);
    }
}

// The collected text trimmed, and cut at a character boundary within `limit` bytes.
std::string cut_text(std::string& text, qsizetype limit) {
    std::string_view kept = trim_text(text);
    if (static_cast<qsizetype>(kept.size()) > limit) {
        // kept[end] is the first byte to be dropped; while it is a continuation byte, the cut
        // would split a character. With limit 4, "abcé" (five bytes) has a continuation byte at 4
        // and the lead byte at 3, so "abc" remains.
        std::size_t end = static_cast<std::size_t>(limit);
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80)
            --end;
        kept = kept.substr(0, end);
    }
    return std::string(kept);
}

std::string utf8(QStringView text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

class GuideParser {
public:
    GuideParser(QIODevice& source, const QString& source_name, Guide& target, qint64 bound,
                GuideReadCounts& read_counts, ReadControl* read_control, const GuideReadLimits& read_limits)
        : device(source), name(source_name), guide(target), skip_before(bound), counts(read_counts),
          control(read_control), limits(read_limits) {
        // With namespace processing on, a prefix that the document never declares would end the
        // read with an error.
        xml.setNamespaceProcessing(false);
    }

    ReadError run();

private:
    enum class Field : std::uint8_t { None, DisplayName, Title, Description };

    ReadError failure(const QString& reason) const {
        return ReadError::failed(QStringLiteral("Cannot read the guide \"%1\": %2").arg(name, reason));
    }
    ReadError xml_failure(const QString& reason) const {
        return failure(QStringLiteral("XML error at line %1, column %2: %3")
                           .arg(xml.lineNumber())
                           .arg(xml.columnNumber())
                           .arg(reason));
    }
    // More of the document for the reader; false when the input has ended (or failed: `error`).
    bool feed();
    bool add_xml(const QByteArray& bytes);
    std::optional<ReadError> start_element();
    void end_element();
    std::uint32_t channel_of(QStringView id);

    // The device, guide and counts are the caller's and must outlive the parser; the name and
    // limits are copies.
    QIODevice& device;
    const QString name;
    Guide& guide;
    const qint64 skip_before;
    GuideReadCounts& counts;
    ReadControl* control;
    const GuideReadLimits limits;

    QXmlStreamReader xml;
    std::unique_ptr<Inflater> inflater;
    XmlGuard guard{limits.max_token};
    QByteArray block;       // of the file, not yet handed on (plain XML)
    qsizetype block_at = 0; // how much of it was
    bool first_block = true;
    std::size_t skipped_counted = 0;
    qint64 xml_bytes = 0;
    bool input_ended = false;
    std::optional<ReadError> error;

    int depth = 0;
    bool root_seen = false;
    bool in_channel = false;
    bool in_programme = false;
    bool keep_programme = false;
    std::uint32_t channel = 0;
    Field field = Field::None;
    int field_depth = 0;
    std::string text; // of the field being read, as UTF-8
    std::string time_text;
    qsizetype run_length = 0; // characters of text since the last tag
    qint64 start = 0;
    qint64 stop = 0;
    bool have_title = false;
    bool have_description = false;
    std::string title;
    std::string description;
    QString last_channel_id;
    std::uint32_t last_channel = 0;
    bool have_last_channel = false;
};

bool GuideParser::add_xml(const QByteArray& bytes) {
    xml_bytes += bytes.size();
    if (xml_bytes > limits.max_xml_bytes) {
        error = failure(QStringLiteral("it holds more than %1 GiB of XML").arg(limits.max_xml_bytes >> 30));
        return false;
    }
    QByteArray passed;
    if (!guard.pass(bytes, passed)) {
        error = failure(guard.error);
        return false;
    }
    counts.skipped_attributes += guard.skipped_attributes - skipped_counted;
    skipped_counted = guard.skipped_attributes;
    xml.addData(passed);
    return true;
}

bool GuideParser::feed() {
    for (;;) {
        if (error || input_ended)
            return false;
        if (control && control->stop.load(std::memory_order_relaxed)) {
            error = ReadError::stopped();
            return false;
        }
        // The next piece of what was read already: inflated, or as it is.
        if (inflater && !inflater->wants_input()) {
            QByteArray piece;
            if (!inflater->next(piece, static_cast<std::size_t>(XML_PIECE))) {
                error = failure(inflater->error);
                return false;
            }
            if (!piece.isEmpty())
                return add_xml(piece);
            continue;
        }
        if (!inflater && block_at < block.size()) {
            const QByteArray piece = block.mid(block_at, XML_PIECE);
            block_at += piece.size();
            return add_xml(piece);
        }
        block = device.read(READ_BLOCK);
        block_at = 0;
        if (control)
            control->done.store(device.pos(), std::memory_order_relaxed);
        if (block.isEmpty()) {
            input_ended = true;
            if (!device.isSequential() && !device.atEnd())
                error = failure(device.errorString());
            else if (inflater && !inflater->complete())
                error = failure(QStringLiteral("the compressed data ends early"));
            return false;
        }
        if (first_block && block.startsWith("\x1f\x8b"))
            inflater = std::make_unique<Inflater>();
        first_block = false;
        if (inflater) {
            inflater->give(std::move(block));
            block.clear();
        }
    }
}

std::uint32_t GuideParser::channel_of(QStringView id) {
    // Programmes come channel by channel: the last id is nearly always the one.
    if (have_last_channel && id == last_channel_id)
        return last_channel;
    // An owned copy, since the view points into the attributes of the current element. An id with
    // no channel element before it still gets a channel through add_channel, so programmes may
    // come first.
    last_channel_id = id.toString();
    last_channel = guide.add_channel(utf8(id));
    have_last_channel = true;
    return last_channel;
}

std::optional<ReadError> GuideParser::start_element() {
    ++depth;
    run_length = 0;
    const QStringView element = xml.name();
    if (!root_seen) {
        root_seen = true;
        if (element != u"tv")
            return failure(QStringLiteral("it is no XMLTV guide: its first element is <%1>, not <tv>")
                               .arg(element.toString()));
        return std::nullopt;
    }
    if (field != Field::None)
        return std::nullopt; // markup inside a text: its text counts, the rest is passed over
    if (depth == 2 && element == u"channel") {
        in_channel = true;
        const QXmlStreamAttributes attributes = xml.attributes();
        channel = guide.add_channel(utf8(attributes.value(QLatin1String("id"))));
        ++counts.channels;
    } else if (depth == 2 && element == u"programme") {
        in_programme = true;
        have_title = false;
        have_description = false;
        title.clear();
        description.clear();
        const QXmlStreamAttributes attributes = xml.attributes();
        // Two times a programme: read through one buffer that keeps its room.
        const auto time_of = [this](QStringView written) {
            time_text.clear();
            append_utf8_of(time_text, written);
            return parse_xmltv_time(time_text);
        };
        const std::optional<qint64> begins = time_of(attributes.value(QLatin1String("start")));
        const QStringView stops = attributes.value(QLatin1String("stop"));
        const std::optional<qint64> ends = stops.isEmpty() ? std::optional<qint64>(0) : time_of(stops);
        const QStringView id = attributes.value(QLatin1String("channel"));
        keep_programme = begins && ends && !id.trimmed().isEmpty();
        if (keep_programme) {
            start = *begins;
            stop = *ends;
            if ((stop > 0 ? stop : start) < skip_before) {
                keep_programme = false;
                ++counts.past;
            } else {
                channel = channel_of(id);
            }
        }
    } else if (in_channel && depth == 3 && element == u"display-name") {
        field = Field::DisplayName;
    } else if (in_channel && depth == 3 && element == u"icon") {
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView source = attributes.value(QLatin1String("src"));
        if (!source.trimmed().isEmpty())
            guide.set_icon(channel, utf8(source.trimmed()));
    } else if (in_programme && keep_programme && depth == 3 && element == u"title" && !have_title) {
        field = Field::Title;
    } else if (in_programme && keep_programme && depth == 3 && element == u"desc" && !have_description) {
        field = Field::Description;
    }
    if (field != Field::None) {
        field_depth = depth;
        text.clear();
    }
    return std::nullopt;
}

void GuideParser::end_element() {
    run_length = 0;
    // In <title>a<b>c</b>d</title> the field opens at depth 3; </b> arrives at depth 4 and is
    // passed over, so the text becomes "acd".
    if (field != Field::None && depth == field_depth) {
        switch (field) {
        case Field::DisplayName:
            if (const std::string display = cut_text(text, limits.max_text); !display.empty())
                guide.add_name(channel, display);
            break;
        case Field::Title:
            title = cut_text(text, limits.max_text);
            // Set even when the text is empty: the first title counts, and later ones, often other
            // languages, are ignored.
            have_title = true;
            break;
        case Field::Description:
            description = cut_text(text, limits.max_text);
            have_description = true;
            break;
        case Field::None:
            break;
        }
        field = Field::None;
        text.clear();
    } else if (depth == 2 && in_channel) {
        in_channel = false;
    } else if (depth == 2 && in_programme) {
        in_programme = false;
        if (keep_programme) {
            // A full guide does not end the read; the remaining programmes are counted in over,
            // and channels are still taken in.
            if (guide.add_programme(channel, start, stop, title, description))
                ++counts.programmes;
            else
                ++counts.over;
        }
    }
    // Lowered last, so that an element's end is compared at the same depth as its start.
    --depth;
}

ReadError GuideParser::run() {
    if (control)
        control->total.store(device.isSequential() ? 0 : device.size(), std::memory_order_relaxed);
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::Invalid:
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                if (feed())
                    continue;
                if (error)
                    return *error;
                return xml_bytes == 0
                           ? failure(QStringLiteral("the file is empty"))
                           : xml_failure(QStringLiteral("the document ends before its last element closes"));
            }
            return xml_failure(xml.errorString());
        case QXmlStreamReader::DTD:
            // Entities could make a small file enormous, or reach outside it: a guide needs none.
            if (!xml.entityDeclarations().isEmpty() || xml.text().contains(u"<!ENTITY"))
                return xml_failure(QStringLiteral("the document declares entities, which a guide may not"));
            break;
        case QXmlStreamReader::EntityReference:
            return xml_failure(
                QStringLiteral("the document refers to an entity (&%1;)").arg(xml.name().toString()));
        case QXmlStreamReader::StartElement:
            if (std::optional<ReadError> failed = start_element())
                return *failed;
            break;
        case QXmlStreamReader::EndElement:
            end_element();
            break;
        case QXmlStreamReader::Characters:
            run_length += xml.text().size();
            if (run_length > limits.max_token)
                return xml_failure(
                    QStringLiteral("a text runs longer than %1 characters").arg(limits.max_token));
            if (field != Field::None && static_cast<qsizetype>(text.size()) <= limits.max_text) {
                QStringView piece = xml.text();
                if (text.empty()) // leading blanks never count against the limit
                    while (!piece.isEmpty() && piece.front().isSpace())
                        piece = piece.sliced(1);
                append_utf8_of(text, piece);
            }
            break;
        case QXmlStreamReader::EndDocument:
            return {};
        default:
            break;
        }
    }
}

} // namespace

// Does not call seal, which programmes_of needs, and on failure or a stop the guide keeps what was
// added before it.
ReadError read_guide(QIODevice& device, const QString& name, Guide& guide, qint64 skip_before,
                     GuideReadCounts* counts, ReadControl* control, const GuideReadLimits& limits) {
    // Stands in when the caller wants no counts, so that the parser can count without testing for
    // null.
    GuideReadCounts scratch;
    GuideParser parser(device, name, guide, skip_before, counts ? *counts : scratch, control, limits);
    return parser.run();
}

ReadError read_guide_file(const QString& path, Guide& guide, qint64 skip_before, GuideReadCounts* counts,
                          ReadControl* control, const GuideReadLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadError::failed(
            QStringLiteral("Cannot read the guide \"%1\": %2").arg(path, file.errorString()));
    return read_guide(file, path, guide, skip_before, counts, control, limits);
}

// Midnight, local time, at the start of yesterday: at 14:30 on a Wednesday it gives Tuesday 00:00,
// so programmes that ended on Monday are skipped.
qint64 guide_skip_bound(const QDateTime& now) {
    return QDateTime(now.toLocalTime().date().addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
}

} // namespace queldrax
