/*
 * Builds the display text of a source and tests for web links. masked_link finds the delimiters of
 * authority, path, query and fragment, then joins the pieces again with bullets in place of
 * account details. Nothing is parsed or re-encoded on the way, so untouched pieces keep their
 * spelling.
 */
#include "link_masking.h"

#include <QStringList>

#include <algorithm>

namespace queldrax {

namespace {

const QString MASK = QStringLiteral("\u2022\u2022\u2022");

// Matches by substring in lower case: "Access_Token" and "username" count, and so does "monkey",
// because it contains "key".
bool secret_name(const QString& name) {
    static const QStringList words = {QStringLiteral("user"),  QStringLiteral("pass"),
                                      QStringLiteral("pwd"),   QStringLiteral("token"),
                                      QStringLiteral("key"),   QStringLiteral("auth"),
                                      QStringLiteral("secret"), QStringLiteral("login")};
    const QString lower = name.toLower();
    for (const QString& word : words)
        if (lower.contains(word))
            return true;
    return false;
}

} // namespace

bool is_web_link(const QString& source) {
    const QString text = source.trimmed();
    return text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

QString masked_link(const QString& source) {
    const qsizetype scheme_end = source.indexOf(QStringLiteral("://"));
    if (scheme_end <= 0)
        return source;
    // Plain text surgery: the parts that are not secret keep their exact spelling.
    const qsizetype authority_start = scheme_end + 3;
    qsizetype authority_end = source.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = source.indexOf(end, authority_start);
        if (at >= 0)
            authority_end = std::min(authority_end, at);
    }
    QString out = source.left(authority_start);
    const QString authority = source.mid(authority_start, authority_end - authority_start);
    // The last "@" marks the host, so "u:p@q@host" becomes "•••@host" with nothing of the password
    // left over.
    const qsizetype at_sign = authority.lastIndexOf(QLatin1Char('@'));
    out += at_sign >= 0 ? MASK + authority.mid(at_sign) : authority;

    const qsizetype query_start = source.indexOf(QLatin1Char('?'), authority_end);
    const qsizetype fragment_start = source.indexOf(QLatin1Char('#'), authority_end);
    const qsizetype path_end = query_start >= 0 ? query_start : (fragment_start >= 0 ? fragment_start : source.size());
    out += source.mid(authority_end, path_end - authority_end);
    if (query_start >= 0) {
        // A "#" before the "?" was already copied with the path; the query then runs to the end of
        // the text.
        const qsizetype query_end = fragment_start > query_start ? fragment_start : source.size();
        QStringList pairs = source.mid(query_start + 1, query_end - query_start - 1).split(QLatin1Char('&'));
        for (QString& pair : pairs) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            // Only the first "=" splits a pair, so "key=a=b" becomes "key=•••"; a pair without a
            // name or without "=" stays as it is.
            if (equals > 0 && secret_name(pair.left(equals)))
                pair = pair.left(equals + 1) + MASK;
        }
        out += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
        if (fragment_start > query_start)
            out += source.mid(fragment_start);
    } else if (fragment_start >= 0) {
        out += source.mid(fragment_start);
    }
    return out;
}

} // namespace queldrax
