// The commands without a window: `check` verifies a list's links the way the window does, records
// the verdicts in the history and writes what it is asked for; `convert` writes lists in another
// form; `history` tells what the recorded verdicts say.
#include "cli/command_run.h"

#include "application_names.h"
#include "channel_facts.h"
#include "download_compare.h"
#include "duplicate_analysis.h"
#include "export_rules.h"
#include "history/history_recorder.h"
#include "io/file_writer.h"
#include "io/json_writer.h"
#include "io/playlist_writer.h"
#include "link_masking.h"
#include "load/playlist_download.h"
#include "load/playlist_loader.h"
#include "provider/provider_import.h"
#include "recipe.h"
#include "stream_check.h"
#include "verify/verify_worker.h"
#include "workset_views.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace queldrax {

namespace {

// Set by SIGINT and SIGTERM; the handlers go back to the default on the first signal, so a
// second one ends the program at once.
std::atomic<int> stop_signals{0};
// A signal handler may touch an atomic only when it is lock-free: a lock taken by the interrupted
// code would hang the handler. The build stops here on a platform where that does not hold.
static_assert(std::atomic<int>::is_always_lock_free);

// Does nothing but count, since a handler may interrupt the program in the middle of an allocation
// or a write. The waiting loops notice the count later through stop_asked().
extern "C" void note_stop_signal(int) {
    stop_signals.fetch_add(1, std::memory_order_relaxed);
}

// Called just before a command runs, so help, version and usage errors keep the system's default
// handling of these signals.
void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND gives the signal that arrived its default action back, and SA_RESTART lets
    // interrupted system calls go on instead of failing with EINTR in the middle of a read or
    // write.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Stays true once a signal has come, because nothing lowers the count. Steps that run after a
// stopped one therefore see the stop as well, and exec() can ask again at its end.
bool stop_asked() {
    return stop_signals.load(std::memory_order_relaxed) > 0;
}

// How often a waiting loop looks for a stop signal.
constexpr int SIGNAL_POLL_MS = 100;
// A progress line on a terminal is rewritten at most this often; elsewhere one is written this often.
constexpr int TERMINAL_PROGRESS_MS = 250;
constexpr int PLAIN_PROGRESS_MS = 5000;

// The endings, with their dots, that count as lists when an input is a folder. A file named
// directly as an input is not held to them.
const QStringList PLAYLIST_SUFFIXES = {QStringLiteral(".m3u"), QStringLiteral(".json"),
                                       QStringLiteral(".m3u8")};

// Messages go to standard error so that standard output holds nothing but results: the verdicts,
// the changes since the previous download or the history, which another program may be reading
// from a pipe.
void say(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

// Which program runs the command, for the names in its messages and its report.
CommandProgram running_program = CommandProgram::Desktop;

// Only tells the problem. The caller still has to turn it into a Step, a false or an exit status.
void fail(const QString& text) {
    say(program_name(running_program) + QStringLiteral(": ") + text);
}

// The word is used both in the opening message and in the report's settings, so changing it
// changes the report's format too.
QString depth_word(VerifyDepth depth) {
    return depth == VerifyDepth::Stream ? QStringLiteral("stream") : QStringLiteral("link");
}

// The local time with its offset from UTC spelt out in the ISO form.
QDateTime now_with_offset() {
    // A plain local time prints without its offset in the ISO form. Fixing the offset it has at
    // this moment makes the report's times unambiguous, for example ending in +02:00, also when
    // the clocks change during a run.
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc());
}

// The lists read, merged in the order given.
struct Workset {
    // The order of these rows carries meaning: `probed` and the row numbers handed to the
    // verification are positions in this list.
    ChannelList records;
    OptionalHeader header;
    QString current_path; // what a session written from them names as their source
};

// How a step of the run ended. A step that returns Failed has already told the reason, so callers
// only choose the exit status; Stopped means a signal, and its message is left to the caller.
enum class Step { Done, Failed, Stopped };

// Runs `loop` until `done` quits it or a stop signal arrives (then `on_stop` runs once).
void wait_for(QEventLoop& loop, const std::function<void()>& on_stop) {
    // A signal handler cannot wake an event loop, so a timer inside the loop looks at the counter.
    // A stop is noticed within about a tenth of a second, provided the loop's handlers return
    // quickly.
    QTimer poll;
    poll.setInterval(SIGNAL_POLL_MS);
    bool stopping = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The loop is not quit here. `on_stop` asks the work to end, and the work's own finishing
        // signal must quit the loop; otherwise this would wait on. The flag keeps the later ticks
        // from asking again.
        if (!stopping && stop_asked()) {
            stopping = true;
            on_stop();
        }
    });
    poll.start();
    loop.exec();
}

// One run of one command, made for a single call of exec(). Its methods hand the rows on through
// `workset`, which the reading steps fill, the recipe replaces, the verification marks and the
// writing steps read, so their order in exec() matters. The object and its history recorder are
// not destroyed: run_command() ends the process while they still exist.
class CommandRun {
public:
    explicit CommandRun(CommandOptions given) : options(std::move(given)) {}

    // Gives the process's exit status; call it once, as counters and lists are not reset.
    int exec();

private:
    bool outputs_writable();
    Step read_inputs();
    Step read_input(const QString& input);
    // `shown_as` names the input in messages (a link the file was downloaded from).
    Step read_file(const QString& path, bool first_of_input, const QString& shown_as = {});
    Step verify();
    bool write_outputs();
    // The rows in the form the path's name asks for, atomically; a failure is said.
    bool write_list(const QString& path, const ChannelList& rows, const OptionalHeader& header,
                    FileAccess access = FileAccess::Default);
    bool write_rows(const QString& path, const ChannelList& rows);
    bool write_verdicts();
    bool write_report();
    void show_progress(bool final);
    QString progress_line() const;
    // The history: opened before the run, the verdicts handed over as they come, ended after.
    void open_history();
    void flush_history();
    void end_history();
    void tell_history_problem();
    int run_history(); // the history command
    // The recipe: read before anything else, replayed after the read and after the verdicts.
    bool read_recipe();
    void apply_recipe_stage(RecipeStage stage);
    // A provider account as the first input: the password read from its file, then the account.
    std::optional<int> read_password();
    Step read_provider();
    // The previous download: read before the inputs, compared with what they gave, replaced
    // after an accepted run.
    Step read_previous();
    bool compare_with_previous();
    bool update_previous();
    // Status values serve directly as indexes here, so the array's size of 4 has to cover each
    // value of the enum.
    std::size_t count_of(Status status) const { return counts[static_cast<std::size_t>(status)]; }

