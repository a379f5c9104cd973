/*
 * Turns the loosely typed JSON an Xtream Codes server sends into account states, categories and
 * channel rows, and builds the request and playback URLs that go with them. A pasted text becomes
 * a ProviderAddress, whose URLs ask for the answers; the read functions take those answers already
 * parsed, so nothing here does any network work. JSON fields are read through member() and then
 * loose_number() or loose_text(), which absorb missing, null and wrongly typed values. Rows are
 * picked and sorted first and only then become channels, with links built on the given address and
 * its percent-encoded account.
 */
#include "xtream_account.h"

#include "text_rules.h"
#include "workset_rules.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace queldrax {

namespace {

// Servers write numbers as text and text as numbers, and null for nothing.
std::optional<long long> loose_number(const Json* value) {
    // Absent and null give no number rather than 0, so each caller picks its own default with
    // value_or().
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<long long>();
    if (value->is_number_float()) {
        // A number beyond what a whole number holds is none (a cast of it would be undefined).
        const double number = value->get<double>();
        // The limit lies just under 2^63 (about 9.22e18), so any value that passes fits a long
        // long. NaN and infinity are turned away by the same test.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        // The cast drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
        return static_cast<long long>(number);
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string()) {
        // The whole trimmed text must be a decimal integer: " 42 " gives 42, while "12.5", "42
        // days" and an empty text fail the conversion and fall through to no number.
        bool ok = false;
        const long long number = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// Gives ids and words one spelling whatever JSON type carried them: 7, 7.0 and " 7 " all read as
// "7". Category ids are compared as text later, so a list that writes numbers and a stream that
// writes strings still match.
std::string loose_text(const Json* value) {
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return std::string(trim_text(value->get_ref<const std::string&>()));
    if (value->is_number_integer())
        return std::to_string(value->get<long long>());
    if (value->is_number_unsigned())
        return std::to_string(value->get<unsigned long long>());
    if (value->is_number_float()) {
        // Whole numbers as whole numbers; others (and those too large for a whole number) as
        // the JSON writer spells them.
        const double number = value->get<double>();
        // 5.0 passes all three tests and becomes "5"; 5.5 differs from its truncated value and
        // goes to the JSON writer. The range test comes before the cast, which would be undefined
        // for larger values.
        if (std::isfinite(number) && std::fabs(number) < 9.2e18 && number == std::trunc(number))
            return std::to_string(static_cast<long long>(number));
        return value->dump();
    }
    // Booleans, arrays and objects have no text form here and count as empty, although
    // loose_number() does read a boolean as 1 or 0.
    return {};
}

// The object check lets callers pass any JSON value: a field of a list, a number or a null is
// simply absent. Both loose readers accept the null pointer, so lookups nest without tests in
// between.
const Json* member(const Json& object, std::string_view key) {
    return object.is_object() ? json_find(object, key) : nullptr;
}

// Shown in the time zone of the machine running the program, not in the one the server reports.
QString date_text(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A link's extension, lower-cased, from its last path segment ("" for none).
QString link_extension(const QString& link) {
    // Taking only the URL's path keeps a query out of the result: "/a/b.TS?x=1.2" gives "ts".
    const QString path = QUrl(link).path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the last slash, so "/panel.v2/123" has no extension. With neither
    // character present both positions are -1 and the result is empty as well.
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}

// Escapes everything but letters, digits and "-", ".", "_", "~", so a "/", "@", "&" or "+" in a
// user name or password cannot end a path segment or a query item early. The output is pure ASCII,
// which makes the Latin-1 conversion exact.
QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// ---- The address --------------------------------------------------------------------------------

QString ProviderAddress::base() const {
    // The sub-path is appended as it stands, so it has to be empty or start with a slash and not
    // end with one; callers add their own "/..." to the result.
    QString text = scheme + QStringLiteral("://") + host;
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    return text + sub_path;
}

QUrl ProviderAddress::api_url(const QString& action,
                              const std::vector<std::pair<QString, QString>>& items) const {
    QUrl url(base() + QStringLiteral("/player_api.php"));
    QUrlQuery query;
    // QUrlQuery expects values already percent-encoded and leaves a bare "+" or a "%41" as it
    // finds it, hence the encoding before each value goes in.
    query.addQueryItem(QStringLiteral("username"), encoded(user));
    query.addQueryItem(QStringLiteral("password"), encoded(password));
    // Without an action the query holds only the credentials, which is the request
    // read_account_state() reads the answer of. The action is added unencoded, so it must be a
    // plain word.
    if (!action.isEmpty())
        query.addQueryItem(QStringLiteral("action"), action);
    for (const auto& [key, value] : items)
        query.addQueryItem(key, encoded(value));
    url.setQuery(query);
    return url;
}

QUrl ProviderAddress::guide_url() const {
    QUrl url(base() + QStringLiteral("/xmltv.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("username"), encoded(user));
    query.addQueryItem(QStringLiteral("password"), encoded(password));
    url.setQuery(query);
    return url;
}

QString ProviderAddress::source_text() const {
    // A port is written even when none was given, so an address without a port and one that spells
    // out 80 (443 for https) have the same source text.
    const int shown_port = port > 0 ? port : (scheme == QStringLiteral("https") ? 443 : 80);
    // The multi-argument arg() fills all places in one pass. Chained calls would search the
    // inserted text again, and a user name encoded as "a%2Fb" would have its "%2" taken for a
    // place marker.
    return QStringLiteral("provider:%1://%2@%3:%4%5")
        .arg(scheme, encoded(user), host, QString::number(shown_port), sub_path);
}

QString ProviderAddress::shown_name() const {
    return QStringLiteral("provider %1 (%2)").arg(host, user);
}

std::optional<ProviderAddress> parse_provider_address(const QString& given) {
    QString text = given.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Needed before parsing: in "myhost:8080" the part before the colon would otherwise be read as
    // a scheme.
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return std::nullopt;
    ProviderAddress address;
    address.scheme = scheme;
    address.host = url.host();
    // -1 stands for a port that was not given; base() then leaves it out and the scheme's default
    // applies.
    address.port = url.port(-1);
    QString path = url.path();
    // A link to the API or to the account's list: its folder is the sub-path, its query the account.
    for (const QString& file : {QStringLiteral("player_api.php"), QStringLiteral("get.php"),
                                QStringLiteral("xmltv.php"), QStringLiteral("panel_api.php")})
        if (path.endsWith(QLatin1Char('/') + file)) {
            // The extra 1 removes the slash before the file name: "/panel/get.php" loses 8
            // characters and leaves "/panel".
            path.chop(file.size() + 1);
            const QUrlQuery query(url);
            address.user = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
            address.password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
            break;
        }
    // Strips every trailing slash, so "/panel//" becomes "/panel" and a lone "/" becomes empty,
    // the form base() relies on.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    address.sub_path = path;
    // Credentials written before the host count only when the query named no user. User and
    // password are then taken together, so a name from one place is not paired with a password
    // from the other.
    if (address.user.isEmpty() && !url.userName().isEmpty()) {
        address.user = url.userName(QUrl::FullyDecoded);
        address.password = url.password(QUrl::FullyDecoded);
    }
    return address;
}

bool is_provider_source(const QString& source) {
    return source.startsWith(QStringLiteral("provider:"));
}

std::optional<ProviderAddress> parse_provider_source(const QString& source) {
    if (!is_provider_source(source))
        return std::nullopt;
    // sizeof counts the terminating zero, so the subtraction leaves the 9 characters of the prefix
    // to skip.
    const QUrl url(source.mid(int(sizeof("provider:")) - 1), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // Reuses the general parser for scheme, host, port and sub-path, then sets the account from
    // the user info removed here. As source_text() writes a port each time, an address that had
    // none comes back with 80 or 443 set.
    std::optional<ProviderAddress> address = parse_provider_address(url.toString(QUrl::RemoveUserInfo));
    if (!address)
        return std::nullopt;
    address->user = url.userName(QUrl::FullyDecoded);
    address->password.clear();
    return address;
}

// ---- The account --------------------------------------------------------------------------------

int AccountState::free_connections() const {
    // A maximum of 0 means the server named no limit, and one connection is assumed. Otherwise the
    // result stops at 0: 3 in use of 2 gives 0, not -1.
    return max_connections <= 0 ? 1 : std::max(0, max_connections - active_connections);
}

// The first matching reason wins, starting with failed authentication. An expiry date in the past
// refuses the account even when its status still says "Active", a date usable() does not look at.
// A status outside the known words is refused with its own text; an empty one passes.
QString AccountState::refusal(const QDateTime& now) const {
    if (!auth)
        return QStringLiteral("The server refused the user name or password.");
    const QString word = status.trimmed().toLower();
    if (word == QStringLiteral("expired") || (expires && *expires < now.toSecsSinceEpoch()))
        return expires ? QStringLiteral("The account expired on %1.").arg(date_text(*expires))
                       : QStringLiteral("The account has expired.");
    if (word == QStringLiteral("banned"))
        return QStringLiteral("The account is banned.");
    if (word == QStringLiteral("disabled"))
        return QStringLiteral("The account is disabled.");
    if (!word.isEmpty() && word != QStringLiteral("active"))
        return QStringLiteral("The account is not active (%1).").arg(status.trimmed());
    return {};
}

QString AccountState::summary(const QDateTime& now) const {
    QStringList parts;
    parts << (status.isEmpty() ? QStringLiteral("Active") : status);
    if (expires) {
        // Whole days, rounded towards zero: 47 hours left gives 1 and shows "1 day left", 5 hours
        // gives 0. A date already past gives zero or less, which the max() below shows as 0.
        const qint64 days = (*expires - now.toSecsSinceEpoch()) / 86400;
        parts << QStringLiteral("expires %1 (%2)")
                     .arg(date_text(*expires),
                          days == 1 ? QStringLiteral("1 day left")
                                    : QStringLiteral("%1 days left").arg(std::max<qint64>(days, 0)));
    } else {
        parts << QStringLiteral("no expiry date");
    }
    if (max_connections > 0)
        parts << QStringLiteral("connections %1 of %2 in use").arg(active_connections).arg(max_connections);
    if (trial)
        parts << QStringLiteral("trial");
    return parts.join(QStringLiteral(" · "));
}

// A filled error means the state still holds its defaults, so callers look at the error first.
// Missing fields inside user_info are no error; they fall back to "not authenticated", 0 or empty.
AccountRead read_account_state(const Json& answer) {
    AccountRead read;
    const Json* user = member(answer, "user_info");
    if (!user || !user->is_object()) {
        read.error = QStringLiteral("The server did not answer as an Xtream Codes server.");
        return read;
    }
    AccountState& state = read.state;
    // Accepts 1, "1" and true alike; a missing or unreadable value counts as refused.
    state.auth = loose_number(member(*user, "auth")).value_or(0) != 0;
    state.status = QString::fromStdString(loose_text(member(*user, "status")));
    // Null, an empty text, 0 and negative values leave the expiry unset, which the rest of the
    // code treats as an account that does not expire.
    if (const std::optional<long long> expires = loose_number(member(*user, "exp_date"));
        expires && *expires > 0)
        state.expires = *expires;
    state.trial = loose_number(member(*user, "is_trial")).value_or(0) != 0;
    // Clamped while still a long long, so a huge or negative count cannot wrap when it is narrowed
    // to int.
    state.active_connections = static_cast<int>(
        std::clamp<long long>(loose_number(member(*user, "active_cons")).value_or(0), 0, 100000));
    state.max_connections = static_cast<int>(
        std::clamp<long long>(loose_number(member(*user, "max_connections")).value_or(0), 0, 100000));
    // Formats are stored in lower case because preferred_live_format() compares them with "ts" and
    // "m3u8" exactly.
    if (const Json* formats = member(*user, "allowed_output_formats"); formats && formats->is_array())
        for (const Json& format : *formats)
            if (const std::string word = loose_text(&format); !word.empty())
                state.output_formats << QString::fromStdString(word).toLower();
    if (const Json* server = member(answer, "server_info"); server && server->is_object()) {
        const std::string url = loose_text(member(*server, "url"));
        const std::string port = loose_text(member(*server, "port"));
        state.server_url = QString::fromStdString(url + (port.empty() ? std::string() : ":" + port));
        state.server_timezone = QString::fromStdString(loose_text(member(*server, "timezone")));
    }
    return read;
}

QString provider_kind_word(ProviderKind kind) {
    switch (kind) {
    case ProviderKind::Live:
        return QStringLiteral("live");
    case ProviderKind::Films:
        return QStringLiteral("vod");
    case ProviderKind::Series:
        // Series leaves the switch for the return at the end, so the function gives a word on
        // every path. Without a default label, a compiler that warns about unhandled enum values
        // can point here when a kind is added.
        break;
    }
    return QStringLiteral("series");
}

std::optional<std::vector<ProviderCategory>> read_categories(const Json& answer) {
    if (!answer.is_array())
        return std::nullopt;
    std::vector<ProviderCategory> categories;
    for (const Json& item : answer) {
        const std::string id = loose_text(member(item, "category_id"));
        // Streams are matched to categories by id, so an entry without one is of no use and is
        // dropped. This also covers entries that are not objects. A category without a name shows
        // its id instead.
        if (id.empty())
            continue;
        std::string name = loose_text(member(item, "category_name"));
        categories.push_back({id, name.empty() ? id : std::move(name)});
    }
    return categories;
}

QString preferred_live_format(const AccountState& state) {
    // An account that lists no formats is treated as allowing "ts". The later front() is reached
    // only with a list that is not empty.
    if (state.output_formats.isEmpty() || state.output_formats.contains(QStringLiteral("ts")))
        return QStringLiteral("ts");
    if (state.output_formats.contains(QStringLiteral("m3u8")))
        return QStringLiteral("m3u8");
    return state.output_formats.front();
}

// ---- Rows ---------------------------------------------------------------------------------------

namespace {

// The category ids of a stream: "category_id", and newer panels' "category_ids" list.
std::vector<std::string> categories_of(const Json& stream) {
    // Each id appears once even when both fields name it: "category_id" 5 with "category_ids" [5,
    // 7] gives 5 and 7. streams_per_category() depends on this to count a stream once per
    // category.
    std::vector<std::string> ids;
    if (std::string id = loose_text(member(stream, "category_id")); !id.empty())
        ids.push_back(std::move(id));
    if (const Json* more = member(stream, "category_ids"); more && more->is_array())
        for (const Json& item : *more)
            if (std::string id = loose_text(&item);
                !id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(std::move(id));
    return ids;
}

// Builds the JSON of one row. The link is chosen in order: a series gets a placeholder link that
// only carries its id, then a "direct_source" wins when the server gives one, and otherwise the
// link is put together from address, account and id.
Json stream_record(ProviderKind kind, const Json& stream, const ProviderAddress& address,
                   const std::string& group, const LinkChoices& choices) {
    const std::string id =
        loose_text(member(stream, kind == ProviderKind::Series ? "series_id" : "stream_id"));
    const std::string name = loose_text(member(stream, "name"));
    const QString account = encoded(address.user) + QLatin1Char('/') + encoded(address.password);
    QString link;
    const std::string direct = loose_text(member(stream, "direct_source"));
    if (kind == ProviderKind::Series) {
        link = QStringLiteral("xtream://series/") + QString::fromStdString(id);
    } else if (!direct.empty()) {
        link = QString::fromStdString(direct);
    } else if (kind == ProviderKind::Live) {
        // All parts go in through a single arg() call because the encoded account may hold
        // sequences such as "%2F", which a second call would take for a place marker. The same
        // holds for the other link templates below.
        link = choices.without_live_path
                   ? QStringLiteral("%1/%2/%3").arg(address.base(), account, QString::fromStdString(id))
                   : QStringLiteral("%1/live/%2/%3.%4")
                         .arg(address.base(), account, QString::fromStdString(id), choices.live_format);
    } else {
        std::string extension = loose_text(member(stream, "container_extension"));
        if (extension.empty())
            extension = "mp4";
        link =
            QStringLiteral("%1/movie/%2/%3.%4")
                .arg(address.base(), account, QString::fromStdString(id), QString::fromStdString(extension));
    }
    Json record = Json::object();
    // The row falls back to the id for its name, while "tvg-name" below keeps the server's name
    // even when that is empty.
    record["name"] = name.empty() ? id : name;
    record["url"] = to_std(link);
    record["group"] = group;
    const std::string logo =
        loose_text(member(stream, kind == ProviderKind::Series ? "cover" : "stream_icon"));
    if (!logo.empty())
        record["logo"] = logo;
    record["xtream_type"] = to_std(provider_kind_word(kind));
    record["xtream_id"] = id;
    Json attributes = Json::object();
    if (const std::string guide_id = loose_text(member(stream, "epg_channel_id")); !guide_id.empty())
        attributes["tvg-id"] = guide_id;
    attributes["tvg-name"] = name;
    if (kind == ProviderKind::Live && loose_number(member(stream, "tv_archive")).value_or(0) == 1) {
        const long long days = loose_number(member(stream, "tv_archive_duration")).value_or(0);
        // Read from the finished link rather than from the chosen live format, since a direct
        // source or the form without "/live/" can end differently. The latter has no extension and
        // so takes the "xc" branch.
        const QString extension = link_extension(link);
        if (extension == QStringLiteral("ts")) {
            attributes["catchup"] = "default";
            // The words in braces are left in the text as they are, to be filled in when a past
            // programme is requested; only base, account and id are put in now.
            attributes["catchup-source"] =
                to_std(QStringLiteral("%1/timeshift/%2/{duration:60}/{Y}-{m}-{d}:{H}-{M}/%3.ts")
                           .arg(address.base(), account, QString::fromStdString(id)));
        } else {
            attributes["catchup"] = "xc";
        }
        if (days > 0)
            attributes["catchup-days"] = std::to_string(days);
    }
    record["m3u_attributes"] = std::move(attributes);
    return record;
}

} // namespace

std::optional<ChannelList> stream_rows(ProviderKind kind, const Json& answer, const ProviderAddress& address,
                                       const std::vector<ProviderCategory>& categories,
                                       const std::vector<std::string>& chosen, const LinkChoices& choices) {
    if (!answer.is_array())
        return std::nullopt;
    // Maps each category id to its place in the list, chosen or not. emplace() ignores an id it
    // already holds, so the first of two equal ids sets the place.
    std::unordered_map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < categories.size(); ++i)
        rank.emplace(categories[i].id, i);
    // An empty choice means everything, including streams without a category; with a choice, a
    // stream needs at least one wanted id.
    const bool every = chosen.empty();
    const std::unordered_set<std::string> wanted(chosen.begin(), chosen.end());

    // Category order, then the server's order: a stable sort by the first known category's place.
    std::vector<std::pair<std::size_t, Json>> picked;
    for (const Json& stream : answer) {
        if (!stream.is_object())
            continue;
        const std::vector<std::string> ids = categories_of(stream);
        // Starts one past the last valid place, so a stream with no known category sorts behind
        // all others and stays in "Unknown". Otherwise the lowest place wins whatever order the
        // ids come in: with categories 5, 7 and ids 7, 5 the place goes from 2 to 1 to 0 and the
        // group is that of 5.
        std::size_t place = categories.size();
        std::string group = "Unknown";
        bool take = every;
        for (const std::string& id : ids) {
            take = take || wanted.contains(id);
            if (const auto it = rank.find(id); it != rank.end() && it->second < place) {
                place = it->second;
                group = categories[it->second].name;
            }
        }
        if (take)
            picked.emplace_back(place, stream_record(kind, stream, address, group, choices));
    }
    // Stability keeps the server's order among streams of the same category; a plain sort could
    // shuffle them.
    std::stable_sort(picked.begin(), picked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ChannelList rows;
    rows.reserve(picked.size());
    for (auto& [place, record] : picked)
        rows.push_back(Channel::create(std::move(record)));
    return rows;
}

// A stream listed in two categories adds one to both, so the counts can sum to more than the
// number of streams. An answer that is not a list gives an empty map.
std::map<std::string, std::size_t> streams_per_category(const Json& answer) {
    std::map<std::string, std::size_t> counts;
    if (answer.is_array())
        for (const Json& stream : answer)
            for (const std::string& id : categories_of(stream))
                ++counts[id];
    return counts;
}

// Works in two passes: the differing shapes of "episodes" are first gathered into one flat list,
// which is then sorted and turned into rows. No result means the answer had no usable "episodes"
// field; an empty list means it had one without usable entries.
std::optional<ChannelList> episode_rows(const Json& answer, const Channel& series_row,
                                        const ProviderAddress& address) {
    const Json* episodes = member(answer, "episodes");
    if (!episodes || !(episodes->is_object() || episodes->is_array()))
        return std::nullopt;
    struct Episode {
        long long season;
        long long number;
        std::size_t order;
        // Points into the answer instead of copying, so the answer must stay unchanged until the
        // rows are built.
        const Json* item;
    };
    std::vector<Episode> found;
    // An episode's own "season" wins over that of the list holding it: under key "2", an item
    // without a season gets 2 and an item saying 3 gets 3. Entries that are not objects are
    // skipped.
    const auto take = [&](const Json& list, long long season_of_list) {
        if (!list.is_array())
            return;
        for (const Json& item : list)
            if (item.is_object())
                found.push_back({loose_number(member(item, "season")).value_or(season_of_list),
                                 loose_number(member(item, "episode_num")).value_or(0), found.size(), &item});
    };
    if (episodes->is_object()) {
        for (const auto& [season, list] : episodes->items()) {
            bool ok = false;
            // Season keys are text and may arrive as "1", "10", "2"; turning them into numbers
            // lets the sort below put season 2 before season 10. A key that is no number counts as
            // season 0.
            const long long number = QString::fromStdString(season).toLongLong(&ok);
            take(list, ok ? number : 0);
        }
    } else {
        // Some panels send a list of seasons' lists, or one flat list.
        for (const Json& list : *episodes)
            if (list.is_array())
                take(list, 0);
        // Picks up episodes lying directly in the list. take() skips the inner lists already
        // handled by the loop, so no episode is added twice even when both forms are mixed.
        take(*episodes, 0);
    }
    std::stable_sort(found.begin(), found.end(), [](const Episode& a, const Episode& b) {
        return a.season != b.season ? a.season < b.season
                                    : (a.number != b.number ? a.number < b.number : a.order < b.order);
    });
    const std::string series_name = series_row.text("name");
    const std::string group = series_row.text("group");
    const std::string cover = series_row.first_text("logo", "tvg-logo");
    // Encoded once for all episodes, as the account is the same in every link.
    const QString account = encoded(address.user) + QLatin1Char('/') + encoded(address.password);
    ChannelList rows;
    for (const Episode& episode : found) {
        const Json& item = *episode.item;
        const std::string id = loose_text(member(item, "id"));
        // Without an id no link can be formed, so the episode is left out rather than given a dead
        // row.
        if (id.empty())
            continue;
        std::string extension = loose_text(member(item, "container_extension"));
        if (extension.empty())
            extension = "mp4";
        const std::string title = loose_text(member(item, "title"));
        char code[32];
        // Two digits are a minimum: season 1, episode 2 gives "S01E02" and episode 123 gives
        // "S01E123". snprintf() cuts off whatever does not fit the buffer.
        std::snprintf(code, sizeof code, "S%02lldE%02lld", episode.season, episode.number);
        std::string name = series_name + " " + code;
        // A title that only repeats the series and the code says nothing more.
        if (!title.empty() && title.find(code) == std::string::npos)
            name += " " + title;
        Json record = Json::object();
        record["name"] = name;
        record["url"] = to_std(
            QStringLiteral("%1/series/%2/%3.%4")
                .arg(address.base(), account, QString::fromStdString(id), QString::fromStdString(extension)));
        record["group"] = group;
        const Json* info = member(item, "info");
        std::string image =
            info && info->is_object() ? loose_text(member(*info, "movie_image")) : std::string();
        // An episode without a picture of its own takes the series' one; with neither, the row
        // gets no "logo" key at all.
        if (image.empty())
            image = cover;
        if (!image.empty())
            record["logo"] = image;
        // The same word stream_record() gives the series row, so the type alone does not tell an
        // episode from its series; the link does.
        record["xtream_type"] = "series";
        record["xtream_id"] = id;
        Json attributes = Json::object();
        attributes["tvg-name"] = name;
        record["m3u_attributes"] = std::move(attributes);
        rows.push_back(Channel::create(std::move(record)));
    }
    return rows;
}

} // namespace queldrax
