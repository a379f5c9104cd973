#pragma once

#include "text_rules.h"

#include <QString>

namespace queldrax {

// An information box a command shows instead of going on: its title and sentence.
struct Refusal {
    QString title;
    QString text;

    Json to_json() const {
        Json out = Json::object();
        out["title"] = to_std(title);
        out["text"] = to_std(text);
        return out;
    }
    bool operator==(const Refusal&) const = default;
};

} // namespace queldrax