    // The run's own copy, which it may change: run_history() turns `quiet` on before it reads
    // playlists.
    CommandOptions options;
    Workset workset;
    QDateTime started;
    QDateTime ended;
    // Set when the verification starts, after duplicates were dropped and the recipe's first stage
    // ran. It keeps that value even if the recipe's second stage removes rows, so it can exceed
    // the number of rows written.
    std::size_t total = 0; // links of the run
    std::size_t done = 0;  // verdicts reached
    // Verdicts of this run by Status, counted as they arrive. The report's "counts" are worked out
    // anew from the rows instead, so the two can differ.
    std::array<std::size_t, 4> counts{};
    // For each position in workset.records, whether this run reached a verdict. Whatever removes
    // rows after the verification must shorten this list in step, as apply_recipe_stage() does.
    std::vector<bool> probed;
    std::size_t limit_refused = 0; // links refused at the provider's connection limit
    // Set by verify() alone. A stop during reading ends the run before it matters.
    bool stopped = false;
    QElapsedTimer clock;
    // The clock's reading when progress was last shown; -1 means nothing was shown yet, so the
    // first call may show a line at once.
    qint64 last_progress_ms = -1;
    bool terminal = false;
    // Never destroyed: a recorder that could not finish in time is left to the exit.
    HistoryRecorder* history = nullptr;
    // Checks not yet handed to the recorder; flush_history() empties it.
    std::vector<HistoryCheck> history_batch;
    qint64 history_flushed_ms = 0;
    // The dead rows -o keeps because their link worked lately, and the rule that found them.
    RecentWork worked_lately;
    std::size_t kept_recent_rows = 0;
    // Without a value until the recorder has answered, which differs from false: only a definite
    // false makes verify() say that the run was recorded as failed.
    std::optional<bool> run_counts;
    // Lets exec() close the history file only when the recorder finished its run within the bound.
    // Otherwise a second wait at the end would be in vain.
    bool history_in_time = false;
    std::optional<Recipe> recipe;
    QString provider_password;
    // The account read, whose connection limit the check keeps.
    std::optional<ProviderAddress> provider_address;
    // The free connections the account reported when it was read. It is the limit of the check
    // when --provider-limit gives no other.
    int provider_free = 0;
    std::optional<ChannelList> previous;           // none: no previous download yet
    // Plain addresses, valid because `downloaded` holds the same records until the run ends.
    std::unordered_set<const Channel*> added_rows; // the download's rows new since the previous
    std::optional<Json> recipe_report;             // what the recipe did, for --report
    // Taken before duplicates and recipe rules change the workset. This list, not the workset, is
    // compared with the previous download and kept as the next one.
    ChannelList downloaded;                        // the rows as read, before any rule
    OptionalHeader downloaded_header;
};

// The first line of the password file, or of standard input with "-"; a file others can read is
// refused (a usage error: the command line asked for something unsafe).
std::optional<int> CommandRun::read_password() {
    // Without an account there is nothing to ask for, and standard input is left untouched. An
    // empty result means go on; a value is the exit status to end with.
    if (options.provider.isEmpty())
        return std::nullopt;
    QFile file;
    const bool standard_input = options.password_file == QStringLiteral("-");
    if (standard_input) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read the password from standard input"));
            return EXIT_FILES;
        }
    } else {
        struct stat status {};
        if (::stat(QFile::encodeName(options.password_file).constData(), &status) != 0) {
            fail(QStringLiteral("cannot read the password file \"%1\": it does not exist")
                     .arg(options.password_file));
            return EXIT_FILES;
        }
        // One permission bit for the group or for others is enough to refuse, as is another owner.
        // Mode 0640 leaves 0040 after the mask and is refused; 0600 and 0400 leave 0 and pass. The
        // test comes before the file is opened.
        if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 || status.st_uid != ::geteuid()) {
            fail(QStringLiteral(
                     "the password file \"%1\" can be read by others: make it yours alone (chmod 600)")
                     .arg(options.password_file));
            return EXIT_USAGE;
        }
        file.setFileName(options.password_file);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read the password file \"%1\": %2")
                     .arg(options.password_file, file.errorString()));
            return EXIT_FILES;
        }
    }
    // Reads one line of at most 4096 bytes and cuts only line ends, so a file saved with CR LF
    // works. Spaces stay, since they may belong to the password: "ab \r\n" gives "ab ".
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        fail(QStringLiteral("the password file \"%1\" holds no password").arg(options.password_file));
        return EXIT_FILES;
    }
    provider_password = QString::fromUtf8(line);
    return std::nullopt;
}

