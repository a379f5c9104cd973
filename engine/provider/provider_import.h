#pragma once

#include "provider/xtream_client.h"
#include "verify/link_probe.h"
#include "xtream_account.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace queldrax {

// How a check reaches the account's links: at most `limit` at once, `pause_ms` between one
// connection's end and the next's start, the account's User-Agent.
ConnectionAccount account_connections(const ProviderAddress& address, int limit, int pause_ms,
                                      const QByteArray& user_agent);

// What a user chose to read from an account: the kinds, and per kind the category names (none:
// every category of the kind).
struct ProviderChoice {
    std::vector<ProviderKind> kinds = {ProviderKind::Live};
    std::map<ProviderKind, QStringList> categories;
    LinkChoices links;
    bool expand_series = true;
    // Only the categories' lists first, and the streams of the chosen categories alone after the
    // choice (one request each): no counts to choose by, far less to read from a huge account.
    bool skip_counts = false;
};
// "live,vod,series" into kinds; the error names a word that is none.
std::optional<std::vector<ProviderKind>> parse_provider_kinds(const QString& text, QString* error);
// "live:News,Sports;vod:Action" into category names by kind.
std::optional<std::map<ProviderKind, QStringList>> parse_provider_categories(const QString& text,
                                                                             QString* error);

// What an account's lists hold, for choosing before any row is made: per kind its categories in
// the server's order, each with its count of streams.
struct ProviderCatalogue {
    struct Kind {
        ProviderKind kind;
        std::vector<ProviderCategory> categories;
        std::map<std::string, std::size_t> counts; // by category id
        std::size_t streams = 0;
        bool counted = true; // false: the streams are read after the choice, so no counts
    };
    std::vector<Kind> kinds;
};
// The chosen category ids by kind (a kind left out, or with no id, takes nothing); none cancels.
using CategoryChoice = std::map<ProviderKind, std::vector<std::string>>;
using CategoryChooser = std::function<std::optional<CategoryChoice>(const ProviderCatalogue&)>;
// The choice of ProviderChoice::categories by name (a kind without names takes every category);
// the error names a category the account does not have.
std::optional<CategoryChoice> categories_by_name(const ProviderCatalogue& catalogue,
                                                 const ProviderChoice& choice, QString* error);

// An account read into rows, one request at a time on this thread's event loop: the account's
// state first (a refused account ends it), then per kind (films last: their lists are the
// slowest) the categories and the streams, then the choice of categories, then each series'
// episodes, as many at once as the account has free connections (at most four). Every step is
// bounded by the client; `stop()` ends it.
class ProviderImport : public QObject {
    Q_OBJECT

public:
    ProviderImport(ProviderAddress address, QByteArray user_agent, ProviderChoice choice,
                   QList<QSslCertificate> extra_ca = {}, QObject* parent = nullptr);

    // Asked once every list is read; without one, the choice's category names choose.
    void set_chooser(CategoryChooser chooser) { choose = std::move(chooser); }
    void start();
    void stop();

    const AccountState& account() const { return state; }
    // The rows once `finished` said it worked: category order, then the server's order.
    ChannelList take_rows() { return std::move(rows); }

Q_SIGNALS:
    // The account's state, before anything else is read.
    void account_read(const queldrax::AccountState& state);
    // "Reading live channels", "Reading the episodes of 12 series (3 of 12)".
    void progress(const QString& step);
    // `error` empty when it worked.
    void finished(const QString& error);

private:
    void next_kind();
    void read_streams();
    void build_rows();
    void read_chosen(); // the chosen categories' streams, when the counts were skipped
    void make_rows();
    void next_series(XtreamClient& by);
    void finish_series();
    void fail(const QString& error);

    XtreamClient client;
    QByteArray agent;
    QList<QSslCertificate> trusted;
    std::vector<std::unique_ptr<XtreamClient>> helpers; // the series' further requests at once
    ProviderChoice choice;
    AccountState state;
    std::vector<ProviderKind> order;
    std::size_t kind_at = 0;
    CategoryChooser choose;
    ProviderCatalogue catalogue;
    std::vector<Json> answers; // each kind's stream list, by its place in the catalogue
    std::optional<CategoryChoice> chosen_ids;
    std::vector<std::pair<std::size_t, std::string>> chosen_left; // kind's place, category id
    ChannelList rows;
    std::vector<std::size_t> series_rows; // the rows to expand, in order
    std::size_t series_next = 0;          // the next of them to ask for
    int series_in_flight = 0;
    std::map<std::size_t, ChannelList> episodes_of; // by the series' row
    std::size_t series_done = 0;
    std::size_t series_total = 0;
    bool ended = false;
};

} // namespace queldrax
