/*
 * Turns the arguments of the program into a CommandOptions or one usage error, and holds the usage
 * and version texts. parse_command_line takes the command from the first argument, looks up each
 * later option in that command's table and hands its value to take_option, which checks it alone.
 * Rules that span several options come after the loop, when everything has been gathered, and end
 * with the check of the output paths. Functions report an error as a non-empty message, and the
 * first one found is kept. A new option needs an entry in a table, a branch in take_option and a
 * line in the help text.
 */
#include "cli/command_line.h"

#include "io/playlist_reader.h"
#include "provider/provider_import.h"

#include <QDir>
#include <QFileInfo>

namespace queldrax {

namespace {

// The command words are compared exactly, case included, so 'Check' is not a command.
const QString CHECK = QStringLiteral("check");
const QString CONVERT = QStringLiteral("convert");
const QString HISTORY = QStringLiteral("history");

// An option of a command: its long name, its short letter (if any), whether it takes a value.
struct KnownOption {
    // Without the leading dashes. This is also the name take_option receives when the option was
    // given by its letter.
    QString name;
    // A null QChar when the option has no short form; find_option must not match on that value.
    QChar letter;
    // Decides how the parser reads what follows: true makes it take the next argument when no
    // value is attached, false makes an attached value an error.
    bool takes_value = false;
};

// The options both check and convert take: the inputs' rules and a provider account.
std::vector<KnownOption> shared_options() {
    return {
        {QStringLiteral("output"), QLatin1Char('o'), true},
        {QStringLiteral("dedupe"), {}, false},
        {QStringLiteral("recipe"), {}, true},
        {QStringLiteral("previous"), {}, true},
        {QStringLiteral("update-previous"), {}, false},
        {QStringLiteral("accept-shrink"), {}, false},
        {QStringLiteral("provider"), {}, true},
        {QStringLiteral("user"), {}, true},
        {QStringLiteral("password-file"), {}, true},
        {QStringLiteral("kinds"), {}, true},
        {QStringLiteral("categories"), {}, true},
        {QStringLiteral("user-agent"), {}, true},
        {QStringLiteral("no-expand"), {}, false},
        {QStringLiteral("quiet"), QLatin1Char('q'), false},
        {QStringLiteral("help"), QLatin1Char('h'), false},
    };
}

// The tables are built on the first call and live until the program ends, so the pointers
// find_option gives into them stay valid. A kind other than Check or History gets the table of
// convert.
const std::vector<KnownOption>& options_of(CommandKind kind) {
    // A lambda builds this table because the options of check are appended to the shared ones,
    // which a plain initializer list cannot do.
    static const std::vector<KnownOption> check = [] {
        std::vector<KnownOption> known = shared_options();
        known.insert(known.end(), {
                                      {QStringLiteral("dead"), {}, true},
                                      {QStringLiteral("unchecked"), {}, true},
                                      {QStringLiteral("verdicts"), {}, true},
                                      {QStringLiteral("report"), {}, true},
                                      {QStringLiteral("parallel"), {}, true},
                                      {QStringLiteral("per-host"), {}, true},
                                      {QStringLiteral("depth"), {}, true},
                                      {QStringLiteral("history"), {}, true},
                                      {QStringLiteral("no-history"), {}, false},
                                      {QStringLiteral("keep-recent-days"), {}, true},
                                      {QStringLiteral("provider-limit"), {}, true},
                                      {QStringLiteral("provider-pause"), {}, true},
                                  });
        return known;
    }();
    // History takes none of the shared options except help, which it lists itself, so 'history
    // --quiet' is an unknown option.
    static const std::vector<KnownOption> history = {
        {QStringLiteral("history"), {}, true},
        {QStringLiteral("since"), {}, true},
        {QStringLiteral("format"), {}, true},
        {QStringLiteral("prune"), {}, true},
        {QStringLiteral("help"), QLatin1Char('h'), false},
    };
    static const std::vector<KnownOption> convert = shared_options();
    return kind == CommandKind::Check ? check : kind == CommandKind::History ? history : convert;
}

// Looks an option up by its long name or its letter; the parser fills in one of the two. Names
// must match in full, so --out does not find --output. Gives null when the command does not know
// the option.
const KnownOption* find_option(CommandKind kind, const QString& name, QChar letter) {
    // Both guards matter. For an unknown long name the letter is null, and without the isNull test
    // it would equal the null letter of the first entry that has no short form, so --bogus would
    // be taken for --dedupe.
    for (const KnownOption& known : options_of(kind))
        if ((!name.isEmpty() && known.name == name) || (!letter.isNull() && known.letter == letter))
            return &known;
    return nullptr;
}

// Reads a count of connections from 1 to 64. '64' gives 64, while '0', '65', '4x' and a number too
// large for an int give nothing. The error messages and the help text state the same range and
// must change with it.
std::optional<int> links_at_once(const QString& text) {
    bool whole = false;
    const int value = text.toInt(&whole);
    if (!whole || value < 1 || value > 64)
        return std::nullopt;
    return value;
}

// A number of days: a whole number from 0 to ten years.
std::optional<int> days_value(const QString& text) {
    // toInt clears whole for text that is not a number or does not fit an int, so '7d' is refused
    // and not read as 7. Zero is a valid answer, which is why the result is an optional and not a
    // number with a special value.
    bool whole = false;
    const int value = text.toInt(&whole);
    if (!whole || value < 0 || value > 3650)
        return std::nullopt;
    return value;
}

// Gives two spellings of one path the same key. With /work as the current folder, 'a.m3u',
// './a.m3u' and 'out/../a.m3u' all become '/work/a.m3u'. The file need not exist, as an output
// often does not yet.
QString same_file_key(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Sets one option; gives the usage error, or nothing.
QString take_option(CommandOptions& options, const QString& name, const QString& value) {
    // The name comes from the option table, and value is empty for an option that takes none.
    // Where an option simply assigns, giving it again replaces the earlier value. A name without a
    // branch here falls through to the end and is ignored without an error.
    if (name == QStringLiteral("output"))
        options.output = value;
    else if (name == QStringLiteral("dead"))
        options.dead = value;
    else if (name == QStringLiteral("unchecked"))
        options.unchecked = value;
    else if (name == QStringLiteral("verdicts"))
        options.verdicts = value;
    else if (name == QStringLiteral("report"))
        options.report = value;
    else if (name == QStringLiteral("dedupe"))
        options.dedupe = true;
    else if (name == QStringLiteral("quiet"))
        options.quiet = true;
    else if (name == QStringLiteral("history"))
        options.history = value;
    else if (name == QStringLiteral("recipe"))
        options.recipe = value;
    else if (name == QStringLiteral("provider"))
        options.provider = value;
    else if (name == QStringLiteral("user"))
        options.provider_user = value;
    else if (name == QStringLiteral("password-file"))
        options.password_file = value;
    else if (name == QStringLiteral("kinds")) {
        // Parsed here only to refuse a bad list early, with the parser's own reason. The text is
        // what gets stored, not the parsed result.
        QString why;
        if (!parse_provider_kinds(value, &why))
            return QStringLiteral("--kinds: %1").arg(why);
        options.provider_kinds = value;
    } else if (name == QStringLiteral("categories")) {
        // Each value is checked alone before it is joined to the earlier ones, so the message
        // concerns the argument just given.
        QString why;
        if (!parse_provider_categories(value, &why))
            return QStringLiteral("--categories: %1").arg(why);
        // Repeating the option adds to the list: --categories live:News --categories vod:Action
        // ends as 'live:News;vod:Action'. The semicolon is left out before the first value.
        options.provider_categories +=
            (options.provider_categories.isEmpty() ? QString() : QStringLiteral(";")) + value;
    } else if (name == QStringLiteral("user-agent"))
        options.provider_agent = value;
    else if (name == QStringLiteral("no-expand"))
        options.no_expand = true;
    else if (name == QStringLiteral("previous"))
        options.previous = value;
    else if (name == QStringLiteral("update-previous"))
        options.update_previous = true;
    else if (name == QStringLiteral("accept-shrink"))
        options.accept_shrink = true;
    else if (name == QStringLiteral("no-history"))
        options.no_history = true;
    else if (name == QStringLiteral("keep-recent-days") || name == QStringLiteral("since") ||
             name == QStringLiteral("prune")) {
        // Three options share the range and the message; name tells which field receives the
        // number.
        const std::optional<int> days = days_value(value);
        if (!days)
            return QStringLiteral("--%1 takes a number of days from 0 to 3650, not '%2'").arg(name, value);
        if (name == QStringLiteral("keep-recent-days"))
            options.keep_recent_days = *days;
        else if (name == QStringLiteral("since"))
            options.since_days = *days;
        else
            options.prune_days = *days;
    } else if (name == QStringLiteral("format")) {
        // Checked first, so the comparison below needs to tell only two values apart. A later
        // --format tsv sets json back to false.
        if (value != QStringLiteral("tsv") && value != QStringLiteral("json"))
            return QStringLiteral("--format is 'tsv' or 'json', not '%1'").arg(value);
        options.json = value == QStringLiteral("json");
    } else if (name == QStringLiteral("parallel") || name == QStringLiteral("per-host")) {
        // The conditional below yields the field itself, not a copy, so one assignment serves both
        // options.
        const std::optional<int> count = links_at_once(value);
        if (!count)
            return QStringLiteral("--%1 takes a whole number from 1 to 64, not '%2'").arg(name, value);
        (name == QStringLiteral("parallel") ? options.parallel : options.per_host) = *count;
    } else if (name == QStringLiteral("provider-limit")) {
        // The same range as --parallel, but kept in a field of its own.
        const std::optional<int> count = links_at_once(value);
        if (!count)
            return QStringLiteral("--provider-limit takes a whole number from 1 to 64, not '%1'").arg(value);
        options.provider_limit = *count;
    } else if (name == QStringLiteral("provider-pause")) {
        // The range test is written as a negated 'inside the range' so that it refuses a NaN too:
        // comparisons with NaN are false, and a test for below 0 or above 60 would let it through.
        bool number = false;
        const double seconds = value.toDouble(&number);
        if (!number || !(seconds >= 0.0 && seconds <= 60.0))
            return QStringLiteral("--provider-pause takes seconds from 0 to 60, not '%1'").arg(value);
        // Adding 0.5 before the cast rounds to the nearest millisecond, where the cast alone would
        // cut off. 0.0126 s is 12.6 ms, becomes 13.1 and is stored as 13.
        options.provider_pause_ms = static_cast<int>(seconds * 1000.0 + 0.5);
    } else if (name == QStringLiteral("depth")) {
        if (value != QStringLiteral("link") && value != QStringLiteral("stream"))
            return QStringLiteral("--depth is 'link' or 'stream', not '%1'").arg(value);
        options.depth = value == QStringLiteral("stream") ? VerifyDepth::Stream : VerifyDepth::Link;
    }
    return {};
}

// Checks the files the run is to write: each needs a name that tells its form, where the form
// depends on the name, and no two may be the same file. Gives the first error in the order of the
// list, or nothing.
QString check_outputs(const CommandOptions& options) {
    // --previous counts as an output only when --update-previous will replace it; otherwise it
    // gets an empty path, which the loop skips.
    const std::vector<std::pair<QString, QString>> files = {
        {QStringLiteral("--output"), options.output},
        {QStringLiteral("--dead"), options.dead},
        {QStringLiteral("--unchecked"), options.unchecked},
        {QStringLiteral("--report"), options.report},
        {QStringLiteral("--verdicts"), options.verdicts},
        {QStringLiteral("--previous"), options.update_previous ? options.previous : QString()},
    };
    QStringList seen;
    for (const auto& [name, path] : files) {
        if (path.isEmpty())
            continue;
        // Standard output has no file name, so after this test '-' skips both the check of the
        // form and the search for duplicates.
        if (path == QStringLiteral("-")) {
            if (name != QStringLiteral("--verdicts"))
                return QStringLiteral("only --verdicts writes to standard output ('-')");
            continue;
        }
        // The report and the verdicts have one fixed form each, so they may have any name. The
        // other outputs are written in the form their name asks for.
        if (name != QStringLiteral("--report") && name != QStringLiteral("--verdicts") && !output_form(path))
            return QStringLiteral("cannot tell the form of '%1' from its name: end it in .m3u, .m3u8, "
                                  ".session.json or .json")
                .arg(path);
        // Compared by key and not as typed, so '-o a.m3u --dead ./a.m3u' is refused instead of
        // having one output overwrite the other.
        const QString key = same_file_key(path);
        if (seen.contains(key))
            return QStringLiteral("'%1' is given for two outputs").arg(path);
        seen << key;
    }
    return {};
}

} // namespace

// Tells whether the first argument asks for a command. A playlist name gives false, and so does
// './check', because the whole argument must match. No arguments also give false, while
// parse_command_line reads an empty list as a request for help.
bool is_command(const QStringList& arguments) {
    if (arguments.isEmpty())
        return false;
    const QString& first = arguments.front();
    return first == CHECK || first == CONVERT || first == HISTORY || first == QStringLiteral("--help") ||
           first == QStringLiteral("-h") || first == QStringLiteral("--version");
}

// Gives the options read, or a usage error in parsed.error; with an error set, the options may be
// only partly filled. An error does not end the loop, because a --help further on still takes
// precedence.
ParsedCommand parse_command_line(const QStringList& arguments) {
    ParsedCommand parsed;
    CommandOptions& options = parsed.options;
    // The empty list must be tested first, since front() needs an element. options.command stays
    // unset on this path, and help_text answers an empty command with the general text.
    if (arguments.isEmpty() || arguments.front() == QStringLiteral("--help") ||
        arguments.front() == QStringLiteral("-h")) {
        options.kind = CommandKind::Help;
        return parsed;
    }
    if (arguments.front() == QStringLiteral("--version")) {
        options.kind = CommandKind::Version;
        return parsed;
    }
    if (arguments.front() != CHECK && arguments.front() != CONVERT && arguments.front() != HISTORY) {
        parsed.error = QStringLiteral("unknown command '%1'").arg(arguments.front());
        return parsed;
    }
    // The word is kept beside the kind because a later --help changes kind to Help; command then
    // still tells whose help was asked for.
    options.command = arguments.front();
    options.kind = options.command == CHECK     ? CommandKind::Check
                   : options.command == HISTORY ? CommandKind::History
                                                : CommandKind::Convert;

    // Set by a bare '--'. Everything after it is an input, so 'check -- -list.m3u' reads a file
    // whose name starts with a dash.
    bool options_end = false;
    bool help = false;
    QString error;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone '-' is an input and not an option. Handling it here also ensures that a short
        // option below has at least two characters.
        if (options_end || argument == QStringLiteral("-") || !argument.startsWith(QLatin1Char('-'))) {
            options.inputs << argument;
            continue;
        }
        if (argument == QStringLiteral("--")) {
            options_end = true;
            continue;
        }
        QString name;
        QChar letter;
        // An optional, to tell a missing value from an empty one: '--output' may take the next
        // argument, while '--output=' has a value, which is refused below as empty.
        std::optional<QString> value;
        if (argument.startsWith(QStringLiteral("--"))) {
            name = argument.mid(2);
            if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
                value = name.mid(equals + 1);
                name.truncate(equals);
            }
        } else {
            // The rest of a short option is its value: '-oout.m3u' sets the output to 'out.m3u'.
            // Letters therefore cannot be joined, and '-qh' is refused because -q takes no value.
            letter = argument.at(1);
            if (argument.size() > 2)
                value = argument.mid(2);
        }
        // The table of the current command is searched, so an option of another command is unknown
        // here: 'convert --dead x.m3u' is an error.
        const KnownOption* known = find_option(options.kind, name, letter);
        if (!known) {
            if (error.isEmpty())
                error = QStringLiteral("unknown option '%1'").arg(argument);
            continue;
        }
        // Comes before the checks of the value, and only sets a flag so that the remaining
        // arguments are still read.
        if (known->name == QStringLiteral("help")) {
            help = true;
            continue;
        }
        if (known->takes_value && !value) {
            if (i + 1 >= arguments.size()) {
                if (error.isEmpty())
                    error = QStringLiteral("--%1 needs a value").arg(known->name);
                continue;
            }
            // The next argument is taken whatever it looks like, which lets '--password-file -'
            // work. It also means that '-o --help' names an output and does not ask for help.
            value = arguments[++i];
        }
        if (!known->takes_value && value) {
            if (error.isEmpty())
                error = QStringLiteral("--%1 takes no value").arg(known->name);
            continue;
        }
        // Catches '--output=' as well as an empty argument after the option. An empty field stands
        // for 'not given' in the checks below, so an empty value must not get that far.
        if (known->takes_value && value->isEmpty()) {
            if (error.isEmpty())
                error = QStringLiteral("--%1 needs a value").arg(known->name);
            continue;
        }
        // Called even after an earlier error; its message is then dropped, as only the first is
        // reported.
        const QString taken = take_option(options, known->name, value.value_or(QString()));
        if (error.isEmpty())
            error = taken;
    }
    // Help wins over errors gathered in the loop: 'check --bogus --help' returns with kind Help
    // and no error.
    if (help) {
        options.kind = CommandKind::Help;
        return parsed;
    }
    // History returns from this block because the checks below concern outputs, a provider and the
    // previous download, for which it has no options. It also needs no input, unlike the other two
    // commands.
    if (options.kind == CommandKind::History) {
        // Every link when no playlist is named; pruning names none.
        if (error.isEmpty() && options.prune_days && !options.inputs.isEmpty())
            error = QStringLiteral("--prune takes no playlist");
        parsed.error = error;
        return parsed;
    }
    // From here on each check runs only while there is no error, so their order decides which
    // message is shown when several rules are broken.
    if (error.isEmpty() && options.no_history && !options.history.isEmpty())
        error = QStringLiteral("--history and --no-history cannot go together");
    // The address is parsed first because the other checks need what it contains. The user name
    // may come from --user or from the address, but the password only from the file, so an address
    // that carries one is refused even when --password-file is given.
    if (error.isEmpty() && !options.provider.isEmpty()) {
        const std::optional<ProviderAddress> account = parse_provider_address(options.provider);
        if (!account)
            error = QStringLiteral("--provider names no server: '%1'").arg(options.provider);
        else if (options.provider_user.isEmpty() && account->user.isEmpty())
            error = QStringLiteral("--provider needs --user");
        else if (options.password_file.isEmpty())
            error = QStringLiteral(
                "--provider needs --password-file FILE ('-' for standard input); a password is "
                "never given on the command line");
        else if (!account->password.isEmpty())
            error = QStringLiteral("--provider must not carry the password; give it in --password-file");
    }
    // These describe an account and have no use without one. Refusing them reports a forgotten
    // --provider instead of running without the account.
    if (error.isEmpty() && options.provider.isEmpty() &&
        (!options.provider_user.isEmpty() || !options.password_file.isEmpty() ||
         !options.provider_categories.isEmpty()))
        error = QStringLiteral("--user, --password-file and --categories go with --provider");
    // An account counts as an input, so a run may name a provider and no playlist.
    if (error.isEmpty() && options.inputs.isEmpty() && options.provider.isEmpty())
        error = QStringLiteral("no playlist given");
    // Only convert must have an output file; check may run without one.
    if (error.isEmpty() && options.kind == CommandKind::Convert && options.output.isEmpty())
        error = QStringLiteral("convert needs an output: -o FILE");
    if (error.isEmpty() && options.update_previous && options.previous.isEmpty())
        error = QStringLiteral("--update-previous needs --previous FILE");
    // The list of changes and the verdicts would be mixed on one stream, and a reader could not
    // tell their lines apart.
    if (error.isEmpty() && !options.previous.isEmpty() && options.verdicts == QStringLiteral("-"))
        error = QStringLiteral(
            "--previous lists the changes on standard output: --verdicts cannot write there too");
    // The form matters even when the previous download is only read. check_outputs looks at this
    // path only with --update-previous, so it is tested here for both cases.
    if (error.isEmpty() && !options.previous.isEmpty() && !output_form(options.previous))
        error = QStringLiteral("cannot tell the form of '%1' from its name: end it in .m3u, .m3u8, "
                               ".session.json or .json")
                    .arg(options.previous);
    // Runs last, when the options have passed the other rules.
    if (error.isEmpty())
        error = check_outputs(options);
    parsed.error = error;
    return parsed;
}