// Runs the import in a local event loop and puts its rows at the end of the workset. It runs
// before read_inputs(), so the account's rows come first in the merge, and it leaves the account
// and its free connections for verify().
Step CommandRun::read_provider() {
    if (options.provider.isEmpty())
        return Step::Done;
    // The address, the kinds and the categories are taken out of their optionals without a test,
    // so these texts must have been found sound before the run starts.
    ProviderAddress address = *parse_provider_address(options.provider);
    // A user given as its own option wins over one written in the address. The password comes only
    // from read_password(), which therefore has to run first.
    if (!options.provider_user.isEmpty())
        address.user = options.provider_user;
    address.password = provider_password;
    ProviderChoice choice;
    choice.kinds = *parse_provider_kinds(options.provider_kinds, nullptr);
    choice.categories = *parse_provider_categories(options.provider_categories, nullptr);
    choice.expand_series = !options.no_expand;
    choice.links.live_format.clear(); // the account's
    ProviderImport import(address, options.provider_agent.toUtf8(), choice);
    QEventLoop loop;
    QString failure;
    bool no_connection = false;
    QObject::connect(&import, &ProviderImport::account_read, &loop, [&](const AccountState& state) {
        if (!options.quiet)
            say(QStringLiteral("Account %1: %2.")
                    .arg(address.shown_name(), state.summary(QDateTime::currentDateTime())));
        provider_free = state.free_connections();
        // A check would take the connection another device is using: not without being told to.
        if (options.kind == CommandKind::Check && provider_free == 0 && !options.provider_limit &&
            state.refusal(QDateTime::currentDateTime()).isEmpty()) {
            no_connection = true;
            import.stop();
        }
    });
    QObject::connect(&import, &ProviderImport::progress, &loop, [&](const QString& step) {
        if (!options.quiet && terminal)
            say(step + QStringLiteral("…"));
    });
    QObject::connect(&import, &ProviderImport::finished, &loop, [&](const QString& error) {
        failure = error;
        loop.quit();
    });
    // Started from inside the loop. If the import finished while still in start(), a direct call
    // before exec() would quit a loop that does not run yet, and the wait would not end.
    QTimer::singleShot(0, &import, &ProviderImport::start);
    wait_for(loop, [&] { import.stop(); });
    // Looked at before the stop test: the import was stopped from within, so its result would
    // otherwise pass for a stop by signal, and the user would not learn about --provider-limit.
    if (no_connection) {
        const int connections = import.account().max_connections;
        fail(QStringLiteral("the account %1 has no free connection: %2 in use on another device; give "
                            "--provider-limit N to check anyway")
                 .arg(address.shown_name(), connections == 1
                                                ? QStringLiteral("its 1 connection is")
                                                : QStringLiteral("its %1 connections are").arg(connections)));
        return Step::Failed;
    }
    // Both are asked because the signal may arrive after the import has ended by itself, in which
    // case `failure` is empty.
    if (stop_asked() || failure == QStringLiteral("stopped"))
        return Step::Stopped;
    if (!failure.isEmpty()) {
        fail(QStringLiteral("cannot read the account %1: %2").arg(address.shown_name(), failure));
        return Step::Failed;
    }
    ChannelList rows = import.take_rows();
    if (!options.quiet)
        say(QStringLiteral("Read %1 rows from %2.").arg(grouped_count(rows.size()), address.shown_name()));
    // As the account is read before the inputs, its address becomes the source that a session file
    // names, even when files follow.
    if (workset.current_path.isEmpty())
        workset.current_path = address.source_text();
    provider_address = address;
    workset.records.insert(workset.records.end(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
    return Step::Done;
}

Step CommandRun::read_previous() {
    if (options.previous.isEmpty())
        return Step::Done;
    // The normal state of a first run, not an error: `previous` stays empty, the comparison is
    // passed over, and update_previous() can then create the file.
    if (!QFileInfo::exists(options.previous)) {
        if (!options.quiet)
            say(QStringLiteral("No previous download at %1 yet: nothing to compare.").arg(options.previous));
        return Step::Done;
    }
    // Read as an input is, then set apart.
    Workset inputs = std::move(workset);
    workset = {};
    const Step step = read_file(options.previous, true);
    previous = std::move(workset.records);
    workset = std::move(inputs);
    return step;
}

// The changes on standard output; false when a shrunken source is refused.
bool CommandRun::compare_with_previous() {
    if (!previous)
        return true;
    // Tested before anything is printed, so a refused download leaves standard output empty. The
    // refusal also ends the run before the outputs and the previous file are touched.
    if (download_shrank(previous->size(), downloaded.size()) && !options.accept_shrink) {
        fail(shrink_refusal(previous->size(), downloaded.size()));
        return false;
    }
    const DownloadComparison comparison = compare_downloads(*previous, downloaded);
    // Remembered by address, so that apply_recipe_stage() can tell which new rows the recipe left
    // as they were.
    for (const DownloadChange& change : comparison.changes)
        if (change.kind == DownloadChange::Kind::Added)
            added_rows.insert(change.record.get());
    const std::string text = comparison.tsv();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        fail(QStringLiteral("cannot write the changes to standard output"));
    if (!options.quiet)
        say(comparison.summary());
    return true;
}

bool CommandRun::update_previous() {
    if (!options.update_previous)
        return true;
    // Kept by the program from run to run, with the account details the links carry: the user's alone.
    if (!write_list(options.previous, downloaded, downloaded_header, FileAccess::OwnerOnly))
        return false;
    if (!options.quiet)
        say(QStringLiteral("Kept this download as the previous one: %1.").arg(options.previous));
    return true;
}

bool CommandRun::read_recipe() {
    if (options.recipe.isEmpty())
        return true;
    // Read before the downloads, so that a mistake in the recipe ends the run at once and not
    // after minutes of reading.
    RecipeRead read = read_recipe_file(options.recipe);
    if (!read.ok()) {
        fail(QStringLiteral("cannot read the recipe \"%1\": %2").arg(options.recipe, read.error));
        return false;
    }
    recipe = std::move(read.recipe);
    return true;
}

// Replays the recipe's rules for one stage on the workset and replaces its rows by the result. It
// runs once after reading and, for a check, once after the verdicts; `worked_lately` is still
// empty the first time.
void CommandRun::apply_recipe_stage(RecipeStage stage) {
    if (!recipe)
        return;
    RecipeOutcome outcome = apply_recipe(*recipe, workset.records, stage, worked_lately);
    // New channels no rule covers: rows new since the previous download the recipe left as they came.
    if (stage == RecipeStage::AfterRead && previous) {
        std::size_t uncovered = 0;
        for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
            // `origins` leads from a row of the outcome back to its place before the rules. The
            // same address on both sides means that the rule left the record alone; a changed row
            // is a different record. Added rows that were removed are not counted.
            const Channel* given = workset.records[outcome.origins[i]].get();
            uncovered += added_rows.contains(given) && outcome.rows[i].get() == given ? 1 : 0;
        }
        outcome.new_uncovered = uncovered;
    }
    if (stage == RecipeStage::AfterRead) {
        // Kept for write_report(), which runs much later, when the outcome is gone. The second
        // stage does not overwrite it.
        Json report = Json::object();
        report["file"] = to_std(options.recipe);
        report["rules"] = recipe->rules.size();
        report["applied"] = outcome.applied;
        report["rows_touched"] = outcome.rows_touched;
        report["ambiguous"] = outcome.ambiguous;
        report["unmatched"] = unmatched_rules_json(*recipe, outcome);
        recipe_report = std::move(report);
    }
    // After the verdicts only the dead-row rule runs: nothing to say when there is none.
    const bool has_dead_rule =
        std::any_of(recipe->rules.begin(), recipe->rules.end(), [](const RecipeRule& rule) {
            return rule.action.kind == RecipeAction::Kind::RemoveDeadAfterChecking;
        });
    // Returns before the rows are replaced, which loses nothing, as no rule ran that could have
    // changed them.
    if (stage == RecipeStage::AfterVerdicts && !has_dead_rule)
        return;
    // The verdicts' bookkeeping follows the rows that stay.
    if (stage == RecipeStage::AfterVerdicts && outcome.rows.size() != workset.records.size()) {
        // Builds the flags anew for the rows that stay, in their old order. With three rows
        // flagged yes, no, yes and the second removed, the flags become yes, yes. Left as they
        // were, the last row would wrongly count as unchecked in the outputs and the report.
        std::unordered_set<const Channel*> kept;
        for (const ChannelPtr& record : outcome.rows)
            kept.insert(record.get());
        std::vector<bool> still;
        for (std::size_t i = 0; i < workset.records.size(); ++i)
            if (kept.contains(workset.records[i].get()))
                still.push_back(i < probed.size() && probed[i]);
        probed = std::move(still);
    }
    workset.records = std::move(outcome.rows);
    if (options.quiet)
        return;
    say(outcome.summary(QFileInfo(options.recipe).fileName()));
    // At most 20 lines, so that a long recipe made for another list does not flood the terminal.
    if (stage == RecipeStage::AfterRead)
        for (const QString& line : unmatched_rule_lines(*recipe, outcome, 20))
            say(line);
}

// ---- History ----------------------------------------------------------------------------------

void CommandRun::open_history() {
    // The null recorder left by this return is how the whole run knows that there is no history:
    // the other history methods test for it and do nothing.
    if (options.no_history)
        return;
    const QString path = options.history.isEmpty() ? default_history_path() : options.history;
    history = new HistoryRecorder(path);
    QString source;
    // Links are masked before they are stored, because an input's address can carry account
    // details.
    for (const QString& input : options.inputs)
        source += (source.isEmpty() ? QString() : QStringLiteral(", ")) + masked_link(input);
    history->begin_run(started.toSecsSinceEpoch(), options.depth, source, static_cast<qint64>(total));
}

void CommandRun::tell_history_problem() {
    if (!history)
        return;
    if (const std::optional<HistoryProblem> problem = history->take_problem())
        say(problem->message());
}

// Hands the gathered checks over in one piece, which is much cheaper than one by one. It is called
// from the verdict handler and once more by end_history() for the rest.
void CommandRun::flush_history() {
    if (!history || history_batch.empty())
        return;
    history->add_checks(std::move(history_batch));
    // A vector that was moved from has an unspecified content, so it is emptied before it is
    // filled again.
    history_batch.clear();
    history_flushed_ms = clock.elapsed();
    tell_history_problem();
}

// Ends the recorded run and then asks the history which of the dead links worked lately. It has to
// come after the last verdict and before the recipe's second stage and the outputs, which both use
// `worked_lately`.
void CommandRun::end_history() {
    if (!history)
        return;
    flush_history();
    // A stop by signal waits a second at most, as a closing window does; a run that ends waits
    // as long as another program's transaction may take.
    const int bound = stop_asked() ? 1000 : 6000;
    const HistoryRecorder::RunEnd end = history->end_run(QDateTime::currentSecsSinceEpoch(), bound);
    run_counts = end.counts;
    history_in_time = end.in_time;
    tell_history_problem();
    if (!end.in_time) {
        say(QStringLiteral(
                "History: the last checks could not be recorded in time; they are rolled back (%1).")
                .arg(history->path()));
        return;
    }
    // With 0 days no dead row is to be kept, and without a single verdict there is no new death to
    // soften, so the query is spared.
    if (options.keep_recent_days <= 0 || done == 0)
        return;
    // What the history says of the dead rows' links, for the rule that keeps them.
    auto lately = std::make_shared<std::unordered_map<const Channel*, LinkSummary>>();
    ChannelList dead;
    for (const ChannelPtr& record : workset.records)
        if (channel_facts(*record).bucket == Status::Dead)
            dead.push_back(record);
    if (dead.empty())
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // By value: a job that outlives its wait must not reach this frame; without its answer in
    // time no row is kept.
    const bool answered = history->call(
        [dead, lately, now](HistoryStore& store) {
            const std::vector<LinkSummary> found = summaries_of_records(store, dead, now);
            for (std::size_t i = 0; i < dead.size(); ++i)
                if (found[i].known())
                    (*lately)[dead[i].get()] = found[i];
        },
        6000);
    if (!answered)
        return;
    const int days = options.keep_recent_days;
    // The rule shares ownership of the map, which therefore lives as long as the rule does. A
    // record that is not in the map, such as a link the history does not know, is not kept.
    worked_lately = [lately, days, now](const Channel& record) {
        const auto it = lately->find(&record);
        return it != lately->end() && it->second.worked_within(days, now);
    };
    kept_recent_rows = count_kept_recent(workset.records, worked_lately);
}

// Looks for what would make writing fail before anything is read or checked, since a long run with
// nowhere to put its result is lost. It goes through the whole list and tells each problem, so the
// user can mend them in one go.
bool CommandRun::outputs_writable() {
    bool writable = true;
    for (const QString& path :
         {options.output, options.dead, options.unchecked, options.verdicts, options.report}) {
        if (path.isEmpty() || path == QStringLiteral("-"))
            continue;
        // The folder is taken from the absolute path, so a bare name such as "out.m3u" is tested
        // against the current folder.
        const QFileInfo target(path);
        const QFileInfo folder(target.absolutePath());
        QString reason;
        if (target.isDir())
            reason = QStringLiteral("it is a folder");
        else if (!folder.isDir())
            reason = QStringLiteral("the folder %1 does not exist").arg(folder.filePath());
        else if (!folder.isWritable())
            reason = QStringLiteral("the folder %1 is not writable").arg(folder.filePath());
        if (!reason.isEmpty()) {
            fail(QStringLiteral("cannot write \"%1\": %2").arg(path, reason));
            writable = false;
        }
    }
    return writable;
}

Step CommandRun::read_inputs() {
    // The first input that fails or is stopped ends the reading. A merge with a part missing would
    // look complete in the outputs.
    for (const QString& input : options.inputs)
        if (const Step step = read_input(input); step != Step::Done)
            return step;
    if (!options.quiet && options.inputs.size() > 1)
        say(QStringLiteral("Merged %1 rows from %2 inputs.")
                .arg(grouped_count(workset.records.size()))
                .arg(options.inputs.size()));
    return Step::Done;
}

// An input is a link, a folder or a file. The three ways meet in read_file(), which adds the rows
// to the workset.
Step CommandRun::read_input(const QString& input) {
    // The first source read names the workset, so an account or an earlier input that already gave
    // a path keeps it.
    const bool first = workset.current_path.isEmpty();
    if (is_web_link(input)) {
        PlaylistDownload download(QUrl(input), {});
        QEventLoop loop;
        bool ok = false;
        QString failure;
        QObject::connect(&download, &PlaylistDownload::finished, &loop, [&](bool worked, const QString& why) {
            ok = worked;
            failure = why;
            loop.quit();
        });
        QTimer::singleShot(0, &download, &PlaylistDownload::start);
        wait_for(loop, [&] { download.stop(); });
        // Asked before `ok`, because a download that was broken off by a signal also reports that
        // it did not work, and that is not an error to tell.
        if (stop_asked())
            return Step::Stopped;
        if (!ok) {
            fail(QStringLiteral("cannot download \"%1\": %2").arg(masked_link(input), failure));
            return Step::Failed;
        }
        // The link itself is noted, and read_file() is told not to set a path; otherwise a session
        // would name the temporary file as its source. The file is read here, while `download`
        // still exists.
        if (first)
            workset.current_path = input;
        return read_file(download.file_path(), false, input);
    }
    const QFileInfo info(input);
    if (info.isDir()) {
        const QStringList files = collect_import_files(input, PLAYLIST_SUFFIXES);
        if (files.isEmpty()) {
            fail(QStringLiteral("cannot read \"%1\": the folder holds no .m3u, .m3u8 or .json file")
                     .arg(input));
            return Step::Failed;
        }
        if (first)
            workset.current_path = info.absoluteFilePath();
        // One unreadable file fails the whole folder, just as a single input would.
        for (const QString& file : files)
            if (const Step step = read_file(file, false); step != Step::Done)
                return step;
        return Step::Done;
    }
    return read_file(input, first);
}

// Reads one list through a loader and adds its rows to the workset. The path's form decides how it
// is read, and `shown_as` replaces it in the messages when the user named something else.
Step CommandRun::read_file(const QString& path, bool first_of_input, const QString& shown_as) {
    // Both sessions and other lists may end in .json. The member "current_path" at the top level
    // marks a session; the suffix is tested first, so playlists are not searched for it.
    const bool session = path_suffix(path) == QStringLiteral(".json") &&
                         json_has_top_member(path, QStringLiteral("current_path"));
    PlaylistLoader loader({path},
                          session ? PlaylistLoader::Source::Session : PlaylistLoader::Source::Playlists,
                          nullptr, false);
    QEventLoop loop;
    // Queued, so the quit is delivered by the loop itself. A loader that finishes before
    // wait_for() starts the loop still ends it; a direct call would come too early and be lost.
    QObject::connect(&loader, &PlaylistLoader::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    loader.start();
    wait_for(loop, [&] { loader.stop(); });
    // The finishing signal may come while the thread is still running its last lines. Its result
    // is taken only after it has ended.
    loader.wait();
    PlaylistLoader::Outcome outcome = loader.take();
    if (outcome.stopped || stop_asked())
        return Step::Stopped;
    // The loader was given a single path, so the first file's outcome is the one that counts.
    const PlaylistLoader::FileOutcome& file = outcome.files.front();
    if (!file.error.ok()) {
        // A downloaded list's messages name the link, not the temporary file.
        fail(shown_as.isEmpty() ? file.error.message
                                : QString(file.error.message).replace(path, masked_link(shown_as)));
        return Step::Failed;
    }
    // A session brings the path it was made from, which is passed on; another list is its own
    // source.
    if (first_of_input)
        workset.current_path = session ? outcome.source_path : QFileInfo(path).absoluteFilePath();
    if (!options.quiet) {
        QString line = QStringLiteral("Read %1 rows from %2")
                           .arg(grouped_count(outcome.records.size()),
                                masked_link(shown_as.isEmpty() ? path : shown_as));
        if (file.flagged > 0)
            line += QStringLiteral(" (%1 with a link that cannot work: Bad URL)")
                        .arg(grouped_count(file.flagged));
        say(line + QLatin1Char('.'));
    }
    merge_header(workset.header, outcome.header);
    // An empty workset takes over the whole list at once. Otherwise the records are moved to the
    // end, which keeps the order of the inputs.
    if (workset.records.empty())
        workset.records = std::move(outcome.records);
    else
        workset.records.insert(workset.records.end(), std::make_move_iterator(outcome.records.begin()),
                               std::make_move_iterator(outcome.records.end()));
    return Step::Done;
}

QString CommandRun::progress_line() const {
    // Integer division rounds down, so 100% appears only when the last verdict is in: 399 of 400
    // gives 99. An empty list counts as finished, which also avoids a division by zero.
    const std::size_t percent = total == 0 ? 100 : done * 100 / total;
    QString line = QStringLiteral("%1/%2  %3%  Working %4  Dead %5")
                       .arg(grouped_count(done), grouped_count(total), QString::number(percent),
                            grouped_count(count_of(Status::Working)), grouped_count(count_of(Status::Dead)));
    if (count_of(Status::BadUrl) > 0)
        line += QStringLiteral("  Bad URL ") + grouped_count(count_of(Status::BadUrl));
    const RunPace pace = run_pace(done, total, clock.elapsed());
    if (!pace.rate.isEmpty())
        line += QStringLiteral("  ") + pace.rate;
    if (!pace.left.isEmpty())
        line += QStringLiteral("  ") + pace.left;
    return line;
}

// Called after each verdict and once a second by a timer, and it decides by itself whether enough
// time has passed. On a terminal one line is rewritten in place; elsewhere whole lines are
// written, and the final call is silent there because the summary follows.
void CommandRun::show_progress(bool final) {
    if (options.quiet)
        return;
    const qint64 now = clock.elapsed();
    if (terminal) {
        if (!final && last_progress_ms >= 0 && now - last_progress_ms < TERMINAL_PROGRESS_MS)
            return;
        const QByteArray bytes = progress_line().toLocal8Bit();
        // Back to the line's start, the line, the rest of the old line cleared.
        std::fprintf(stderr, "\r%s\033[K%s", bytes.constData(), final ? "\n" : "");
        std::fflush(stderr);
    } else {
        if (final || (last_progress_ms >= 0 && now - last_progress_ms < PLAIN_PROGRESS_MS))
            return;
        say(progress_line());
    }
    last_progress_ms = now;
}

// Checks the links of the workset on a pool thread while this thread runs an event loop, where the
// handlers below write the verdicts into the records. A stop is not an error: it returns Stopped
// after the normal clean-up, and exec() goes on to write what was reached.
Step CommandRun::verify() {
    total = workset.records.size();
    probed.assign(total, false);
    terminal = isatty(STDERR_FILENO) == 1;
    ProbeOptions probe;
    probe.depth = options.depth;
    // One provider's links within its connections: the account's, or every link with a limit.
    if (provider_address)
        probe.accounts.push_back(
            account_connections(*provider_address, options.provider_limit.value_or(provider_free),
                                options.provider_pause_ms, options.provider_agent.toUtf8()));
    else if (options.provider_limit)
        probe.accounts.push_back({{}, *options.provider_limit, options.provider_pause_ms, {}, {}});
    if (!options.quiet) {
        say(QStringLiteral("Checking %1 links: %2 at once, %3 per host, %4 depth.")
                .arg(grouped_count(total))
                .arg(options.parallel)
                .arg(options.per_host)
                .arg(depth_word(options.depth)));
        if (!probe.accounts.empty()) {
            // The provider's limit cannot exceed the limit of the whole run: with a limit of 20
            // and 16 links at once, 16 is told and used for the estimate of the time.
            const int limit = std::min(probe.accounts.front().limit, options.parallel);
            say(QStringLiteral("The provider's links at most %1 at once, %2 s between two connections: %3.")
                    .arg(limit)
                    .arg(options.provider_pause_ms / 1000.0)
                    .arg(check_time_text(total, limit, options.provider_pause_ms, options.depth)));
        }
    }
    clock.start();
    // The clock starts at 0, so 0 here means that a line was just shown, while -1 lets a terminal
    // draw its first line at once.
    last_progress_ms = options.quiet || terminal ? -1 : 0; // a pipe's first line after five seconds
    // Returns before the history is opened, so an empty list leaves no run behind in it. The
    // outputs are still written.
    if (total == 0)
        return Step::Done;
    open_history();

    // Shared with the task, so the flag exists for as long as either side may still look at it.
    const auto cancel = std::make_shared<std::atomic_bool>(false);
    auto* signal_object = new VerifyWorkerSignals; // released by the task
    QEventLoop loop;
    QString failure;
    QObject::connect(signal_object, &VerifyWorkerSignals::verdict, &loop, [&](const VerifyResult& result) {
        // A result refers to its record without keeping it alive, so the record may be gone by
        // now; such a verdict is not counted.
        const ChannelPtr record = result.record.lock();
        if (!record)
            return;
        // The verdict goes into the record itself. The outputs, the report and the dead-row rule
        // read it from there and not from this result.
        write_verdict(result, *record);
        // The task was given each record's place in the workset, and hands it back.
        if (result.row >= 0 && static_cast<std::size_t>(result.row) < total)
            probed[static_cast<std::size_t>(result.row)] = true;
        ++counts[static_cast<std::size_t>(result.verdict)];
        ++done;
        // The refusal has no status of its own and is told from other Unverified results by its
        // reason, which must stay the same text on both sides.
        if (result.verdict == Status::Unverified && result.detail == to_qstring(PROVIDER_LIMIT_REASON))
            ++limit_refused;
        if (history) {
            history_batch.push_back(history_check(result, options.depth, QDateTime::currentSecsSinceEpoch()));
            // Handed over after 1000 checks or half a second, whichever comes first, so a fast run
            // writes in large pieces and a slow one soon has its checks recorded. This is looked
            // at when a verdict arrives; the remainder waits for end_history().
            if (history_batch.size() >= 1000 || clock.elapsed() - history_flushed_ms >= 500)
                flush_history();
        }
        show_progress(false);
    });
    QObject::connect(signal_object, &VerifyWorkerSignals::same_pictures, &loop,
                     [](const std::shared_ptr<VerifyResults>& same) {
                         for (const VerifyResult& result : *same)
                             if (const ChannelPtr record = result.record.lock())
                                 write_same_picture(result, *record);
                     });
    QObject::connect(signal_object, &VerifyWorkerSignals::finished, &loop, &QEventLoop::quit);
    QObject::connect(signal_object, &VerifyWorkerSignals::error, &loop,
                     [&](const QString& message, const QString&) {
                         failure = message;
                         loop.quit();
                     });
    QTimer ticker; // the rate and the time left move on while no verdict arrives
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] { show_progress(false); });
    if (!options.quiet)
        ticker.start(1000);
    // Shows the line with 0 checked right away, as the first verdict may take several seconds.
    if (terminal)
        show_progress(false);
    // Each record's place in the workset. It comes back with the result, so the handler sets the
    // right flag although verdicts arrive in any order.
    std::vector<int> rows(total);
    for (std::size_t i = 0; i < total; ++i)
        rows[i] = static_cast<int>(i);
    QThreadPool::globalInstance()->start(
        new VerifyWorker(workset.records, QStringLiteral("Check"), signal_object, probe,
                         {options.parallel, options.per_host}, cancel, rows));
    // Only raises the flag. The task sees it, ends and emits `finished`, which quits the loop.
    wait_for(loop, [&] { cancel->store(true); });
    ticker.stop();
    // The loop can be quit by a signal that the task emits shortly before it returns. Waiting here
    // makes sure that the task posts nothing more after the events below are delivered.
    QThreadPool::globalInstance()->waitForDone();
    // The task's last signals, and the release of its signal object.
    QCoreApplication::sendPostedEvents();
    // Qt holds deferred deletions back from a plain call made outside an event loop, so this kind
    // of event is named expressly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (terminal)
        show_progress(true);
    // Fixed before end_history() and the messages below, which depend on whether the run was
    // stopped.
    stopped = stop_asked();
    end_history();
    // Tested after the history is ended, so the checks made before the failure are still handed
    // over. exec() then writes no outputs.
    if (!failure.isEmpty()) {
        fail(QStringLiteral("the verification failed: %1").arg(failure));
        return Step::Failed;
    }
    if (!options.quiet) {
        if (stopped)
            say(QStringLiteral(
                    "Stopped: %1 of %2 links were left unchecked; their rows keep the status they had.")
                    .arg(grouped_count(total - done), grouped_count(total)));
        QString summary =
            QStringLiteral("Checked %1 links in %2 s: Working %3, Dead %4, Bad URL %5.")
                .arg(grouped_count(done))
                .arg(static_cast<double>(clock.elapsed()) / 1000.0, 0, 'f', 1)
                .arg(grouped_count(count_of(Status::Working)), grouped_count(count_of(Status::Dead)),
                     grouped_count(count_of(Status::BadUrl)));
        if (kept_recent_rows > 0) {
            // Takes the full stop off, so that the kept rows can follow in the same sentence.
            summary.chop(1);
            summary +=
                QStringLiteral("; %1.").arg(kept_recent_text(kept_recent_rows, options.keep_recent_days));
        }
        say(summary);
        if (limit_refused > 0)
            say(QStringLiteral("%1 links were refused at the provider's connection limit, twice: they stay "
                               "Unverified (\"%2\").")
                    .arg(grouped_count(limit_refused), to_qstring(PROVIDER_LIMIT_REASON)));
        // Compared with false and not negated, because a missing value means that the recorder
        // gave no answer, and then nothing is claimed.
        if (run_counts == false)
            say(QStringLiteral("Run recorded as failed: no host answered."));
    } else if (stopped) {
        say(QStringLiteral("Stopped: %1 of %2 links were left unchecked.")
                .arg(grouped_count(total - done), grouped_count(total)));
    }
    return stopped ? Step::Stopped : Step::Done;
}

