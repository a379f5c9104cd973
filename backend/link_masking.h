#pragma once

#include <QString>

#include <string_view>

namespace queldrax {

// The text shown for a source that may be a link: account details (user information, and query
// values whose names speak of users, passwords, tokens or keys) become "•••"; everything else,
// and any text that is no link, stays as it is.
QString masked_link(const QString& source);
// A stream link as the history and recipes know it: trimmed, without its "|" header suffix, its
// account details masked, so that a changed password is the same link.
QString link_without_account(std::string_view link);
// Whether the source is an http or https link.
bool is_web_link(const QString& source);

} // namespace queldrax