// Tells the form from the end of the file name, ignoring case; folders in the path do not count.
// 'TV.M3U8' is a playlist, 'lists.m3u/tv' gives nothing, and so does 'tv.m3u.txt'.
std::optional<OutputForm> output_form(const QString& path) {
    const QString name = QFileInfo(path).fileName().toLower();
    if (name.endsWith(QStringLiteral(".m3u")) || name.endsWith(QStringLiteral(".m3u8")))
        return OutputForm::Playlist;
    // Must come before the test for '.json', which a session's name passes too: 'tv.session.json'
    // would otherwise be taken for a row file.
    if (name.endsWith(QStringLiteral(".session.json")))
        return OutputForm::Session;
    if (name.endsWith(QStringLiteral(".json")))
        return OutputForm::Rows;
    return std::nullopt;
}

// The name the user types, which differs between the two programs. The usage and version texts are
// built with it.
QString program_name(CommandProgram program) {
    return program == CommandProgram::CommandLine ? QStringLiteral("queldrax-cli")
                                                  : QStringLiteral("queldrax");
}

// QStringLiteral accepts only a string literal, so QUELDRAX_VERSION has to be defined as a quoted
// string when this is compiled.
QString version_text(CommandProgram program) {
    return QStringLiteral("%1 %2").arg(program_name(program), QStringLiteral(QUELDRAX_VERSION));
}