bool CommandRun::write_list(const QString& path, const ChannelList& rows, const OptionalHeader& header,
                            FileAccess access) {
    // A name whose ending is not known gets the row form, so there is a form for each path that
    // reaches this point.
    const OutputForm form = output_form(path).value_or(OutputForm::Rows);
    // The rows are handed over in pieces through the sink, so a long list need not exist a second
    // time as one text in memory.
    const WriteResult written = write_file_atomically(
        path,
        [&](const ChunkSink& sink) {
            switch (form) {
            case OutputForm::Playlist:
                write_channels_m3u(rows, header, sink);
                break;
            case OutputForm::Session:
                write_session(workset.current_path, rows, sink, header);
                break;
            case OutputForm::Rows:
                write_row_file(rows, sink);
                break;
            }
        },
        FileMode::Text, access);
    if (!written.ok())
        fail(written.error);
    return written.ok();
}

// Writes rows through write_list() and tells how many, which update_previous() does not want, as
// it has a message of its own.
bool CommandRun::write_rows(const QString& path, const ChannelList& rows) {
    if (!write_list(path, rows, workset.header))
        return false;
    const OutputForm form = output_form(path).value_or(OutputForm::Rows);
    if (options.quiet)
        return true;
    // A playlist has no place for a row without a link; row files and sessions keep every row.
    std::size_t without_link = 0;
    if (form == OutputForm::Playlist) {
        std::string scratch;
        for (const ChannelPtr& record : rows)
            without_link += trim_text(record->text_view("url", scratch)).empty() ? 1 : 0;
    }
    // The number told is that of the rows that are in the file: of 100 rows with 3 lacking a link,
    // a playlist is told as 97 rows, with the 3 named after it.
    QString line = QStringLiteral("Wrote %1 rows to %2").arg(grouped_count(rows.size() - without_link), path);
    if (without_link > 0)
        line += QStringLiteral("; %1 rows without a link left out").arg(grouped_count(without_link));
    say(line + QLatin1Char('.'));
    return true;
}

