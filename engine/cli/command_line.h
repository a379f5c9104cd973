#pragma once

#include "verify/link_probe.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace queldrax {

// What the program does when its first argument names a command: check a list's links, convert
// lists, or tell the links' history, without a window; or say how it is used or which version it
// is.
enum class CommandKind { Check, Convert, History, Help, Version };

// The exit statuses of the commands.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1; // the verification itself failed
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_FILES = 3;  // an input that cannot be read, an output that cannot be written
inline constexpr int EXIT_SHRANK = 4; // the source has far fewer rows than the previous download
inline constexpr int EXIT_STOPPED = 130;

struct CommandOptions {
    CommandKind kind = CommandKind::Help;
    QString command;    // "check", "convert", "history", or empty for the program's own help
    QStringList inputs; // files, folders and http(s) links, in merge order
    QString output;     // -o: the working rows (check), everything (convert)
    QString dead;       // --dead: the rows that are Dead or Bad URL
    QString unchecked;  // --unchecked: the rows never contacted, and after a stop those left unchecked
    QString verdicts;   // "-": standard output
    QString report;
    bool dedupe = false;
    bool quiet = false;
    int parallel = 16;
    int per_host = 4;
    VerifyDepth depth = VerifyDepth::Link;
    // A recipe replayed on the rows after reading (its dead-row rule after the verdicts).
    QString recipe;
    // The previous download: the rows compared with it (the changes on standard output), a
    // shrunken source refused unless accepted, and the file replaced after an accepted run.
    // A provider account as an input: its address, user, a file holding the password (never the
    // password itself), the kinds and categories to read, and whether series become episodes.
    QString provider;
    QString provider_user;
    QString password_file;
    QString provider_kinds = QStringLiteral("live");
    QString provider_categories;
    QString provider_agent;
    bool no_expand = false;
    // check: the links of one provider (the account's, or every link without --provider) at most
    // this many at once, whatever the account says; the pause between two of its connections.
    std::optional<int> provider_limit;
    int provider_pause_ms = 2000;
    QString previous;
    bool update_previous = false;
    bool accept_shrink = false;
    // The verdicts' history: its file (empty: the data folder's), or none at all.
    QString history;
    bool no_history = false;
    // check: a dead row whose link worked within these days goes to -o (0: none does).
    int keep_recent_days = 3;
    // history: links checked within these days (0: any), the form, and pruning.
    int since_days = 0;
    bool json = false;
    std::optional<int> prune_days;
};

struct ParsedCommand {
    CommandOptions options;
    QString error; // a usage error in one line; empty when the command line is sound
};

// Whether the arguments (the program's name left out) ask for a command rather than the window.
bool is_command(const QStringList& arguments);

// Reads the arguments after the program's name. Options may stand before, between and after the
// inputs ("--name value", "--name=value", "-o value", "-ovalue"); "--" ends the options.
ParsedCommand parse_command_line(const QStringList& arguments);

// The forms an output file takes, by the end of its name.
enum class OutputForm { Playlist, Session, Rows };
std::optional<OutputForm> output_form(const QString& path);

// The programs that run the commands: the desktop program, which opens the window when no command
// is named, and the command line alone, for machines without a display.
enum class CommandProgram { Desktop, CommandLine };
QString program_name(CommandProgram program);

QString version_text(CommandProgram program = CommandProgram::Desktop);
// The help of a command ("check", "convert"), or of the program when empty.
QString help_text(const QString& command, CommandProgram program = CommandProgram::Desktop);

} // namespace queldrax