// The options of a provider account, which check and convert share.
const QString PROVIDER_HELP =
    QStringLiteral("      --provider URL  read an Xtream Codes account as an input: the server (a host,\n"
                   "                      http://host:port, a sub-path or a player_api.php link)\n"
                   "      --user U        the account's user name\n"
                   "      --password-file FILE  the password, on the first line of a file only you can\n"
                   "                      read, or '-' for standard input (never on the command line)\n"
                   "      --kinds K       live, vod and series, comma-separated (default live)\n"
                   "      --categories C  only these categories: live:News,Sports;vod:Action\n"
                   "      --no-expand     keep one xtream://series/ row per series (JSON outputs carry\n"
                   "                      it, playlists leave it out) instead of its episodes\n"
                   "      --user-agent UA sent on every request to the account's server\n");

// The options of the previous download, which check and convert share.
const QString PREVIOUS_HELP =
    QStringLiteral("      --previous FILE the previous download: the rows read are compared with it and\n"
                   "                      the changes written to standard output, one a line:\n"
                   "                      added|removed|changed, key, name, link (tab-separated)\n"
                   "      --update-previous  replace --previous FILE by this download after the run\n"
                   "      --accept-shrink take a download that is empty or has less than half the rows\n"
                   "                      of --previous FILE\n");