// One line for each row, with link, status and reason parted by tabs. The rows are those left
// after the recipe, including the ones this run did not reach, which show the status they came
// with.
bool CommandRun::write_verdicts() {
    std::string text;
    for (const ChannelPtr& record : workset.records) {
        text += one_line(record->text("url"));
        text += '\t';
        text += one_line(record->text("status"));
        text += '\t';
        text += one_line(record->text(VERIFY_DETAIL_KEY));
        text += '\n';
    }
    if (options.verdicts == QStringLiteral("-")) {
        // fwrite() may only fill a buffer, so a full disk or a closed pipe can show itself first
        // in the flush. Both have to succeed.
        const bool written =
            std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
        if (!written)
            fail(QStringLiteral("cannot write the verdicts to standard output"));
        return written;
    }
    const WriteResult written = write_file_atomically(options.verdicts, text);
    if (!written.ok())
        fail(written.error);
    return written.ok();
}

// Writes the facts of the run and then one entry for each row. Only the head is built as a JSON
// value; the rows are turned into text one at a time, so a list of a million rows does not become
// one huge document in memory.
bool CommandRun::write_report() {
    std::array<std::size_t, 4> rows_by_status{};
    // Counts the rows as they are now, after the recipe's second stage. "links", "links_checked"
    // and "links_left" describe the verification itself and do not follow rows removed later.
    for (const ChannelPtr& record : workset.records)
        ++rows_by_status[static_cast<std::size_t>(channel_facts(*record).bucket)];
    Json counted = Json::object();
    for (Status status : {Status::Working, Status::Dead, Status::BadUrl, Status::Unverified})
        counted[std::string(status_text(status))] = rows_by_status[static_cast<std::size_t>(status)];
    Json inputs = Json::array();
    // Masked, since a report is likely to be passed on while the inputs' addresses can carry
    // account details.
    for (const QString& input : options.inputs)
        inputs.push_back(to_std(masked_link(input)));
    Json settings = Json::object();
    settings["output"] = to_std(options.output);
    settings["dead"] = to_std(options.dead);
    settings["unchecked"] = to_std(options.unchecked);
    settings["verdicts"] = to_std(options.verdicts);
    settings["dedupe"] = options.dedupe;
    settings["parallel"] = options.parallel;
    settings["per_host"] = options.per_host;
    settings["depth"] = to_std(depth_word(options.depth));
    settings["keep_recent_days"] = options.keep_recent_days;
    Json head = Json::object();
    head["program"] = to_std(version_text(running_program));
    head["inputs"] = std::move(inputs);
    head["options"] = std::move(settings);
    head["started"] = to_std(started.toString(Qt::ISODateWithMs));
    head["ended"] = to_std(ended.toString(Qt::ISODateWithMs));
    head["stopped"] = stopped;
    head["links"] = total;
    head["links_checked"] = done;
    head["links_left"] = total - done;
    head["rows"] = workset.records.size();
    head["counts"] = std::move(counted);
    if (recipe_report)
        head["recipe"] = *recipe_report;

    const WriteResult written = write_file_atomically(options.report, [&](const ChunkSink& sink) {
        std::string buffer = "{";
        bool first = true;
        for (const auto& [key, value] : head.items()) {
            buffer += first ? "\n  " : ",\n  ";
            first = false;
            append_json_text(buffer, Json(key), 1);
            buffer += ": ";
            append_json_text(buffer, value, 1);
        }
        // The head has members whatever the run was, so the comma before the list is right in each
        // case.
        buffer += ",\n  \"verdicts\": [";
        for (std::size_t i = 0; i < workset.records.size(); ++i) {
            const Channel& record = *workset.records[i];
            Json row = Json::object();
            row["name"] = record.text("name");
            row["group"] = record.text("group");
            row["url"] = record.text("url");
            row["verdict"] = record.text("status");
            row["reason"] = record.text(VERIFY_DETAIL_KEY);
            // Tells a verdict of this run from a status that the row brought along from its
            // source.
            row["checked_now"] = i < probed.size() && probed[i];
            if (kept_recent(record, worked_lately))
                row["kept_recent"] = true;
            if (const Json* facts = record.find(STREAM_INFO_KEY); facts && facts->is_object()) {
                row["stream"] = stream_info_text(*facts);
                row["stream_info"] = *facts;
            }
            buffer += i == 0 ? "\n    " : ",\n    ";
            append_json_text(buffer, row, 2);
            // Passed on in pieces of about 1 MiB (1 << 20 bytes). A false from the sink means that
            // writing failed: the rest is not produced, and the result tells the error below.
            if (buffer.size() >= (1U << 20)) {
                if (!sink(buffer))
                    return;
                buffer.clear();
            }
        }
        // An empty list closes on the same line as "[]"; otherwise the bracket gets its own line.
        // This piece also carries the rows still in the buffer.
        buffer += workset.records.empty() ? "]\n}\n" : "\n  ]\n}\n";
        sink(buffer);
    });
    if (!written.ok())
        fail(written.error);
    return written.ok();
}

