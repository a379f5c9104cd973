/*
 * Turns a provider account into channel rows by a chain of requests, each step started from the
 * answer to the one before. start() logs in, next_kind() goes through the chosen kinds,
 * build_rows() settles the categories, read_chosen() fetches the streams put off until then, and
 * make_rows() builds the rows. After that several clients share the list of series in
 * next_series(), and finish_series() puts the episodes in place. `catalogue.kinds` and `answers`
 * belong together by index, so a kind adds one entry to both before the next begins. A run ends in
 * fail() or finish_series(), which set `ended` and emit `finished`.
 */
#include "provider/provider_import.h"

#include "text_rules.h"

#include <algorithm>

namespace queldrax {

namespace {

QString kind_noun(ProviderKind kind) {
    switch (kind) {
    case ProviderKind::Live:
        return QStringLiteral("live channels");
    case ProviderKind::Films:
        return QStringLiteral("films");
    case ProviderKind::Series:
        // Series leaves the switch for the return below, so every path returns a text, and without
        // a default the compiler can warn when a kind is added.
        break;
    }
    return QStringLiteral("series");
}

QString kind_action(ProviderKind kind, bool categories) {
    switch (kind) {
    case ProviderKind::Live:
        return categories ? QStringLiteral("get_live_categories") : QStringLiteral("get_live_streams");
    case ProviderKind::Films:
        return categories ? QStringLiteral("get_vod_categories") : QStringLiteral("get_vod_streams");
    case ProviderKind::Series:
        break;
    }
    return categories ? QStringLiteral("get_series_categories") : QStringLiteral("get_series");
}

// Case and outer spaces do not matter: " Movies " is Films. Other words give nothing, and the
// caller words the error.
std::optional<ProviderKind> kind_of_word(const QString& word) {
    const QString text = word.trimmed().toLower();
    if (text == QStringLiteral("live"))
        return ProviderKind::Live;
    if (text == QStringLiteral("vod") || text == QStringLiteral("films") || text == QStringLiteral("movies"))
        return ProviderKind::Films;
    if (text == QStringLiteral("series"))
        return ProviderKind::Series;
    return std::nullopt;
}

} // namespace

ConnectionAccount account_connections(const ProviderAddress& address, int limit, int pause_ms,
                                      const QByteArray& user_agent) {
    ConnectionAccount account;
    const QUrl base(address.base());
    const int default_port =
        base.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    // The port is always written out, so the server has one spelling whether or not the address
    // names it: https without a port gives "host:443".
    account.hosts << base.host().toLower() + QLatin1Char(':') + QString::number(base.port(default_port));
    // A limit of 0 or less becomes one connection, and a negative pause becomes none.
    account.limit = std::max(1, limit);
    account.pause_ms = std::max(0, pause_ms);
    account.user_agent = user_agent;
    return account;
}

std::optional<std::vector<ProviderKind>> parse_provider_kinds(const QString& text, QString* error) {
    std::vector<ProviderKind> kinds;
    for (const QString& word : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<ProviderKind> kind = kind_of_word(word);
        if (!kind) {
            if (error)
                *error = QStringLiteral("'%1' is no kind: live, vod or series").arg(word.trimmed());
            return std::nullopt;
        }
        // A kind named twice, also by another word, counts once: "vod,live,films" gives Films,
        // Live.
        if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end())
            kinds.push_back(*kind);
    }
    // Reached by an empty text or one of commas only, since empty parts are skipped.
    if (kinds.empty()) {
        if (error)
            *error = QStringLiteral("no kind given: live, vod or series");
        return std::nullopt;
    }
    return kinds;
}

std::optional<std::map<ProviderKind, QStringList>> parse_provider_categories(const QString& text,
                                                                             QString* error) {
    std::map<ProviderKind, QStringList> chosen;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        // Above 0 refuses both a part without a colon (-1) and one that begins with it (0), such
        // as ":News".
        const std::optional<ProviderKind> kind = colon > 0 ? kind_of_word(part.left(colon)) : std::nullopt;
        if (!kind) {
            if (error)
                *error = QStringLiteral("'%1' does not say its kind: live:News,Sports").arg(part.trimmed());
            return std::nullopt;
        }
        // Only the first colon splits, so "live:News: World" keeps the name "News: World". Parts
        // of the same kind add up, and "live:" makes no entry, which categories_by_name() takes as
        // every category.
        for (const QString& name : part.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            chosen[*kind] << name.trimmed();
    }
    return chosen;
}

