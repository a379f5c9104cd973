#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace queldrax {

struct UrlParts {
    std::string scheme; // lower-cased, may be empty
    std::string netloc; // as written: user information and port kept
    std::string path;
};

// The same split as views into the link (or into `scratch` when tabs or line breaks had to go).
// The scheme is as written: it holds ASCII only, compare it with equals_ci.
struct UrlView {
    std::string_view scheme;
    std::string_view netloc;
    std::string_view path;
};
bool split_url_view(std::string_view url, UrlView& out, std::string& scratch);
// Whether a scheme as written names the given lower-case scheme.
bool scheme_is(std::string_view scheme, std::string_view lower_name);

// Splits a link into scheme, network location and path the way the generic URL syntax does;
// gives nothing when the network location is malformed (brackets, compatibility characters).
std::optional<UrlParts> split_url(std::string_view url);

// Kodi-style links carry request headers after a "|": "http://h/s.m3u8|User-Agent=Foo&Referer=…".
// The link without them: the text before the first "|" (all of it when there is none).
std::string_view link_without_headers(std::string_view link);
struct LinkHeader {
    std::string name;  // as written, without the "!" that marks a header Kodi does not know
    std::string value; // percent-decoded
};
// The headers after the "|": "&"-separated name=value pairs. A pair that cannot be a header (no
// name, a name that is no HTTP token, a value holding a line break or another control character)
// is left out.
std::vector<LinkHeader> link_headers(std::string_view link);

// Exposed for tests: literal forms accepted inside brackets.
bool is_ipv6_address(std::string_view text);
bool is_ipv4_address(std::string_view text);

} // namespace queldrax