bool CommandRun::write_outputs() {
    bool all = true;
    // A conversion has one output and no verdicts, so its rows are written whole, without being
    // sorted into dead and unchecked.
    if (options.kind == CommandKind::Convert)
        return write_rows(options.output, workset.records);
    // A row left unchecked by a stop is neither dead nor known to work: it goes to --unchecked
    // only, whatever status it came with; -o keeps what the ready rule keeps.
    ChannelList dead;
    ChannelList unchecked;
    for (std::size_t i = 0; i < workset.records.size(); ++i) {
        const ChannelPtr& record = workset.records[i];
        // The flags are in step with the rows here, because the recipe's second stage has already
        // shortened both.
        const bool reached = i < probed.size() && probed[i];
        // Asked first, so a row that came in marked Dead but was not reached goes to the unchecked
        // rows and not to the dead ones. A dead row that -o keeps for its recent success goes to
        // neither list.
        if (!reached || kept_unchecked(*record))
            unchecked.push_back(record);
        else if (const Status bucket = channel_facts(*record).bucket;
                 (bucket == Status::Dead && !kept_recent(*record, worked_lately)) || bucket == Status::BadUrl)
            dead.push_back(record);
    }
    if (!options.output.isEmpty())
        all = write_rows(options.output, kept_rows(workset.records, worked_lately)) && all;
    if (!options.dead.isEmpty())
        all = write_rows(options.dead, dead) && all;
    if (!options.unchecked.isEmpty())
        all = write_rows(options.unchecked, unchecked) && all;
    if (!options.verdicts.isEmpty())
        all = write_verdicts() && all;
    if (!options.report.isEmpty())
        all = write_report() && all;
    return all;
}