// `client` is declared before `trusted`, so it is built first and gets its copy of the
// certificates before they are moved away. The agent and certificates are kept because make_rows()
// needs them for the helpers. Going through a fixed list of kinds also drops duplicates from the
// choice.
ProviderImport::ProviderImport(ProviderAddress address, QByteArray user_agent, ProviderChoice chosen,
                               QList<QSslCertificate> extra_ca, QObject* parent)
    : QObject(parent), client(std::move(address), user_agent, extra_ca), agent(user_agent),
      trusted(std::move(extra_ca)), choice(std::move(chosen)) {
    // Films last: their lists are the slowest.
    for (ProviderKind kind : {ProviderKind::Live, ProviderKind::Series, ProviderKind::Films})
        if (std::find(choice.kinds.begin(), choice.kinds.end(), kind) != choice.kinds.end())
            order.push_back(kind);
}

void ProviderImport::start() {
    Q_EMIT progress(QStringLiteral("Logging in to %1").arg(client.address().host));
    // An empty action asks for the account itself.
    client.fetch({}, {}, [this](Json answer, QString error) {
        if (!error.isEmpty())
            return fail(error);
        const AccountRead read = read_account_state(answer);
        if (!read.error.isEmpty())
            return fail(read.error);
        state = read.state;
        // Sent before the refusal is checked, so a listener learns the state of a refused account
        // too.
        Q_EMIT account_read(state);
        if (const QString refusal = state.refusal(QDateTime::currentDateTime()); !refusal.isEmpty())
            return fail(refusal);
        // The account's preferred format only fills a gap; a format the user chose stays. It has
        // to be settled before make_rows() passes the links' choices on.
        if (choice.links.live_format.isEmpty())
            choice.links.live_format = preferred_live_format(state);
        next_kind();
    });
}

void ProviderImport::stop() {
    // A client with a request under way reports "stopped" to its callback, which leads to fail().
    // With several at work the first one ends the import and the others find `ended` set.
    client.stop();
    for (const std::unique_ptr<XtreamClient>& helper : helpers)
        helper->stop();
}

void ProviderImport::fail(const QString& error) {
    // Requests running side by side can each fail, but `finished` is sent once. The rows are
    // dropped, so take_rows() gives none of a half-read account.
    if (ended)
        return;
    ended = true;
    rows.clear();
    Q_EMIT finished(error);
}

std::optional<CategoryChoice> categories_by_name(const ProviderCatalogue& catalogue,
                                                 const ProviderChoice& choice, QString* error) {
    CategoryChoice chosen;
    for (const ProviderCatalogue::Kind& kind : catalogue.kinds) {
        // The entry is made even if no id follows: make_rows() takes a kind without categories
        // whole only when it finds the kind in the choice.
        std::vector<std::string>& ids = chosen[kind.kind];
        const auto wanted = choice.categories.find(kind.kind);
        if (wanted == choice.categories.end() || wanted->second.isEmpty()) {
            for (const ProviderCategory& category : kind.categories)
                ids.push_back(category.id);
            continue;
        }
        for (const QString& name : wanted->second) {
            bool found = false;
            // The search goes on after a match, so all categories sharing the name are taken. Both
            // names are compared trimmed and in lower case.
            for (const ProviderCategory& category : kind.categories)
                if (lower_text(to_std(name.trimmed())) == lower_text(trim_text(category.name))) {
                    ids.push_back(category.id);
                    found = true;
                }
            if (!found) {
                if (error)
                    *error = QStringLiteral("The account has no %1 category named %2.")
                                 .arg(provider_kind_word(kind.kind), name.trimmed());
                return std::nullopt;
            }
        }
    }
    return chosen;
}

