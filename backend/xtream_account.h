#pragma once

#include "channel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace queldrax {

// Where an Xtream Codes account lives: the address the user gave (scheme, host, port, a sub-path)
// and the account's name and password. Links are built on this address, never on what the
// server says of itself.
struct ProviderAddress {
    QString scheme = QStringLiteral("http");
    QString host;
    int port = -1;    // none given: the scheme's
    QString sub_path; // "" or "/panel", no trailing slash
    QString user;
    QString password;

    bool valid() const { return !host.isEmpty(); }
    // "http://host:8080/panel"
    QString base() const;
    // player_api.php with the credentials and, when given, the action and more query items.
    QUrl api_url(const QString& action = {},
                 const std::vector<std::pair<QString, QString>>& items = {}) const;
    QUrl guide_url() const; // xmltv.php
    // How Recent and a recipe binding know the account, without its password:
    // "provider:http://user@host:8080/panel".
    QString source_text() const;
    // "provider host (user)"
    QString shown_name() const;
};

// The address from what a user pastes: a bare host, "http://host:port", a sub-path, or a
// player_api.php / get.php link whose credentials then fill the name and password. Nothing for a
// text that names no host.
std::optional<ProviderAddress> parse_provider_address(const QString& text);
// The address of a source text written by source_text() (the password empty); nothing for any
// other text.
std::optional<ProviderAddress> parse_provider_source(const QString& source);
bool is_provider_source(const QString& source);

// The account as the server describes it (player_api.php without an action).
struct AccountState {
    bool auth = false;
    QString status;                // "Active", "Banned", "Disabled", "Expired", …
    std::optional<qint64> expires; // Unix seconds; none: never
    bool trial = false;
    int active_connections = 0;
    int max_connections = 0;    // 0: not said
    QStringList output_formats; // "m3u8", "ts", …
    QString server_url;         // what the server says of itself: shown, not used
    QString server_timezone;

    bool usable() const {
        return auth &&
               (status.isEmpty() || status.compare(QStringLiteral("Active"), Qt::CaseInsensitive) == 0);
    }
    int free_connections() const;
    // Why a login cannot be used ("The server refused the user name or password.", "The account
    // expired on 2026-12-31 23:59.", "The account is banned."); empty when it can.
    QString refusal(const QDateTime& now) const;
    // "Active · expires 2027-03-01 12:00 (56 days left) · connections 1 of 2 in use · trial"
    QString summary(const QDateTime& now) const;
};
// The account from the answer's JSON; the error says what is wrong with an answer that is no
// account ("The server did not answer as an Xtream Codes server.").
struct AccountRead {
    AccountState state;
    QString error;
};
AccountRead read_account_state(const Json& answer);

// A category of one kind: its id and name, in the server's order.
enum class ProviderKind { Live, Films, Series };
QString provider_kind_word(ProviderKind kind); // "live", "vod", "series": the rows' xtream_type
struct ProviderCategory {
    std::string id;
    std::string name;
};
// The categories of an answer; none for an answer that is not a list (a transient error).
std::optional<std::vector<ProviderCategory>> read_categories(const Json& answer);

// How the rows' links are written.
struct LinkChoices {
    QString live_format = QStringLiteral("ts"); // "ts" or "m3u8"
    bool without_live_path = false;             // the old "{base}/{u}/{p}/{id}" form
};
// The live format an account allows: "ts" when it may, else "m3u8" (or the first it lists).
QString preferred_live_format(const AccountState& state);

// Rows of one kind's stream list, in category order then the server's order, for the chosen
// categories (none chosen: every one). A stream of an unknown category goes to "Unknown".
// Gives none for an answer that is not a list.
std::optional<ChannelList> stream_rows(ProviderKind kind, const Json& answer, const ProviderAddress& address,
                                       const std::vector<ProviderCategory>& categories,
                                       const std::vector<std::string>& chosen, const LinkChoices& choices);
// How many streams of each category an answer holds, by category id.
std::map<std::string, std::size_t> streams_per_category(const Json& answer);
// The episodes of a series (get_series_info's answer) as rows replacing the series row: season
// then episode order, "{series} S01E02 {title}", the series' group, the episode's image or else
// the series' cover. None for an answer without episodes.
std::optional<ChannelList> episode_rows(const Json& answer, const Channel& series_row,
                                        const ProviderAddress& address);

} // namespace queldrax