// Either prunes the history or prints it, without contacting a link. It answers to exec() directly
// and shares only the reading of inputs with the other commands.
int CommandRun::run_history() {
    const QString path = options.history.isEmpty() ? default_history_path() : options.history;
    const bool pruning = options.prune_days.has_value();
    // A file that does not exist is told here when the history is only to be read. Pruning goes
    // straight to the store.
    if (!pruning && !QFileInfo::exists(path)) {
        fail(HistoryProblem{QStringLiteral("there is no such file"), path}.message());
        return EXIT_FILES;
    }
    const std::unique_ptr<HistoryStore> store =
        HistoryStore::open(path, pruning ? HistoryStore::Access::ReadWrite : HistoryStore::Access::ReadOnly);
    // A problem does not always end a reading: if the store can still be read and has a schema,
    // what it holds is shown. Pruning changes the file and accepts no problem.
    if (store->problem() && (pruning || !store->readable() || store->schema_version() < 1)) {
        fail(store->problem()->message());
        return EXIT_FILES;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (pruning) {
        const qint64 deleted = store->prune(*options.prune_days, now);
        // A negative number stands for a failure, while 0 is a good result meaning that nothing
        // was old enough.
        if (deleted < 0) {
            fail(store->problem() ? store->problem()->message()
                                  : QStringLiteral("cannot prune \"%1\"").arg(path));
            return EXIT_FILES;
        }
        say(QStringLiteral("Deleted %1 checks older than %2 from %3.")
                .arg(grouped_count(static_cast<std::size_t>(deleted)),
                     *options.prune_days == 1 ? QStringLiteral("1 day")
                                              : QStringLiteral("%1 days").arg(*options.prune_days),
                     path));
        return EXIT_DONE;
    }
    // The playlists' links in their order (each once), or every link the history knows.
    std::vector<HistoryStore::LinkRow> rows;
    if (!options.inputs.isEmpty()) {
        // Silences the lines about rows read, which do not belong to this command. Errors are
        // still told, as fail() does not look at this setting.
        options.quiet = true;
        switch (read_inputs()) {
        case Step::Failed:
            return EXIT_FILES;
        case Step::Stopped:
            return EXIT_STOPPED;
        case Step::Done:
            break;
        }
        std::vector<QByteArray> digests;
        QSet<QByteArray> seen;
        std::string scratch;
        for (const ChannelPtr& record : workset.records) {
            const QString link = to_qstring(trim_text(record->text_view("url", scratch)));
            if (link.isEmpty())
                continue;
            // The digest is taken from the shown form of a link, so links that share this form
            // count as one and are listed where the first of them stands.
            const QString shown = LinkKey::shown_link(link);
            const QByteArray digest = store->key().digest_of_shown(shown);
            if (seen.contains(digest))
                continue;
            seen.insert(digest);
            digests.push_back(digest);
            rows.push_back({digest, shown, {}});
        }
        const QHash<QByteArray, LinkSummary> known = store->summaries(now, digests);
        // A link the history does not know gets an empty summary, so each different link of the
        // playlists keeps its line unless --since removes it below.
        for (HistoryStore::LinkRow& row : rows)
            row.summary = known.value(row.digest);
    } else {
        rows = store->link_rows(now);
    }
    // A day is 86400 seconds: with 7 days, a link last checked more than 604800 seconds ago is
    // left out. 0 days skips the filter altogether.
    if (options.since_days > 0)
        std::erase_if(rows, [&](const HistoryStore::LinkRow& row) {
            return row.summary.last_checked < now - qint64(options.since_days) * 86400;
        });
    std::string text;
    if (options.json) {
        Json links = Json::array();
        for (const HistoryStore::LinkRow& row : rows)
            links.push_back(link_summary_object(row.shown, row.summary));
        Json document = Json::object();
        document["program"] = to_std(version_text(running_program));
        document["history"] = to_std(path);
        document["generated"] = to_std(history_time(now));
        document["links"] = std::move(links);
        append_json_text(text, document, 0);
        text += '\n';
    } else {
        // The nine names must stay in the order of the values below: the link first, then the
        // eight fields of the inner loop.
        text = "link\tfirst_seen\tlast_checked\tlast_working\tchecks_7\tworking_7\tchecks_30\tworking_"
               "30\tstreak\n";
        for (const HistoryStore::LinkRow& row : rows) {
            const LinkSummary& summary = row.summary;
            text += one_line(to_std(row.shown));
            for (const QString& field :
                 {history_time(summary.first_seen), history_time(summary.last_checked),
                  history_time(summary.last_working), QString::number(summary.checks_7),
                  QString::number(summary.working_7), QString::number(summary.checks_30),
                  QString::number(summary.working_30), QString::number(summary.streak)}) {
                text += '\t';
                text += to_std(field);
            }
            text += '\n';
        }
    }
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written) {
        fail(QStringLiteral("cannot write the history to standard output"));
        return EXIT_FILES;
    }
    return EXIT_DONE;
}

// The exit status of a read that did not end well; none when it did.
std::optional<int> read_status(Step step) {
    // The failing step has told its own reason, so only the stop needs a message here.
    if (step == Step::Failed)
        return EXIT_FILES;
    if (step == Step::Stopped) {
        say(QStringLiteral("Stopped while reading: nothing was written."));
        return EXIT_STOPPED;
    }
    return std::nullopt;
}