// One step of the walk through `order`: each call handles the kind at `kind_at`, and the call
// after the last kind goes on to the choice.
void ProviderImport::next_kind() {
    if (kind_at >= order.size())
        return build_rows();
    const ProviderKind kind = order[kind_at];
    Q_EMIT progress(QStringLiteral("Reading the categories of %1").arg(kind_noun(kind)));
    client.fetch(kind_action(kind, true), {}, [this, kind](Json answer, QString error) {
        if (!error.isEmpty())
            return fail(error);
        std::optional<std::vector<ProviderCategory>> read = read_categories(answer);
        if (!read)
            return fail(QStringLiteral("The server's list of %1 categories is not a list; try again later.")
                            .arg(provider_kind_word(kind)));
        // The streams are put off only when counts are skipped and there are categories to ask by.
        // A kind without categories has nothing to choose, so its whole list is read now.
        const bool whole = !choice.skip_counts || read->empty();
        catalogue.kinds.push_back({kind, std::move(*read), {}, 0, whole});
        if (whole)
            return read_streams();
        // An empty array holds the kind's place in `answers`; read_chosen() appends to it.
        answers.push_back(Json::array()); // read category by category once chosen
        ++kind_at;
        next_kind();
    });
}

void ProviderImport::read_streams() {
    const ProviderKind kind = order[kind_at];
    Q_EMIT progress(QStringLiteral("Reading %1").arg(kind_noun(kind)));
    client.fetch(kind_action(kind, false), {}, [this, kind](Json answer, QString error) {
        if (!error.isEmpty())
            return fail(error);
        // The last entry is the kind being read: next_kind() added it just before, and no other is
        // added until this answer is dealt with.
        ProviderCatalogue::Kind& read = catalogue.kinds.back();
        // An empty list where categories say there are streams is a passing error, not an answer.
        if (!answer.is_array() || (answer.empty() && !read.categories.empty()))
            return fail(
                QStringLiteral(
                    "The server returned no %1 although it lists %2 %3 categories; try again later.")
                    .arg(kind_noun(kind), grouped_count(read.categories.size()), provider_kind_word(kind)));
        read.counts = streams_per_category(answer);
        read.streams = answer.size();
        answers.push_back(std::move(answer));
        ++kind_at;
        next_kind();
    });
}

void ProviderImport::build_rows() {
    QString error;
    // A chooser that returns nothing leaves `error` empty, which the next lines report as
    // "stopped"; a category name that is not found brings its own text.
    chosen_ids = choose ? choose(catalogue) : categories_by_name(catalogue, choice, &error);
    if (!chosen_ids)
        return fail(error.isEmpty() ? QStringLiteral("stopped") : error);
    // Queues one request per chosen category of the kinds not read yet. If Films is at place 1 and
    // ids 7 and 9 are chosen, the queue gets (1, "7") and (1, "9").
    for (std::size_t i = 0; i < catalogue.kinds.size(); ++i) {
        if (catalogue.kinds[i].counted)
            continue;
        const auto ids = chosen_ids->find(catalogue.kinds[i].kind);
        if (ids != chosen_ids->end())
            for (const std::string& id : ids->second)
                chosen_left.emplace_back(i, id);
    }
    read_chosen();
}

void ProviderImport::read_chosen() {
    if (chosen_left.empty())
        return make_rows();
    // The pair is copied, not referenced, because the next line erases it from the queue. The
    // count shown below therefore leaves out the category now being read.
    const auto [at, id] = chosen_left.front();
    chosen_left.erase(chosen_left.begin());
    const ProviderKind kind = catalogue.kinds[at].kind;
    Q_EMIT progress(QStringLiteral("Reading %1 of the chosen categories (%2 left)")
                        .arg(kind_noun(kind), grouped_count(chosen_left.size())));
    client.fetch(kind_action(kind, false), {{QStringLiteral("category_id"), QString::fromStdString(id)}},
                 [this, at](Json answer, QString error) {
                     if (!error.isEmpty())
                         return fail(error);
                     // A category may be empty; an answer that is no list is an error.
                     if (!answer.is_array())
                         return fail(QStringLiteral("The server's list of %1 is not a list; try again later.")
                                         .arg(kind_noun(catalogue.kinds[at].kind)));
                     for (Json& stream : answer)
                         answers[at].push_back(std::move(stream));
                     read_chosen();
                 });
}

