/*
 * Prepares the filter bar's texts once, so that the inline accepts in the header can test type and
 * status by flag and enum value. The constructor trims and lower-cases the search text, stores an
 * empty list value as "All" and derives the flags from the stored texts. The comparisons work on
 * those texts too, so filters typed differently can still be equal.
 */
#include "channel_filter.h"

#include "channel_facts.h"

#include <initializer_list>
#include <optional>

namespace queldrax {

namespace {

constexpr std::string_view ALL = "All";

std::string or_all(std::string_view value) {
    return std::string(value.empty() ? ALL : value);
}

// The value whose text is the given one.
template <typename Value>
std::optional<Value> named(std::string_view text, std::initializer_list<Value> values,
                           std::string_view (*text_of)(Value)) {
    for (Value value : values)
        if (text_of(value) == text)
            return value;
    return std::nullopt;
}

} // namespace

ChannelFilter::ChannelFilter(std::string_view search, std::string_view group, std::string_view type,
                             std::string_view status, bool hide_adult,
                             std::shared_ptr<const ViewCondition> condition,
                             std::shared_ptr<const ViewCondition> status_condition)
    : search_(lower_text(trim_text(search))), group_(or_all(group)), type_(or_all(type)),
      status_(or_all(status)), hide_adult_(hide_adult), condition_(std::move(condition)),
      status_condition_(std::move(status_condition)) {
    by_group = group_ != ALL;
    by_type = type_ != ALL;
    by_status = status_ != ALL;
    const auto type_found = named<ContentType>(
        type_, {ContentType::Live, ContentType::Vod, ContentType::Series}, content_type_text);
    const auto bucket_found = named<Status>(
        status_, {Status::Working, Status::BadUrl, Status::Dead, Status::Unverified}, status_text);
    // Has to be kept as a flag because the fallbacks below hide a missing match: with type "Radio"
    // wanted_type becomes Live, and accepts would show the live rows.
    matches_none = (by_type && !type_found) || (by_status && !bucket_found);
    wanted_type = type_found.value_or(ContentType::Live);
    wanted_bucket = bucket_found.value_or(Status::Unverified);
}

// Conditions are compared by pointer, so a rebuilt one with the same name counts as a change.
bool ChannelFilter::same_lists(const ChannelFilter& other) const {
    return group_ == other.group_ && type_ == other.type_ && status_ == other.status_ &&
           hide_adult_ == other.hide_adult_ && condition_ == other.condition_ &&
           status_condition_ == other.status_condition_;
}

// Going from "new" to "news" narrows, from "news" to "new" does not. An empty earlier search is
// found in any text.
bool ChannelFilter::narrows(const ChannelFilter& before) const {
    return same_lists(before) && search_.find(before.search_) != std::string::npos;
}

bool ChannelFilter::operator==(const ChannelFilter& other) const {
    return same_lists(other) && search_ == other.search_;
}

} // namespace queldrax
