/*
 * Brings loaded JSON rows into one record form: the well-known keys hold trimmed text, and a blank
 * name or status gets a default. ChannelPreparer::add does this one value at a time and gathers
 * records and counts until take moves them out. Rows already laid out as the playlist readers make
 * them go through a shorter path. A constructor flag decides whether implausible links are marked
 * in the same pass, while mark_obvious_bad_urls marks copies of existing records.
 */
#include "io/load_normalization.h"

#include "classification.h"
#include "heap_hints.h"
#include "io/playlist_reader.h"

namespace queldrax {

namespace {

// The first present of the two keys, read as text and trimmed, written to `key`; a value that
// already is trimmed text keeps its storage.
void put_trimmed(Channel& record, std::string_view key, std::string_view fallback_key) {
    // A present key wins even when its text is empty: a name of "" beside a title of "News" still
    // ends up with the generated name.
    const Json* own = record.find(key);
    const Json* value = own ? own : record.find(fallback_key);
    std::string scratch;
    const std::string_view text = trim_text(value_text_view(value, scratch));
    // Trimming only removes characters, so equal length means unchanged text. The test is on
    // `own`, so text found under the fallback key is still stored under `key`.
    if (own && own->is_string() && text.size() == own->get_ref<const std::string&>().size())
        return;
    // A copy: the view may point into the value that is about to be replaced.
    record.set_text(key, std::string(text));
}

// True means the status was replaced, which callers add to their flagged count. An empty link is
// not flagged and keeps its status.
bool mark_if_bad_url(Channel& record) {
    std::string scratch;
    const std::string_view link = trim_text(record.text_view("url", scratch));
    if (link.empty() || is_probably_url(link))
        return false;
    record.set_text("status", std::string(STATUS_BAD_URL));
    return true;
}

// The order matters: prepare_reader_layout reaches the name at offset 0 and the status at offset
// 3.
constexpr std::string_view READER_KEYS[] = {"name", "url",         "group",    "status",
                                            "logo", "xtream_type", "xtream_id"};

// A record as the playlist readers make it: the seven keys first, in order, each holding text.
bool has_reader_layout(const Json& value) {
    const auto& object = value.get_ref<const Json::object_t&>();
    if (object.size() < std::size(READER_KEYS))
        return false;
    // Keys are compared by position, so a row with the same keys in another order takes the
    // general path. Members after the seventh are not looked at.
    auto entry = object.begin();
    for (std::string_view key : READER_KEYS) {
        if (entry->first != key || !entry->second.is_string())
            return false;
        ++entry;
    }
    return true;
}

// The same steps as below for such a record, without looking the keys up: each key is its own
// source, so no fallback key is ever read.
void prepare_reader_layout(Json& value, std::size_t number) {
    // Call only after has_reader_layout accepted the value: the offsets below are not checked
    // again.
    auto& object = value.get_ref<Json::object_t&>();
    const auto first = object.begin();
    for (auto entry = first; entry != first + std::size(READER_KEYS); ++entry) {
        auto& text = entry->second.get_ref<std::string&>();
        // The view points into `text` itself, so the trimmed part is copied out before it is
        // assigned back.
        const std::string_view trimmed_text = trim_text(text);
        if (trimmed_text.size() != text.size())
            text = std::string(trimmed_text);
    }
    // Tested after trimming, so a name of blanks alone also gets the default.
    auto& name = first->second.get_ref<std::string&>();
    if (name.empty())
        name = "Channel " + std::to_string(number);
    auto& status = (first + 3)->second.get_ref<std::string&>();
    if (status.empty())
        status = std::string(STATUS_UNVERIFIED);
}

} // namespace

void ChannelPreparer::add(Json value) {
    if (!value.is_object()) {
        // Skipped values use up no number, since default names count the records kept: [5, {}, {}]
        // gives "Channel 1" and "Channel 2".
        ++result.skipped;
        return;
    }
    if (has_reader_layout(value)) {
        prepare_reader_layout(value, result.records.size() + 1);
        auto record = Channel::create(std::move(value));
        if (mark_bad_urls && mark_if_bad_url(*record))
            ++result.flagged;
        result.records.push_back(std::move(record));
        advise_heap_growth();
        return;
    }
    auto record = Channel::create(std::move(value));
    put_trimmed(*record, "name", "title");
    // The lookup can be dereferenced because put_trimmed has just left text under this key.
    if (record->find("name")->get_ref<const std::string&>().empty())
        record->set_text("name", "Channel " + std::to_string(result.records.size() + 1));
    put_trimmed(*record, "url", "stream_url");
    put_trimmed(*record, "group", "group-title");
    // With the same key given twice there is no alternative source; the call only trims and turns
    // the value into text.
    put_trimmed(*record, "status", "status");
    if (record->find("status")->get_ref<const std::string&>().empty())
        record->set_text("status", std::string(STATUS_UNVERIFIED));
    put_trimmed(*record, "logo", "tvg-logo");
    put_trimmed(*record, "xtream_type", "xtream_type");
    put_trimmed(*record, "xtream_id", "xtream_id");
    // Marking follows the url step because the link may have come from stream_url, and it
    // overrides the status set above.
    if (mark_bad_urls && mark_if_bad_url(*record))
        ++result.flagged;
    result.records.push_back(std::move(record));
    advise_heap_growth();
}

PreparedChannels prepare_loaded_channels(JsonList values) {
    ChannelPreparer preparer(false);
    preparer.reserve(values.size());
    for (Json& value : values)
        preparer.add(std::move(value));
    NormalizedChannels prepared = preparer.take();
    return {std::move(prepared.records), prepared.skipped};
}

MarkedChannels mark_obvious_bad_urls(const ChannelList& records) {
    MarkedChannels out;
    out.records.reserve(records.size());
    for (const ChannelPtr& record : records) {
        // The status is changed on a copy, so the caller's records keep theirs.
        auto copy = record->copy();
        if (mark_if_bad_url(*copy))
            ++out.flagged;
        out.records.push_back(std::move(copy));
    }
    return out;
}

NormalizedChannels prepare_and_mark_loaded_channels(JsonList values) {
    ChannelPreparer preparer(true);
    preparer.reserve(values.size());
    for (Json& value : values)
        preparer.add(std::move(value));
    return preparer.take();
}

NormalizedLoad read_and_prepare_channels(const QString& path) {
    ChannelPreparer preparer(true);
    NormalizedLoad load;
    load.error = read_channels_from_path(
        path, [&preparer](Json record) { preparer.add(std::move(record)); }, nullptr, &load.header);
    // Rows may already have reached the preparer when an error shows up; they are dropped, so a
    // failed load has no records and zero counts. On success only the base part is assigned, which
    // leaves `error` and `header` as the reader set them.
    if (load.error.ok())
        static_cast<NormalizedChannels&>(load) = preparer.take();
    return load;
}

} // namespace queldrax