// Runs the steps in an order they rely on. Cheap refusals come first (password, output paths,
// recipe), then the reading, the comparison, the duplicates, the recipe, the verification and the
// writing. Up to the writing a failed step returns at once and leaves the output files untouched.
int CommandRun::exec() {
    started = now_with_offset();
    // Goes first because the history command needs no password, output or recipe.
    if (options.kind == CommandKind::History)
        return run_history();
    if (const std::optional<int> status = read_password())
        return *status;
    if (!outputs_writable() || !read_recipe())
        return EXIT_FILES;
    // The previous download, then the inputs.
    if (const std::optional<int> status = read_status(read_previous()))
        return *status;
    if (const std::optional<int> status = read_status(read_provider()))
        return *status;
    if (const std::optional<int> status = read_status(read_inputs()))
        return *status;
    // Copied before duplicates and rules touch the workset, so the comparison and the kept
    // download describe what the source sent and not what the options made of it.
    downloaded = workset.records;
    downloaded_header = workset.header;
    if (!compare_with_previous())
        return EXIT_SHRANK;
    if (options.dedupe) {
        // Removed before the recipe and the check, so a repeated row is neither counted by the
        // rules nor contacted twice.
        const std::size_t before = workset.records.size();
        workset.records = dedupe_channels(workset.records);
        if (!options.quiet)
            say(QStringLiteral("Dropped %1 duplicate rows.")
                    .arg(grouped_count(before - workset.records.size())));
    }
    apply_recipe_stage(RecipeStage::AfterRead);
    if (options.kind == CommandKind::Check) {
        const Step step = verify();
        // Only a failure ends the run here. After a stop the verdicts reached so far still go
        // through the recipe and into the outputs, and the exit status tells the stop at the end.
        if (step == Step::Failed)
            return EXIT_FAILED;
        apply_recipe_stage(RecipeStage::AfterVerdicts);
    } else if (stop_asked()) {
        say(QStringLiteral("Stopped: nothing was written."));
        return EXIT_STOPPED;
    }
    ended = now_with_offset();
    const bool written = write_outputs();
    if (history && history_in_time)
        history->finish(1000); // the file closed cleanly, its log folded in
    // A stopped run keeps the old previous download, even if its outputs were written well, and
    // its status wins over a failed output.
    if (stopped || stop_asked())
        return EXIT_STOPPED;
    // Only an accepted run that wrote everything becomes the next run's previous download.
    return written && update_previous() ? EXIT_DONE : EXIT_FILES;
}

} // namespace

// Walks through the file once and stops at the first match, without building the document, which
// for a large session would cost much memory just to learn its kind. It follows strings and
// nesting only. In {"a":{"x":1},"x":2} the inner "x" lies at depth 2 and is passed over; the outer
// one answers true.
bool json_has_top_member(const QString& path, const QString& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::string wanted = to_std(name);
    // Start is the state before the root, Key means that the next string at depth 1 names a
    // member, and Other that it is a value.
    enum class Expect { Start, Key, Other };
    Expect expect = Expect::Start;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    bool capturing = false;
    std::string key;
    bool key_escaped = false;
    QByteArray block;
    // The state is kept outside this loop, so a key or an escape that is cut by the end of a 1 MiB
    // block goes on in the next one.
    while (!(block = file.read(1 << 20)).isEmpty()) {
        for (const char c : block) {
            if (in_string) {
                // The length is bounded, so a damaged file with an endless string cannot fill the
                // memory.
                if (capturing && key.size() < 256)
                    key += c;
                // The character after a backslash is passed over whatever it is, so an escaped
                // quote does not end the string and the second of two backslashes does not escape
                // what follows.
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                    key_escaped = key_escaped || capturing;
                } else if (c == '"') {
                    in_string = false;
                    if (capturing) {
                        capturing = false;
                        key.pop_back(); // the closing quote
                        if (key_escaped) {
                            // A key spelt with escapes: decoded as the reader will decode it.
                            const Json decoded = Json::parse('"' + key + '"', nullptr, false);
                            if (decoded.is_string())
                                key = decoded.get<std::string>();
                        }
                        if (key == wanted)
                            return true;
                        // What follows a key is its value, so a string there is not taken for a
                        // name until the next comma at this depth.
                        expect = Expect::Other;
                    }
                }
                // Brackets, commas and spaces inside a string say nothing about the structure.
                continue;
            }
            switch (c) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                break;
            case '{':
                if (expect == Expect::Start && depth == 0)
                    expect = Expect::Key;
                else if (depth == 0)
                    return false;
                ++depth;
                break;
            case '[':
                // A root that is a list has no named members, so there is nothing to look for.
                if (depth == 0)
                    return false;
                ++depth;
                break;
            case '}':
            case ']':
                // The root has closed without the name. Anything after it is not read.
                if (--depth <= 0)
                    return false;
                break;
            case ',':
                // Commas deeper down part the members or elements of a nested value and leave the
                // state alone.
                if (depth == 1)
                    expect = Expect::Key;
                break;
            case '"':
                in_string = true;
                // Both tests are needed: the depth leaves out names of nested objects, and the
                // state leaves out strings that are values at the top level.
                capturing = depth == 1 && expect == Expect::Key;
                key.clear();
                key_escaped = false;
                break;
            default:
                // A bare character outside the root means that the file is not an object. Inside
                // it, colons, numbers and words are simply passed over.
                if (depth == 0)
                    return false;
                break;
            }
        }
    }
    // The file ended before the root closed, or it was empty.
    return false;
}

// Makes the application object, reads the arguments and either answers at once (help, version,
// usage error) or runs a command. Those answers return to the caller; after a command has run, the
// process ends here and nothing behind the call is reached.
int run_command(int argc, char** argv, CommandProgram program) {
    QCoreApplication app(argc, argv);
    // The data folder, where the history lives, is the window's.
    QCoreApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANIZATION));
    // Both names have to be set before default_history_path() is asked, since Qt builds the data
    // folder's path from them.
    QCoreApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    running_program = program;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() && program == CommandProgram::CommandLine) {
        // Nothing to do is a usage error here: there is no window to open instead.
        const QByteArray text = help_text({}, program).toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
        return EXIT_USAGE;
    }
    const ParsedCommand parsed = parse_command_line(arguments);
    const CommandOptions& options = parsed.options;
    // The options are used even with an error, to name the command in the hint: a mistake after
    // "check" points to that command's own help rather than the program's.
    if (!parsed.error.isEmpty()) {
        const QString prefix = options.command.isEmpty()
                                   ? program_name(program)
                                   : program_name(program) + QLatin1Char(' ') + options.command;
        // Both texts go into one call of arg(), which fills the places in a single pass. A "%1"
        // that the user typed and the error repeats is therefore left as it is.
        say(QStringLiteral("%1: %2\nTry '%1 --help' for more information.").arg(prefix, parsed.error));
        return EXIT_USAGE;
    }
    if (options.kind == CommandKind::Help || options.kind == CommandKind::Version) {
        const QByteArray text =
            (options.kind == CommandKind::Help ? help_text(options.command, program)
                                               : version_text(program) + QLatin1Char('\n'))
                .toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        // Help sent to a full disk or a closed pipe shows its failure in the flush, and the exit
        // status tells it.
        return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FILES;
    }
    catch_stop_signals();
    auto* run = new CommandRun(options);
    const int code = run->exec();
    // Every output is written, closed and in place, and what was downloaded is gone: the records
    // are left to the system, which takes them back at once (freeing a million of them one by one
    // takes a second).
    std::fflush(stdout);
    // _Exit() neither flushes the C streams nor runs destructors, so whatever is still buffered
    // has to go out before it.
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace queldrax
