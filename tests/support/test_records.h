#pragma once

#include "channel.h"

#include <QStringList>

namespace queldrax::testing {

// New records from the objects of a JSON array.
inline ChannelList records_from(const char* json) {
    ChannelList records;
    for (const Json& value : Json::parse(json))
        records.push_back(Channel::create(value));
    return records;
}

// JSON written with single quotes for double ones, so that a test's JSON reads without escapes.
inline std::string quoted_json(std::string text) {
    for (char& c : text)
        if (c == '\'')
            c = '"';
    return text;
}
inline ChannelList records_from_quoted(const std::string& text) {
    return records_from(quoted_json(text).c_str());
}

// Unverified records named R1, R2, … with the given links.
inline ChannelList records_with_urls(const QStringList& urls) {
    ChannelList records;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        Json object = Json::object();
        object["name"] = "R" + std::to_string(i + 1);
        object["url"] = to_std(urls[i]);
        object["status"] = "Unverified";
        records.push_back(Channel::create(std::move(object)));
    }
    return records;
}

// The records' names, in order.
inline QStringList names_of(const ChannelList& records) {
    QStringList names;
    for (const ChannelPtr& record : records)
        names << to_qstring(record->text("name"));
    return names;
}

// Each record as compact JSON, one per line: keys in order, check flags included.
inline QString dump(const ChannelList& records) {
    QStringList lines;
    for (const ChannelPtr& record : records)
        lines << to_qstring(record->json().dump());
    return lines.join(QLatin1Char('\n'));
}

} // namespace queldrax::testing