// Gives the help of one command, or the general text for any other word, the empty one included.
// The defaults and ranges in these texts are written by hand, so a change to a limit such as 1 to
// 64 in links_at_once must be repeated here.
QString help_text(const QString& command, CommandProgram program) {
    const QString name = program_name(program);
    // %1 is the program name, %2 the options of the previous download and %3 those of a provider.
    // One arg() call fills all three, so a percent sign in an inserted text is not taken for
    // another place to fill.
    if (command == CHECK)
        return QStringLiteral(
                   "Usage: %1 check [OPTIONS] PLAYLIST...\n"
                   "Reads the playlists (files, folders, http or https links; merged in the order given),\n"
                   "checks every link and writes what is asked for. Needs no display.\n"
                   "\n"
                   "  -o, --output FILE   the rows whose link works, with everything they carry, and\n"
                   "                      the rows whose link cannot be checked (udp, rtp, rtmp, mms,\n"
                   "                      xtream) unless they are marked Bad URL or Dead\n"
                   "      --dead FILE     the rows that are Dead or Bad URL\n"
                   "      --unchecked FILE the rows never contacted: links that cannot be checked and,\n"
                   "                      after a stop, the rows left unchecked\n"
                   "      --verdicts FILE one line per row: link, verdict and reason, tab-separated\n"
                   "                      ('-' for standard output)\n"
                   "      --report FILE   a JSON report: options, times, counts and every row's verdict\n"
                   "      --dedupe        drop rows with the same link, name and group as an earlier row\n"
                   "      --recipe FILE   replay the rules of a .recipe.json file on the rows after reading\n"
                   "                      (its dead-row rule after the verdicts)\n"
                   "%2"
                   "      --parallel N    links checked at once, 1 to 64 (default 16)\n"
                   "      --per-host N    connections to one host at once, 1 to 64 (default 4)\n"
                   "      --depth D       'link': the link answers (default); 'stream': what it serves "
                   "plays\n"
                   "      --history FILE  record the verdicts in this history file instead of the data\n"
                   "                      folder's history.sqlite\n"
                   "      --no-history    record nothing\n"
                   "      --keep-recent-days N  a dead row whose link worked in the last N days goes to\n"
                   "                      -o, not to --dead (default 3; 0: none)\n"
                   "%3"
                   "      --provider-limit N  check one provider's links at most N at once (with\n"
                   "                      --provider: instead of the account's free connections, also\n"
                   "                      when none is free; without: every http(s) link); a link\n"
                   "                      refused with 509, 401 or 403 at the limit stays Unverified\n"
                   "                      (\"provider connection limit reached\", in --unchecked)\n"
                   "      --provider-pause S  seconds between two connections to the provider (default 2)\n"
                   "  -q, --quiet         no progress on standard error\n"
                   "  -h, --help          this help\n"
                   "\n"
                   "Output forms by the end of the name: .m3u or .m3u8 a playlist, .session.json a\n"
                   "session, any other .json a JSON row file.\n"
                   "A .json input with a \"current_path\" member is read as a session.\n"
                   "\n"
                   "Exit status: 0 the run finished (whatever the verdicts), 2 a usage error, 3 an input\n"
                   "that cannot be read, an output that cannot be written, or an account without a free\n"
                   "connection (unless --provider-limit is given), 4 the source shrank (an\n"
                   "empty download, or less than half of --previous FILE; nothing written), 130 stopped\n"
                   "by SIGINT or SIGTERM (the outputs hold the verdicts gathered so far).\n")
            .arg(name, PREVIOUS_HELP, PROVIDER_HELP);
    // %1 occurs twice, and the single arg() call replaces both.
    if (command == HISTORY)
        return QStringLiteral(
                   "Usage: %1 history [OPTIONS] [PLAYLIST...]\n"
                   "       %1 history [--history FILE] --prune DAYS\n"
                   "Tells what the recorded checks say of each link of the playlists, or of every link\n"
                   "the history knows: tab-separated columns link, first_seen, last_checked,\n"
                   "last_working, checks_7, working_7, checks_30, working_30 and streak (working checks\n"
                   "in a row, or failed ones as a negative number). Links are shown without their\n"
                   "account details.\n"
                   "\n"
                   "      --history FILE  the history file (default: history.sqlite in the data folder)\n"
                   "      --since DAYS    only links checked in the last DAYS days\n"
                   "      --format F      'tsv' (default) or 'json'\n"
                   "      --prune DAYS    delete the checks older than DAYS days and compact the file\n"
                   "  -h, --help          this help\n"
                   "\n"
                   "Exit status: 0 done, 2 a usage error, 3 a playlist or history file that cannot be\n"
                   "read, or an output that cannot be written.\n")
            .arg(name);
    // Uses the same two shared blocks as check, so an edit to either of them changes both help
    // texts.
    if (command == CONVERT)
        return QStringLiteral(
                   "Usage: %1 convert [OPTIONS] INPUT... -o OUTPUT\n"
                   "Reads the playlists (files, folders, http or https links; merged in the order given)\n"
                   "and writes them in the form OUTPUT's name asks for, keeping everything they carry.\n"
                   "\n"
                   "  -o, --output FILE   .m3u or .m3u8 a playlist, .session.json a session, any other\n"
                   "                      .json a JSON row file\n"
                   "      --dedupe        drop rows with the same link, name and group as an earlier row\n"
                   "      --recipe FILE   replay the rules of a .recipe.json file on the rows after reading\n"
                   "%2"
                   "%3"
                   "  -q, --quiet         nothing on standard error but failures\n"
                   "  -h, --help          this help\n"
                   "\n"
                   "Exit status: 0 done, 2 a usage error, 3 an input that cannot be read or an output\n"
                   "that cannot be written, 4 the source shrank (an empty download, or less than half\n"
                   "of --previous FILE; nothing written), 130 stopped by SIGINT or SIGTERM (nothing\n"
                   "written).\n")
            .arg(name, PREVIOUS_HELP, PROVIDER_HELP);
    // The general texts differ by program: this one offers commands only, while the one below also
    // covers opening the window with a file or folder.
    if (program == CommandProgram::CommandLine)
        return QStringLiteral(
            "Usage: queldrax-cli check [OPTIONS] PLAYLIST...\n"
            "       queldrax-cli convert [OPTIONS] INPUT... -o OUTPUT\n"
            "       queldrax-cli history [OPTIONS] [PLAYLIST...]\n"
            "       queldrax-cli --version\n"
            "\n"
            "Checks and converts playlists without a display; the desktop program is queldrax.\n"
            "'queldrax-cli check --help', 'queldrax-cli convert --help' and 'queldrax-cli history\n"
            "--help' tell more.\n");
    // The last line of this text relies on is_command comparing the whole argument: './check' is
    // not equal to 'check', so it is not taken for the command.
    return QStringLiteral("Usage: queldrax [FILE|FOLDER]\n"
                          "       queldrax check [OPTIONS] PLAYLIST...\n"
                          "       queldrax convert [OPTIONS] INPUT... -o OUTPUT\n"
                          "       queldrax history [OPTIONS] [PLAYLIST...]\n"
                          "       queldrax --version\n"
                          "\n"
                          "Without a command the window opens, with the playlist file or folder given.\n"
                          "'queldrax check --help', 'queldrax convert --help' and 'queldrax history --help'\n"
                          "tell more.\n"
                          "A file named like a command opens in the window as ./check or ./history.\n");
}

} // namespace queldrax
