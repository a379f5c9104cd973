// A provider account as a source: the login, the account's state, the choice of categories, and
// the rows loaded as any load is.
#include "window/main_window.h"

#include "link_masking.h"
#include "provider/provider_import.h"
#include "window/input_guard.h"

#include <QAction>
#include <QEventLoop>
#include <QStatusBar>

namespace queldrax {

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
        request.reason = QStringLiteral("The password is not kept by the program: enter it again for %1.")
                             .arg(known->shown_name());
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
    // The account's state comes first: the user goes on only after seeing it.
    connect(&import, &ProviderImport::account_read, &loop, [&](const AccountState& state) {
        const QDateTime now = QDateTime::currentDateTime();
        append_task_log(QStringLiteral("Account %1: %2.").arg(address.shown_name(), state.summary(now)));
        if (!state.refusal(now).isEmpty())
            return;
        account_shown = true;
        QString text = QStringLiteral("Account %1\n%2").arg(address.shown_name(), state.summary(now));
        if (!state.server_timezone.isEmpty())
            text += QStringLiteral("\nThe server's time zone: %1").arg(state.server_timezone);
        if (dialogs->question(QStringLiteral("Provider Account"),
                              text + QStringLiteral("\n\nRead its lists now?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
            cancelled = true;
            import.stop();
        }
    });
    import.set_chooser([&](const ProviderCatalogue& catalogue) -> std::optional<CategoryChoice> {
        const std::optional<CategoryChoice> chosen = dialogs->choose_categories(catalogue);
    cancelled = !chosen;
    return chosen;
});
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
{
    const InputGuard guard(&stop);
    watch.start(100);
    QTimer::singleShot(0, &import, &ProviderImport::start);
    loop.exec();
    watch.stop();
}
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
    dialogs->warning(
        account_shown ? QStringLiteral("Provider Lists Not Read") : QStringLiteral("Login Failed"), failure);
    return;
}
ChannelList rows = import.take_rows();
const QString source_text = address.source_text();
const OptionalHeader header;
const std::optional<FreshRead> fresh = curate_fresh_read(rows, header, source_text);
if (!fresh)
    return;
stop_recording_for(source_text);
snapshot_before_load();
current_path = source_text;
model->playlist_header = header;
show_loaded_rows({}, std::move(rows), QStringLiteral("Filters were reset so the account's rows are visible."),
                 QStringLiteral("Current Source: %1").arg(address.shown_name()));
append_task_log(QStringLiteral("Loaded %1 row(s) from %2.")
                    .arg(grouped_count(model->channels().size()), address.shown_name()));
remember_recent(source_text);
if (fresh->bound)
    tell_fresh_read(*fresh);
recipe_holder.note_fresh_read(source_text, model->data_generation());
} // namespace queldrax

} // namespace queldrax
