/*
 * Reads an XMLTV guide, plain or gzip-compressed, from a device into a Guide while holding only
 * part of the document at a time. The loop in GuideParser::run pulls tokens from the XML reader,
 * and only when the reader runs dry does feed fetch another block, pass it through the Inflater if
 * the data is gzip, and add the XML. Start tags, characters and end tags share the depth, field
 * and programme members, so a programme reaches the Guide once its end tag is seen. Failures
 * inside feed travel through the parser's error member, because feed itself returns only a bool.
 */
#include "io/guide_reader.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <zlib.h>

#include <memory>

namespace queldrax {

namespace {

// Also the step at which a stop request is noticed and progress is published, since feed does both
// once per block.
constexpr qint64 READ_BLOCK = qint64(256) << 10;
constexpr std::size_t INFLATE_BLOCK = std::size_t(1) << 20;

// The decompressed bytes of gzip data, member after member, as the file's bytes arrive.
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

    // Hands each decompressed piece to `take`; false with `error` set when the data is not gzip.
    template <typename Take>
    bool feed(const QByteArray& compressed, Take&& take) {
        if (!ready) {
            error = QStringLiteral("the decompressor could not start");
            return false;
        }
        // zlib only reads its input, so casting const away is harmless. The bytes must stay alive
        // for the whole call, which they do as the caller's block.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
        stream.avail_in = static_cast<uInt>(compressed.size());
        for (;;) {
            // Checked before inflating, so a member ending exactly at the end of the block leaves
            // member_ended set and complete() true. It is cleared only when more bytes follow.
            if (member_ended) {
                if (stream.avail_in == 0)
                    break;
                // A further member (gzip files may be joined).
                inflateReset(&stream);
                member_ended = false;
            }
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            // The piece is a deep copy, because out is overwritten on the next round. When take
            // refuses a piece, error stays empty here: the reason is the taker's to give.
            const std::size_t produced = out.size() - stream.avail_out;
            if (produced > 0 && !take(QByteArray(out.data(), static_cast<qsizetype>(produced))))
                return false;
            if (result == Z_STREAM_END) {
                member_ended = true;
                continue;
            }
            // Z_BUF_ERROR means only that no progress was possible without more input or room, so
            // it is not damage.
            if (result != Z_OK && result != Z_BUF_ERROR) {
                error = QStringLiteral("the compressed data is damaged (%1)")
                            .arg(QString::fromLatin1(stream.msg ? stream.msg : "inflate failed"));
                return false;
            }
            // A full output buffer may leave more inside the decompressor: it is asked again.
            if (stream.avail_out != 0 && (stream.avail_in == 0 || result == Z_BUF_ERROR))
                break;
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
    // Reused for every round. One input block may inflate to many times this size and is then
    // handed on in several pieces.
    std::vector<char> out = std::vector<char>(INFLATE_BLOCK);
};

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
    // Counted after decompression, so it differs from the device position that is published as
    // progress.
    qint64 xml_bytes = 0;
    bool input_ended = false;
    // Set by feed and add_xml. When feed gives false and this is empty, the input simply ended.
    std::optional<ReadError> error;

    int depth = 0;
    bool root_seen = false;
    bool in_channel = false;
    bool in_programme = false;
    // False for a programme that is skipped; its title and description are then never collected.
    bool keep_programme = false;
    std::uint32_t channel = 0;
    Field field = Field::None;
    // The depth of the element that opened the field, so that tags nested in it do not close it.
    int field_depth = 0;
    std::string text; // of the field being read, as UTF-8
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
    // Checked before the bytes reach the reader, and for each inflated piece, so a small gzip file
    // that expands hugely is stopped part way through a block.
    if (xml_bytes > limits.max_xml_bytes) {
        error = failure(QStringLiteral("it holds more than %1 GiB of XML").arg(limits.max_xml_bytes >> 30));
        return false;
    }
    xml.addData(bytes);
    return true;
}

bool GuideParser::feed() {
    if (input_ended)
        return false;
    if (control && control->stop.load(std::memory_order_relaxed)) {
        error = ReadError::stopped();
        return false;
    }
    const QByteArray block = device.read(READ_BLOCK);
    if (control)
        control->done.store(device.pos(), std::memory_order_relaxed);
    if (block.isEmpty()) {
        // An empty block is the end or a failed read; a device with a position tells them apart by
        // not being at its end. Gzip data must also stop where a member ends, or the file was cut
        // short.
        input_ended = true;
        if (!device.isSequential() && !device.atEnd())
            error = failure(device.errorString());
        else if (inflater && !inflater->complete())
            error = failure(QStringLiteral("the compressed data ends early"));
        return false;
    }
    // The gzip signature is looked for only before any XML has been added. Once the inflater
    // exists, all later blocks go through it.
    if (!inflater && xml_bytes == 0 && block.startsWith("\x1f\x8b"))
        inflater = std::make_unique<Inflater>();
    if (!inflater)
        return add_xml(block);
    if (!inflater->feed(block, [this](const QByteArray& piece) { return add_xml(piece); })) {
        // An error set by add_xml, such as the size limit, is kept; only without one does the
        // inflater have the reason.
        if (!error)
            error = failure(inflater->error);
        return false;
    }
    return true;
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
    // Only the first element is tested; it takes depth 1, which puts channels and programmes at
    // depth 2 and their parts at 3.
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
        // Cleared for each programme, or one without a title or description would inherit the
        // previous one's.
        have_title = false;
        have_description = false;
        title.clear();
        description.clear();
        const QXmlStreamAttributes attributes = xml.attributes();
        const std::optional<qint64> begins = parse_xmltv_time(utf8(attributes.value(QLatin1String("start"))));
        const QStringView stops = attributes.value(QLatin1String("stop"));
        // A missing stop becomes 0, meaning none given, but a stop that cannot be parsed leaves
        // ends empty and drops the programme. Such malformed programmes appear in no count.
        const std::optional<qint64> ends = stops.isEmpty() ? std::optional<qint64>(0) : parse_xmltv_time(utf8(stops));
        const QStringView id = attributes.value(QLatin1String("channel"));
        keep_programme = begins && ends && !id.trimmed().isEmpty();
        if (keep_programme) {
            start = *begins;
            stop = *ends;
            // Without a stop, the start decides. With a bound of 1000, start 900 and stop 1100 is
            // kept, while start 900 and no stop counts as past.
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
    // An already open field returned earlier, so this runs only for the element that has just
    // opened one.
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

// Starts with no data: the first readNext reports a premature end, which is what calls feed. That
// error is recoverable in QXmlStreamReader, so after more data the next readNext resumes where it
// stopped.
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
                return xml_bytes == 0 ? failure(QStringLiteral("the file is empty"))
                                      : xml_failure(QStringLiteral("the document ends before its last element closes"));
            }
            return xml_failure(xml.errorString());
        case QXmlStreamReader::DTD:
            // Entities could make a small file enormous, or reach outside it: a guide needs none.
            if (!xml.entityDeclarations().isEmpty() || xml.text().contains(u"<!ENTITY"))
                return xml_failure(QStringLiteral("the document declares entities, which a guide may not"));
            break;
        // Built-in references such as &amp; arrive as ordinary characters; one the reader cannot
        // resolve comes here.
        case QXmlStreamReader::EntityReference:
            return xml_failure(QStringLiteral("the document refers to an entity (&%1;)").arg(xml.name().toString()));
        case QXmlStreamReader::StartElement:
            if (std::optional<ReadError> failed = start_element())
                return *failed;
            break;
        case QXmlStreamReader::EndElement:
            end_element();
            break;
        case QXmlStreamReader::Characters:
            // One text may arrive as several tokens, so the lengths are summed until a tag resets
            // them. This applies to text outside any field as well.
            run_length += xml.text().size();
            if (run_length > limits.max_token)
                return xml_failure(QStringLiteral("a text runs longer than %1 characters").arg(limits.max_token));
            // Collecting stops once the text has passed the limit; the last piece may overshoot
            // it, and cut_text trims that at the end tag.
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
        return ReadError::failed(QStringLiteral("Cannot read the guide \"%1\": %2").arg(path, file.errorString()));
    return read_guide(file, path, guide, skip_before, counts, control, limits);
}

// Midnight, local time, at the start of yesterday: at 14:30 on a Wednesday it gives Tuesday 00:00,
// so programmes that ended on Monday are skipped.
qint64 guide_skip_bound(const QDateTime& now) {
    return QDateTime(now.toLocalTime().date().addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
}

} // namespace queldrax
