#pragma once

#include "channel.h"

namespace queldrax::testing {

// New records from the objects of a JSON array.
inline ChannelList records_from(const char* json) {
    ChannelList records;
    for (const Json& value : Json::parse(json))
        records.push_back(Channel::create(value));
    return records;
}

} // namespace queldrax::testing
