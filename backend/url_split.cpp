/*
 * Splits links into scheme, network location and path, and reads the request headers that may
 * follow a "|". split_url_view does the splitting on views, and split_url copies its result into
 * strings of their own. A network location must pass the bracket and normalisation checks, and a
 * bracketed host goes on to the address tests. The split does not stop at "|", so a caller that
 * wants the headers kept out of the path has to call link_without_headers first.
 */
#include "url_split.h"

#include "text_rules.h"

#include <algorithm>
#include <vector>

namespace queldrax {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_scheme_char(char c) {
    return is_ascii_letter(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

// Empty parts are kept, so n separators give n + 1 parts and the result is never empty: "::1"
// gives "", "" and "1". is_ipv6_address finds its "::" through those empty parts. The parts are
// views into `text`.
std::vector<std::string_view> split_on(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool is_hextet(std::string_view part) {
    if (part.empty() || part.size() > 4)
        return false;
    for (char c : part)
        if (!is_hex(c))
            return false;
    return true;
}

// "v" or "V", hex digits, a dot, at least one more character.
bool is_ip_future(std::string_view host) {
    if (host.empty() || (host[0] != 'v' && host[0] != 'V'))
        return false;
    std::size_t i = 1;
    while (i < host.size() && is_hex(host[i]))
        ++i;
    // i > 1 demands at least one hex digit after the "v": "v1.x" passes with i at 2, while "v.x"
    // stops at 1 and fails.
    return i > 1 && i < host.size() && host[i] == '.' && i + 1 < host.size();
}

bool netloc_brackets_ok(std::string_view netloc) {
    const bool open = netloc.find('[') != std::string_view::npos;
    const bool close = netloc.find(']') != std::string_view::npos;
    if (open != close)
        return false;
    if (!open)
        return true;
    // The last "@" ends the user information, which may hold an "@" itself.
    const std::size_t at = netloc.rfind('@');
    const std::string_view host_port = at == std::string_view::npos ? netloc : netloc.substr(at + 1);
    if (host_port.empty() || host_port[0] != '[')
        return false;
    // Searched again in the host part, because the bracket found above may lie in the user
    // information, as in "]@[::1".
    const std::size_t close_at = host_port.find(']');
    if (close_at == std::string_view::npos)
        return false;
    const std::string_view host = host_port.substr(1, close_at - 1);
    const std::string_view after = host_port.substr(close_at + 1);
    // Only a port may follow the bracket: "[::1]:80" leaves ":80" here. The port's digits are not
    // checked.
    if (!after.empty() && after[0] != ':')
        return false;
    return is_ip_future(host) || is_ipv6_address(host);
}

// Compatibility characters that normalise into URL delimiters would change how the link parses.
bool netloc_normalisation_ok(std::string_view netloc) {
    if (netloc.empty() || is_ascii(netloc))
        return true;
    // Delimiters already written in the text are taken out first, so that one found after
    // normalising must have come from another character. U+2100, for instance, normalises to "a/c"
    // and is refused. "/" needs no removal, since the network location ends before it.
    QString n = to_qstring(netloc);
    n.remove(QLatin1Char('@')).remove(QLatin1Char(':')).remove(QLatin1Char('#')).remove(QLatin1Char('?'));
    const QString normal = n.normalized(QString::NormalizationForm_KC);
    if (normal == n)
        return true;
    for (QLatin1Char c :
         {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#'), QLatin1Char('@'), QLatin1Char(':')})
        if (normal.contains(c))
            return false;
    return true;
}

// The empty scheme is listed too, so links without a scheme lose their parameters the same way.
// scheme_is is used because the scheme arrives as written, capitals included.
bool semicolon_ends_path(std::string_view scheme) {
    static constexpr std::string_view schemes[] = {"",     "http",  "https", "rtsp",    "rtsps", "rtspu",
                                                   "mms",  "ftp",   "sftp",  "sip",     "sips",  "tel",
                                                   "imap", "shttp", "hdl",   "prospero"};
    for (std::string_view s : schemes)
        if (scheme_is(scheme, s))
            return true;
    return false;
}

} // namespace

bool is_ipv4_address(std::string_view text) {
    const auto octets = split_on(text, '.');
    if (octets.size() != 4)
        return false;
    for (std::string_view octet : octets) {
        if (octet.empty() || octet.size() > 3)
            return false;
        for (char c : octet)
            if (!is_digit(c))
                return false;
        // "0" passes but "01" does not: some readers take a leading zero as octal, which would
        // name another address.
        if (octet.size() > 1 && octet[0] == '0')
            return false;
        // At most three digits get here, so the value stays at or below 999 and cannot overflow.
        int value = 0;
        for (char c : octet)
            value = value * 10 + (c - '0');
        if (value > 255)
            return false;
    }
    return true;
}

bool is_ipv6_address(std::string_view text) {
    if (text.empty())
        return false;
    // A zone suffix is allowed but must not be empty or hold another "%".
    const std::size_t percent = text.find('%');
    if (percent != std::string_view::npos) {
        const std::string_view zone = text.substr(percent + 1);
        if (zone.empty() || zone.find('%') != std::string_view::npos)
            return false;
        text = text.substr(0, percent);
    }
    auto parts = split_on(text, ':');
    // The shortest form, "::", already splits into three parts.
    if (parts.size() < 3)
        return false;
    std::size_t total_hextets = 8;
    if (parts.back().find('.') != std::string_view::npos) {
        if (!is_ipv4_address(parts.back()))
            return false;
        parts.back() = "0";
        parts.push_back("0");
    }
    // Nine parts are possible when "::" stands at one end for a single group, as in
    // "::2:3:4:5:6:7:8".
    if (parts.size() > total_hextets + 1)
        return false;
    std::size_t skip_index = 0;
    bool has_skip = false;
    // Only inner parts are looked at, since an empty first or last part is judged below. A second
    // empty inner part means a second "::" or a ":::".
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        if (parts[i].empty()) {
            if (has_skip)
                return false;
            has_skip = true;
            skip_index = i;
        }
    }
    std::size_t hi = 0;
    std::size_t lo = 0;
    if (has_skip) {
        // `hi` and `lo` count the groups before and after the "::". "fe80::1" gives 1 and 1. "::1"
        // starts with 1 and 1, then the empty first part brings `hi` to 0. ":1::2" has `hi` at 2
        // with an empty first part, a lone leading colon, and fails.
        hi = skip_index;
        lo = parts.size() - skip_index - 1;
        if (parts.front().empty()) {
            if (hi != 1)
                return false;
            hi = 0;
        }
        if (parts.back().empty()) {
            if (lo != 1)
                return false;
            lo = 0;
        }
        // The "::" must stand for at least one group, so eight written ones leave it no room.
        if (hi + lo >= total_hextets)
            return false;
    } else {
        if (parts.size() != total_hextets)
            return false;
        // `lo` stays 0, so the first loop tests all eight parts and also catches an empty one at
        // either end.
        hi = parts.size();
    }
    for (std::size_t i = 0; i < hi; ++i)
        if (!is_hextet(parts[i]))
            return false;
    for (std::size_t i = parts.size() - lo; i < parts.size(); ++i)
        if (!is_hextet(parts[i]))
            return false;
    return true;
}

// The views in `out` point into `input` or `scratch`, so both must outlive them unchanged. After a
// false return `out` may already hold the scheme.
bool split_url_view(std::string_view input, UrlView& out, std::string& scratch) {
    std::size_t first = 0;
    while (first < input.size() && static_cast<unsigned char>(input[first]) <= 0x20)
        ++first;
    std::string_view url = input.substr(first);
    const auto is_removed = [](char c) { return c == '\t' || c == '\r' || c == '\n'; };
    if (std::any_of(url.begin(), url.end(), is_removed)) {
        scratch.assign(url);
        std::erase_if(scratch, is_removed);
        url = scratch;
    }

    out = UrlView{};
    std::string_view rest = url;
    const std::size_t colon = url.find(':');
    // Without a valid scheme before the colon the whole text goes on as the rest. Dots are allowed
    // in a scheme, so "example.com:8080/a" gives the scheme "example.com" and the path "8080/a".
    if (colon != std::string_view::npos && colon > 0 && is_ascii_letter(url[0]) &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
        out.scheme = url.substr(0, colon);
        rest = url.substr(colon + 1);
    }

    if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        const std::string_view after = rest.substr(2);
        std::size_t end = 0;
        while (end < after.size() && after[end] != '/' && after[end] != '?' && after[end] != '#')
            ++end;
        const std::string_view netloc = after.substr(0, end);
        if (!netloc_brackets_ok(netloc) || !netloc_normalisation_ok(netloc))
            return false;
        out.netloc = netloc;
        rest = after.substr(end);
    }

    std::string_view path = rest.substr(0, rest.find('#'));
    path = path.substr(0, path.find('?'));
    if (semicolon_ends_path(out.scheme)) {
        const std::size_t slash = path.rfind('/');
        // Only the last segment loses its parameters: in "/a;b/c;d" the search starts at the
        // second slash and leaves "/a;b/c".
        const std::size_t semi = path.find(';', slash == std::string_view::npos ? 0 : slash);
        path = path.substr(0, semi);
    }
    out.path = path;
    return true;
}

bool scheme_is(std::string_view scheme, std::string_view lower_name) {
    if (scheme.size() != lower_name.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = scheme[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != lower_name[i])
            return false;
    }
    return true;
}

std::optional<UrlParts> split_url(std::string_view input) {
    UrlView view;
    std::string scratch;
    if (!split_url_view(input, view, scratch))
        return std::nullopt;
    // The copies are needed because the views may point into `scratch`, which ends with this call.
    UrlParts parts{std::string(view.scheme), std::string(view.netloc), std::string(view.path)};
    for (char& c : parts.scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return parts;
}

std::string_view link_without_headers(std::string_view link) {
    const std::size_t bar = link.find('|');
    return bar == std::string_view::npos ? link : link.substr(0, bar);
}

std::vector<LinkHeader> link_headers(std::string_view link) {
    std::vector<LinkHeader> headers;
    const std::size_t bar = link.find('|');
    if (bar == std::string_view::npos)
        return headers;
    std::string_view rest = link.substr(bar + 1);
    const auto token_char = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    };
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        // The first "=" divides the pair, so "Cookie=a=b" keeps "a=b" as its value. An empty pair,
        // as in "a=1&&b=2", has none and is skipped.
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view name = trim_text(pair.substr(0, equals));
        if (name.starts_with('!'))
            name.remove_prefix(1);
        if (name.empty() || !std::all_of(name.begin(), name.end(), token_char))
            continue;
        // Decoding comes after the split at "&", so a "%26" stays part of the value. The string
        // copies the trimmed view before the decoded temporary ends.
        std::string value(trim_text(percent_decode(pair.substr(equals + 1))));
        // Tested after decoding, because "%0D%0A" becomes a real line break only then, and a
        // header value cannot carry one.
        if (std::any_of(value.begin(), value.end(),
                        [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }))
            continue;
        headers.push_back({std::string(name), std::move(value)});
    }
    return headers;
}

} // namespace queldrax
