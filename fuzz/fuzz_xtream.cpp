// A provider's answers: any JSON (or none) read as an account, categories, streams of each kind
// and a series' episodes gives a state, rows or nothing, never a crash; every row made has a
// name, a link built on the address given (or the stream's own) and its kind.
#include "fuzz_check.h"
#include "xtream_account.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace queldrax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Json answer = Json::parse(text.begin(), text.end(), nullptr, false);
    if (answer.is_discarded())
        return 0;
    const AccountRead account = read_account_state(answer);
    if (account.error.isEmpty()) {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000);
        (void)account.state.refusal(now);
        (void)account.state.summary(now);
        FUZZ_CHECK(account.state.free_connections() >= 0);
    }
    ProviderAddress address = *parse_provider_address(QStringLiteral("http://tv.example:8080/panel"));
    address.user = QStringLiteral("viewer");
    address.password = QStringLiteral("p&ss");
    const std::vector<ProviderCategory> categories =
        read_categories(answer).value_or(std::vector<ProviderCategory>{});
    for (const ProviderKind kind : {ProviderKind::Live, ProviderKind::Films, ProviderKind::Series}) {
        const std::optional<ChannelList> rows = stream_rows(kind, answer, address, categories, {}, {});
        if (!rows)
            continue;
        for (const ChannelPtr& row : *rows) {
            FUZZ_CHECK(row->contains("url"));
            FUZZ_CHECK(row->text("xtream_type") == to_std(provider_kind_word(kind)));
        }
        (void)streams_per_category(answer);
    }
    Json series = Json::object();
    series["name"] = "Show";
    series["url"] = "xtream://series/1";
    const Channel series_row(series);
    if (const std::optional<ChannelList> episodes = episode_rows(answer, series_row, address))
        for (const ChannelPtr& row : *episodes)
            FUZZ_CHECK(row->text("url").rfind("http://tv.example:8080/panel/series/viewer/p%26ss/", 0) == 0);
    return 0;
}
