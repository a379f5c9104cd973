// XMLTV guide reading, plain and gzip: every input ends in a guide or an error within the reader's
// bounds, and a guide read is written for rows naming its channels and read back.
#include "fuzz_check.h"
#include "guide.h"
#include "gzip_bytes.h"
#include "io/guide_reader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace queldrax;

namespace {

struct Read {
    ReadError error;
    Guide guide;
    GuideReadCounts counts;
};

Read read_bytes(const QByteArray& bytes, const GuideReadLimits& limits) {
    Read result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    result.error =
        read_guide(buffer, QStringLiteral("fuzz.xml"), result.guide, 0, &result.counts, nullptr, limits);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses: odd, the rest is compressed first, as .xml.gz guides come.
    const QByteArray xml(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const QByteArray bytes = (data[0] & 1) ? queldrax::testing::gzip(xml) : xml;
    GuideReadLimits limits;
    limits.max_text = 64;
    limits.max_token = 512;
    limits.max_xml_bytes = 1 << 20;
    Read read = read_bytes(bytes, limits);
    FUZZ_CHECK(read.error.ok() ||
               read.error.message.startsWith(QStringLiteral("Cannot read the guide \"fuzz.xml\": ")));
    if (!read.error.ok())
        return 0;
    read.guide.seal();
    FUZZ_CHECK(read.guide.programmes().size() <= read.counts.programmes); // sealing drops repeats
    for (const GuideChannel& channel : read.guide.channels())
        for (const std::string& name : channel.names)
            FUZZ_CHECK(!name.empty() && name.size() <= 64 && is_valid_utf8(name));
    for (const GuideProgramme& programme : read.guide.programmes()) {
        FUZZ_CHECK(programme.channel < read.guide.channels().size());
        FUZZ_CHECK(read.guide.title(programme).size() <= 64 &&
                   read.guide.description(programme).size() <= 64);
    }

    // Written for rows that name its channels, the guide reads back whole.
    ChannelList rows;
    for (const GuideChannel& channel : read.guide.channels()) {
        Json row = Json::object();
        row["name"] = channel.names.empty() ? std::string("x") : channel.names.front();
        row["url"] = "http://h/";
        Json attributes = Json::object();
        attributes["tvg-id"] = channel.id;
        row["m3u_attributes"] = std::move(attributes);
        rows.push_back(Channel::create(std::move(row)));
    }
    QByteArray written;
    write_guide_for_rows(read.guide, rows, [&written](std::string_view piece) {
        written.append(piece.data(), static_cast<qsizetype>(piece.size()));
        return true;
    });
    GuideReadLimits generous;
    Read again = read_bytes(written, generous);
    FUZZ_CHECK(again.error.ok());
    FUZZ_CHECK(again.guide.channels().size() <= read.guide.channels().size());
    return 0;
}