void ProviderImport::make_rows() {
    const CategoryChoice& chosen = *chosen_ids;
    for (std::size_t i = 0; i < catalogue.kinds.size(); ++i) {
        const ProviderCatalogue::Kind& kind = catalogue.kinds[i];
        // A kind without categories is taken whole when it is chosen at all.
        const auto ids = chosen.find(kind.kind);
        // No ids means "nothing" for a kind that has categories, but "all of it" for a kind that
        // has none.
        if (ids == chosen.end() || (ids->second.empty() && !kind.categories.empty()))
            continue;
        std::optional<ChannelList> read =
            stream_rows(kind.kind, answers[i], client.address(), kind.categories, ids->second, choice.links);
        if (read)
            rows.insert(rows.end(), std::make_move_iterator(read->begin()),
                        std::make_move_iterator(read->end()));
        // Freed kind by kind, so that the parsed answers do not all stay in memory beside the
        // rows.
        answers[i] = Json(); // its rows are made
    }
    // The series, one request each, within the account's free connections.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (choice.expand_series && rows[i]->text("url").rfind("xtream://series/", 0) == 0)
            series_rows.push_back(i);
    // `series_rows` holds places in `rows`, so `rows` must keep its length and order until
    // finish_series().
    series_total = series_rows.size();
    // Between one and four requests at once, and no more than there are series: 6 free connections
    // and 10 series give 4, 0 free still give 1, 3 free and 2 series give 2.
    const std::size_t at_once =
        std::min<std::size_t>(std::clamp(state.free_connections(), 1, 4), series_total);
    // Counts from 1 because `client` is itself the first worker; four at once need three helpers.
    for (std::size_t i = 1; i < at_once; ++i)
        helpers.push_back(std::make_unique<XtreamClient>(client.address(), agent, trusted));
    // Called even when there is no series to expand: next_series() then finds an empty list and
    // finishes the import.
    next_series(client);
    for (const std::unique_ptr<XtreamClient>& helper : helpers)
        next_series(*helper);
}

// Gives `by` the next series in the list; its answer calls this again, so a quick client simply
// takes more of them. With 3 series and 2 clients, the first to be done takes the third series.
// The other then finds the list used up with one request in flight and rests, and the last answer
// finishes the import.
void ProviderImport::next_series(XtreamClient& by) {
    if (ended)
        return;
    if (series_next == series_rows.size()) {
        if (series_in_flight == 0)
            finish_series();
        return;
    }
    const std::size_t at = series_rows[series_next++];
    ++series_in_flight;
    // Counts requests begun, not answered, so the step reads "1 of 12" while the first is under
    // way.
    ++series_done;
    Q_EMIT progress(
        QStringLiteral("Reading the episodes of %1 series (%2 of %3)")
            .arg(grouped_count(series_total), grouped_count(series_done), grouped_count(series_total)));
    const std::string id = rows[at]->text("xtream_id");
    by.fetch(QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), QString::fromStdString(id)}},
             [this, at, &by](Json answer, QString error) {
                 // Must come before next_series(): the last answer has to see 0 in flight, or
                 // `finished` would never be sent.
                 --series_in_flight;
                 if (ended)
                     return;
                 // The one error that ends the import here; any other costs only this series its
                 // episodes.
                 if (error == QStringLiteral("stopped"))
                     return fail(error);
                 // A series whose episodes cannot be read stays one row.
                 if (error.isEmpty())
                     if (std::optional<ChannelList> episodes =
                             episode_rows(answer, *rows[at], client.address());
                         episodes && !episodes->empty())
                         episodes_of.emplace(at, std::move(*episodes));
                 next_series(by);
             });
}

// Each series row in its place by its episodes, in one pass.
void ProviderImport::finish_series() {
    // The map is sorted by row, so a single cursor beside the loop finds each series. Rows A, S, B
    // with three episodes for S become A, S1, S2, S3, B. The reserve asks for 6 places where 5 are
    // used, since S itself goes.
    if (!episodes_of.empty()) {
        std::size_t added = 0;
        for (const auto& [at, episodes] : episodes_of)
            added += episodes.size();
        ChannelList expanded;
        expanded.reserve(rows.size() + added);
        auto next = episodes_of.begin();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (next != episodes_of.end() && next->first == i) {
                expanded.insert(expanded.end(), std::make_move_iterator(next->second.begin()),
                                std::make_move_iterator(next->second.end()));
                ++next;
            } else {
                expanded.push_back(std::move(rows[i]));
            }
        }
        rows = std::move(expanded);
        episodes_of.clear();
    }
    // Set before the signal, so that a stop or late answer cannot send a second `finished`.
    ended = true;
    Q_EMIT finished({});
}

} // namespace queldrax
