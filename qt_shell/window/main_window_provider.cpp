// A provider account as a source: the login, the account's state, the choice of categories, and
// the rows loaded as any load is.
#include "window/main_window.h"

#include "link_masking.h"
#include "provider/provider_import.h"
#include "settings_table.h"
#include "url_split.h"
#include "window/input_guard.h"

#include <QAction>
#include <QEventLoop>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <unordered_map>

namespace queldrax {

void MainWindow::tell_secret_store_problem(const QString& problem) {
    if (problem.isEmpty() || secret_store_problem_told)
        return;
    secret_store_problem_told = true;
    append_task_log(
        QStringLiteral("The desktop's secret store cannot be used (%1): a provider's password is asked "
                       "for each time.")
            .arg(problem));
}

void MainWindow::load_provider() {
    load_provider_account({});
}

void MainWindow::load_provider_account(const QString& source) {
    // From Recent: the address and the user are known; the password is asked again, since it is
    // stored nowhere but in the stream links.
    ProviderLoginRequest request;
    if (const std::optional<ProviderAddress> known = parse_provider_source(source)) {
        request.address = known->base();
        request.user = known->user;
        QString problem;
        if (const std::optional<QString> stored = secrets->read(source, &problem))
            request.password = *stored;
        else
            request.reason =
                QStringLiteral("Enter the password of %1 again: %2.")
                    .arg(known->shown_name(),
                         problem.isEmpty()
                             ? QStringLiteral("the desktop's secret store holds none")
                             : QStringLiteral("the desktop's secret store cannot be used (%1)").arg(problem));
        tell_secret_store_problem(problem);
    }
    const std::optional<ProviderLogin> login = dialogs->provider_login(request);
    if (!login)
        return;
    if (refused(task_gate.may_start(TaskKind::PlaylistDownload)))
        return;
    const ProviderAddress& address = login->address;
    std::atomic<bool> stop{false};
    ProviderImport import(address, login->user_agent, login->choice,
                          verify_probe_options.extra_ca_certificates);
    bool account_shown = false;
    bool cancelled = false;
    QEventLoop loop;
    QString failure;
    // The user's input waits while the lists are read, but not while a box asks something.
    std::optional<InputGuard> guard;
    const auto ask = [&](const auto& question) {
        guard.reset();
        const auto answer = question();
        guard.emplace(&stop);
        return answer;
    };
    // The account's state comes first: the user goes on only after seeing it.
    connect(&import, &ProviderImport::account_read, &loop, [&](const AccountState& state) {
        const QDateTime now = QDateTime::currentDateTime();
        append_task_log(QStringLiteral("Account %1: %2.").arg(address.shown_name(), state.summary(now)));
        if (!state.refusal(now).isEmpty())
            return;
        account_shown = true;
        // The password goes to the desktop's secret store only, never to a file of the program's.
        QString problem;
        if (!secrets->write(address.source_text(), address.password, &problem))
            tell_secret_store_problem(problem.isEmpty() ? QStringLiteral("it did not keep the password")
                                                        : problem);
        QString text = QStringLiteral("Account %1\n%2").arg(address.shown_name(), state.summary(now));
        if (!state.server_timezone.isEmpty())
            text += QStringLiteral("\nThe server's time zone: %1").arg(state.server_timezone);
        const QMessageBox::StandardButton go_on = ask([&] {
            return dialogs->question(QStringLiteral("Provider Account"),
                                     text + QStringLiteral("\n\nRead its lists now?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        });
        if (go_on != QMessageBox::Yes) {
            cancelled = true;
            import.stop();
        }
    });
    const CategoryChooser chooser = [&](const ProviderCatalogue& catalogue) {
        const std::optional<CategoryChoice> chosen =
            ask([&] { return dialogs->choose_categories(catalogue); });
        cancelled = !chosen;
        return chosen;
    };
    import.set_chooser(chooser);
    connect(&import, &ProviderImport::progress, &loop, [this](const QString& step) {
        update_loading_progress(0, step + QStringLiteral(" (Escape stops)"));
    });
    connect(&import, &ProviderImport::finished, &loop, [&](const QString& error) {
        failure = error;
        loop.quit();
    });
    QTimer watch;
    connect(&watch, &QTimer::timeout, &loop, [&] {
        if (stop.load() || task_stop->load())
            import.stop();
    });
    start_loading_progress(QStringLiteral("Provider"), QStringLiteral("Reading"));
    guard.emplace(&stop);
    watch.start(100);
    QTimer::singleShot(0, &import, &ProviderImport::start);
    loop.exec();
    watch.stop();
    guard.reset();
    finish_loading_progress(!failure.isEmpty());
    if (task_stop->load())
        return;
    if (cancelled || failure == QStringLiteral("stopped")) {
        append_task_log(
            QStringLiteral("Reading %1 stopped: the workset is as it was.").arg(address.shown_name()));
        return;
    }
    if (!failure.isEmpty()) {
        append_task_log(QStringLiteral("Reading %1 failed: %2").arg(address.shown_name(), failure));
        dialogs->warning(account_shown ? QStringLiteral("Provider Lists Not Read")
                                       : QStringLiteral("Login Failed"),
                         failure);
        return;
    }
    ChannelList rows = import.take_rows();
    const QString source_text = address.source_text();
    provider_agents.insert(source_text, login->user_agent);
    const OptionalHeader header;
    const std::optional<FreshRead> fresh = curate_fresh_read(rows, header, source_text);
    if (!fresh)
        return;
    stop_recording_for(source_text);
    snapshot_before_load();
    current_path = source_text;
    model->playlist_header = header;
    show_loaded_rows({}, std::move(rows),
                     QStringLiteral("Filters were reset so the account's rows are visible."),
                     QStringLiteral("Current Source: %1").arg(address.shown_name()));
    append_task_log(QStringLiteral("Loaded %1 row(s) from %2.")
                        .arg(grouped_count(model->channels().size()), address.shown_name()));
    remember_recent(source_text);
    if (fresh->bound)
        tell_fresh_read(*fresh);
    recipe_holder.note_fresh_read(source_text, model->data_generation());
}

} // namespace queldrax

namespace queldrax {

namespace {

// The account's password as the workset's own links carry it: "{base}/live/{u}/{p}/…" and the
// film and episode forms.
QString password_in_links(const ChannelList& rows, const ProviderAddress& address) {
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(address.user));
    for (const ChannelPtr& record : rows) {
        const QString link = to_qstring(record->text("url"));
        for (const QString& kind :
             {QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series")}) {
            const QString prefix =
                address.base() + QLatin1Char('/') + kind + QLatin1Char('/') + user + QLatin1Char('/');
            if (!link.startsWith(prefix))
                continue;
            const QString rest = link.mid(prefix.size());
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            if (slash > 0)
                return QUrl::fromPercentEncoding(rest.left(slash).toUtf8());
        }
    }
    return {};
}

bool is_series_row(const Channel& record) {
    return record.text("url").rfind("xtream://series/", 0) == 0;
}

} // namespace

// The account's address with its password: from the workset's own links, else asked for.
std::optional<std::pair<ProviderAddress, QByteArray>> MainWindow::provider_of_workset(const QString& title) {
    std::optional<ProviderAddress> address = parse_provider_source(current_path);
    if (!address) {
        dialogs->information(
            QStringLiteral("No Provider Account"),
            QStringLiteral("%1 reads the account the rows came from: load it with File > Sources > "
                           "Log In to Provider first.")
                .arg(title));
        return std::nullopt;
    }
    address->password = password_in_links(model->channels(), *address);
    QString problem;
    if (address->password.isEmpty())
        address->password = secrets->read(current_path, &problem).value_or(QString());
    tell_secret_store_problem(problem);
    if (!address->password.isEmpty())
        return std::pair(*address, provider_agents.value(current_path));
    ProviderLoginRequest request;
    request.address = address->base();
    request.user = address->user;
    request.reason = QStringLiteral("Enter the password of %1 again.").arg(address->shown_name());
    const std::optional<ProviderLogin> login = dialogs->provider_login(request);
    if (!login)
        return std::nullopt;
    return std::pair(login->address, login->user_agent);
}

std::optional<std::vector<ConnectionAccount>> MainWindow::account_rule_for(const ChannelList& records) {
    const std::optional<ProviderAddress> known = parse_provider_source(current_path);
    if (!known)
        return std::vector<ConnectionAccount>{};
    ConnectionAccount rule = account_connections(*known, 1, settings::verify_provider_pause.read(settings),
                                                 provider_agents.value(current_path));
    std::size_t rows = 0;
    std::string scratch;
    for (const ChannelPtr& record : records) {
        const std::string_view link =
            trim_text(link_without_headers(trim_text(record->text_view("url", scratch))));
        rows += account_owns(rule, QUrl(to_qstring(link))) ? 1 : 0;
    }
    if (rows == 0)
        return std::vector<ConnectionAccount>{};
    const std::optional<std::pair<ProviderAddress, QByteArray>> account =
        provider_of_workset(QStringLiteral("Verify"));
    if (!account)
        return std::nullopt;
    const ProviderAddress& address = account->first;
    if (!account->second.isEmpty())
        rule.user_agent = account->second;

    // The account's connections now: another device may use some.
    XtreamClient client(address, rule.user_agent, verify_probe_options.extra_ca_certificates);
    std::atomic<bool> stop{false};
    Json answer;
    QString failure;
    {
        QEventLoop loop;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &loop, [&] {
            if (stop.load() || task_stop->load())
                client.stop();
        });
        client.fetch({}, {}, [&](Json read, QString error) {
            answer = std::move(read);
            failure = std::move(error);
            loop.quit();
        });
        const InputGuard guard(&stop);
        watch.start(100);
        statusBar()->showMessage(QStringLiteral("Reading the state of %1…").arg(address.shown_name()));
        loop.exec();
        statusBar()->clearMessage();
    }
    if (task_stop->load() || failure == QStringLiteral("stopped"))
        return std::nullopt;
    const QString name = address.shown_name();
    int limit = 1;
    const int playing = player_account_connections->load();
    if (failure.isEmpty()) {
        const AccountRead read = read_account_state(answer);
        failure = read.error;
        const QDateTime now = QDateTime::currentDateTime();
        if (failure.isEmpty() && !read.state.refusal(now).isEmpty()) {
            dialogs->warning(QStringLiteral("Provider Account"),
                             QStringLiteral("%1: %2").arg(name, read.state.refusal(now)));
            return std::nullopt;
        }
        if (failure.isEmpty()) {
            append_task_log(QStringLiteral("Account %1: %2.").arg(name, read.state.summary(now)));
            const int most = read.state.max_connections;
            // The player's connection is the account's own, not another device's.
            const int others = std::max(0, read.state.active_connections - playing);
            if (most > 0 && others >= most) {
                const QString text =
                    most == 1 ? QStringLiteral(
                                    "The account's 1 connection is in use on another device. Check anyway?")
                              : QStringLiteral(
                                    "The account's %1 connections are in use on other devices. Check anyway?")
                                    .arg(most);
                if (dialogs->question(QStringLiteral("No Free Connection"), text,
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes)
                    return std::nullopt;
            }
            limit = most > 0 ? std::max(1, most - others) : 1;
        }
    }
    if (!failure.isEmpty() &&
        dialogs->question(
            QStringLiteral("Provider Account"),
            QStringLiteral("The state of %1 could not be read: %2\n\nCheck its rows at 1 connection?")
                .arg(name, failure),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return std::nullopt;
    rule.limit = limit;
    rule.held_elsewhere = player_account_connections;
    const int at_once = std::min(limit, verify_concurrency.parallel);
    const QString time = check_time_text(rows, at_once, rule.pause_ms, verify_probe_options.depth);
    QString text = QStringLiteral("Checking %1 rows of %2 takes %3, with %4 s between two connections.")
                       .arg(grouped_count(rows), name, time)
                       .arg(rule.pause_ms / 1000.0);
    if (playing > 0)
        text += QStringLiteral("\nThe player uses one of the account's connections while it plays.");
    if (dialogs->question(QStringLiteral("Provider Connection Limit"), text,
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
        return std::nullopt;
    append_task_log(QStringLiteral("%1: %2 at once, %3.").arg(name).arg(at_once).arg(time));
    return std::vector<ConnectionAccount>{rule};
}

void MainWindow::update_player_connection() {
    int held = 0;
    if (media_player && media_player->playbackState() != QMediaPlayer::StoppedState)
        if (const std::optional<ProviderAddress> known = parse_provider_source(current_path))
            held = account_owns(account_connections(*known, 1, 0, {}), QUrl(player->playing_url)) ? 1 : 0;
    player_account_connections->store(held);
}

void MainWindow::load_guide_from_provider() {
    const std::optional<std::pair<ProviderAddress, QByteArray>> account =
        provider_of_workset(QStringLiteral("Load Guide from Provider"));
    if (!account)
        return;
    if (refused(task_gate.may_start(TaskKind::GuideDownload)))
        return;
    const QString link = account->first.guide_url().toString(QUrl::FullyEncoded);
    append_task_log(QStringLiteral("Downloading the guide from %1.").arg(masked_link(link)));
    stop_download_action->setEnabled(true);
    guide_holder.download({link}, verify_probe_options.extra_ca_certificates, account->second);
}

void MainWindow::expand_series() {
    ChannelList chosen;
    for (const ChannelPtr& record : model->checked_channels())
        if (is_series_row(*record))
            chosen.push_back(record);
    if (chosen.empty())
        if (Channel* current = current_channel(); current && is_series_row(*current))
            chosen.push_back(model->held(current));
    if (chosen.empty()) {
        dialogs->information(
            QStringLiteral("No Series Rows"),
            QStringLiteral("Check series rows of a provider account, or select one, first."));
        return;
    }
    const std::optional<std::pair<ProviderAddress, QByteArray>> account =
        provider_of_workset(QStringLiteral("Expand Series"));
    if (!account)
        return;
    const std::optional<ProviderAddress> address = account->first;
    const QByteArray agent = account->second;
    if (refused(task_gate.may_start(TaskKind::PlaylistDownload)))
        return;
    // One request a series, in order; Escape stops and nothing changes.
    std::atomic<bool> stop{false};
    XtreamClient client(*address, agent, verify_probe_options.extra_ca_certificates);
    std::unordered_map<const Channel*, ChannelList> episodes;
    std::size_t asked = 0;
    bool stopped = false;
    QEventLoop loop;
    std::function<void()> next = [&] {
        if (asked == chosen.size() || stop.load() || task_stop->load()) {
            stopped = asked < chosen.size();
            loop.quit();
            return;
        }
        const ChannelPtr series = chosen[asked++];
        update_loading_progress(static_cast<int>(asked * 100 / chosen.size()),
                                QStringLiteral("%1 of %2 series (Escape stops)")
                                    .arg(grouped_count(asked), grouped_count(chosen.size())));
        client.fetch(QStringLiteral("get_series_info"),
                     {{QStringLiteral("series_id"), to_qstring(series->text("xtream_id"))}},
                     [&, series](Json answer, QString error) {
                         if (error == QStringLiteral("stopped")) {
                             stopped = true;
                             loop.quit();
                             return;
                         }
                         if (error.isEmpty())
                             if (std::optional<ChannelList> read =
                                     episode_rows(answer, *series, client.address());
                                 read && !read->empty())
                                 episodes.emplace(series.get(), std::move(*read));
                         next();
                     });
    };
    start_loading_progress(QStringLiteral("Expand Series"), QStringLiteral("Reading episodes"));
    {
        const InputGuard guard(&stop);
        QTimer::singleShot(0, &loop, next);
        loop.exec();
    }
    client.stop();
    finish_loading_progress(stopped);
    if (task_stop->load())
        return;
    if (stopped) {
        append_task_log(QStringLiteral("Expand Series stopped: the workset is as it was."));
        return;
    }
    if (episodes.empty()) {
        dialogs->information(QStringLiteral("No Episodes"),
                             QStringLiteral("The server gave no episodes for the %1 series.")
                                 .arg(grouped_count(chosen.size())));
        return;
    }
    // Each series row in place by its episodes.
    ChannelList rows;
    std::size_t episode_count = 0;
    rows.reserve(model->channels().size());
    for (const ChannelPtr& record : model->channels()) {
        const auto it = episodes.find(record.get());
        if (it == episodes.end()) {
            rows.push_back(record);
            continue;
        }
        episode_count += it->second.size();
        rows.insert(rows.end(), it->second.begin(), it->second.end());
    }
    snapshot_current_workset();
    replace_workset(rows);
    QString line = QStringLiteral("Expanded %1 series into %2 episodes")
                       .arg(grouped_count(episodes.size()), grouped_count(episode_count));
    if (episodes.size() < chosen.size())
        line += QStringLiteral("; %1 series without episodes stay as they were")
                    .arg(grouped_count(chosen.size() - episodes.size()));
    append_task_log(line + QLatin1Char('.'));
}

} // namespace queldrax
