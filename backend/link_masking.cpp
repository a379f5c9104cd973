/*
 * Hides account details in links by cutting the text into authority, path, query, fragment and
 * header suffix, masking the secret pieces and joining the rest back with its exact spelling.
 * masked_link does the cutting and hands the path to masked_path and the text after "|" to
 * masked_header_suffix. Text without a scheme and "://" comes back whole. link_without_account
 * runs the same masking on a trimmed link without its headers, which makes the result usable as a
 * key for comparing links.
 */
#include "link_masking.h"

#include "text_rules.h"
#include "url_split.h"

#include <QStringList>

#include <algorithm>

namespace queldrax {

namespace {

// The same three bullets whatever the length of the secret, so links that differ only in their
// account come out equal.
const QString MASK = QStringLiteral("\u2022\u2022\u2022");

// A substring test on the lower-cased name: "username", "api_key" and "AuthToken" count, and so
// does "monkey", which contains "key".
bool secret_name(const QString& name) {
    static const QStringList words = {
        QStringLiteral("user"), QStringLiteral("pass"), QStringLiteral("pwd"),    QStringLiteral("token"),
        QStringLiteral("key"),  QStringLiteral("auth"), QStringLiteral("secret"), QStringLiteral("login")};
    const QString lower = name.toLower();
    for (const QString& word : words)
        if (lower.contains(word))
            return true;
    return false;
}

// ASCII digits, alone or followed by one dot and an ASCII letter-or-digit extension: "1234" and
// "1.ts" pass; "12a", "1." and "1.tar.gz" do not.
bool is_number_with_extension(const QString& segment) {
    qsizetype digits = 0;
    while (digits < segment.size() && segment.at(digits).isDigit() && segment.at(digits).unicode() < 128)
        ++digits;
    if (digits == 0)
        return false;
    if (digits == segment.size())
        return true;
    if (segment.at(digits) != QLatin1Char('.'))
        return false;
    for (qsizetype i = digits + 1; i < segment.size(); ++i)
        if (!segment.at(i).isLetterOrNumber() || segment.at(i).unicode() >= 128)
            return false;
    // Refuses a dot with nothing after it, as in "1.".
    return digits + 1 < segment.size();
}

// Xtream servers put the account in the path: "/live/USER/PASS/1.ts" (and "/movie/", "/series/",
// "/timeshift/USER/PASS/…"), or bare "/USER/PASS/1234". A CDN's "/live/channel/index.m3u8" has
// one segment too few to hold an account.
QString masked_path(const QString& path) {
    QStringList segments = path.split(QLatin1Char('/'));
    // segments[0] is the text before the first "/": empty for a path.
    if (segments.size() < 4 || !segments.front().isEmpty())
        return path;
    static const QStringList kinds = {QStringLiteral("live"), QStringLiteral("movie"),
                                      QStringLiteral("series"), QStringLiteral("timeshift")};
    // The leading slash gives an empty first segment, so "/live/u/p/1.ts" splits into five parts
    // and the account sits at 2 and 3.
    const bool account_kind = kinds.contains(segments[1], Qt::CaseInsensitive) && segments.size() >= 5 &&
                              !segments[2].isEmpty() && !segments[3].isEmpty();
    // Exactly four parts, so it can't hold together with account_kind. The number at the end is
    // what tells "/u/p/1234" from an ordinary path such as "/a/b/index.html".
    const bool bare = segments.size() == 4 && !segments[1].isEmpty() && !segments[2].isEmpty() &&
                      is_number_with_extension(segments[3]);
    if (account_kind) {
        segments[2] = MASK;
        segments[3] = MASK;
    } else if (bare) {
        segments[1] = MASK;
        segments[2] = MASK;
    } else {
        return path;
    }
    // split keeps empty parts, so doubled or trailing slashes come back as they were.
    return segments.join(QLatin1Char('/'));
}

// The request headers a Kodi-style link carries after "|": the values of cookies and
// authorisations are the account's.
QString masked_header_suffix(const QString& suffix) {
    QStringList pairs = suffix.split(QLatin1Char('&'));
    for (QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        // Trimmed for the comparison only; the pair itself keeps its spacing.
        QString name = pair.left(equals).trimmed();
        if (name.startsWith(QLatin1Char('!')))
            name.remove(0, 1);
        const bool secret = name.compare(QStringLiteral("Cookie"), Qt::CaseInsensitive) == 0 ||
                            name.compare(QStringLiteral("Authorization"), Qt::CaseInsensitive) == 0 ||
                            name.compare(QStringLiteral("Proxy-Authorization"), Qt::CaseInsensitive) == 0;
        // Cut at the first "=", so a cookie value that holds more "=" signs is masked whole.
        if (secret)
            pair = pair.left(equals + 1) + MASK;
    }
    return pairs.join(QLatin1Char('&'));
}

} // namespace

// Trimmed twice because cutting the "|" suffix can leave spaces that stood before it.
QString link_without_account(std::string_view link) {
    return masked_link(to_qstring(trim_text(link_without_headers(trim_text(link)))));
}

bool is_web_link(const QString& source) {
    const QString text = source.trimmed();
    return text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

QString masked_link(const QString& whole) {
    const qsizetype scheme_end = whole.indexOf(QStringLiteral("://"));
    if (scheme_end <= 0)
        return whole;
    // A Kodi-style link: request headers after the first "|".
    const qsizetype bar = whole.indexOf(QLatin1Char('|'), scheme_end + 3);
    const QString source = bar >= 0 ? whole.left(bar) : whole;
    // Plain text surgery: the parts that are not secret keep their exact spelling.
    const qsizetype authority_start = scheme_end + 3;
    // The authority ends at the nearest of "/", "?" and "#", or at the end of the text when none
    // follows.
    qsizetype authority_end = source.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = source.indexOf(end, authority_start);
        if (at >= 0)
            authority_end = std::min(authority_end, at);
    }
    QString out = source.left(authority_start);
    const QString authority = source.mid(authority_start, authority_end - authority_start);
    // The last "@" separates the host, so a password containing "@" is covered whole: "u:p@x@host"
    // gives "•••@host".
    const qsizetype at_sign = authority.lastIndexOf(QLatin1Char('@'));
    out += at_sign >= 0 ? MASK + authority.mid(at_sign) : authority;

    const qsizetype query_start = source.indexOf(QLatin1Char('?'), authority_end);
    const qsizetype fragment_start = source.indexOf(QLatin1Char('#'), authority_end);
    const qsizetype path_end =
        query_start >= 0 ? query_start : (fragment_start >= 0 ? fragment_start : source.size());
    out += masked_path(source.mid(authority_end, path_end - authority_end));
    if (query_start >= 0) {
        // A "#" before the "?" was already copied with the path, so the query then runs to the end
        // and the fragment is not written a second time.
        const qsizetype query_end = fragment_start > query_start ? fragment_start : source.size();
        QStringList pairs = source.mid(query_start + 1, query_end - query_start - 1).split(QLatin1Char('&'));
        for (QString& pair : pairs) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (equals > 0 && secret_name(pair.left(equals)))
                pair = pair.left(equals + 1) + MASK;
        }
        out += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
        if (fragment_start > query_start)
            out += source.mid(fragment_start);
    } else if (fragment_start >= 0) {
        out += source.mid(fragment_start);
    }
    if (bar >= 0)
        out += QLatin1Char('|') + masked_header_suffix(whole.mid(bar + 1));
    return out;
}

} // namespace queldrax
