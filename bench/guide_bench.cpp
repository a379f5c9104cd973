// Reads XMLTV guides and a playlist as the window does, then times the guide states of every row
// and the guide-id suggestions, and prints the figures:
//   guide_bench [--json] [--suggestions FILE] GUIDE... PLAYLIST
// With --json the last line is one JSON object (read_s, peak_mb, channels, programmes, states_s,
// suggest_s, guide, no_guide, no_id, suggested, ambiguous); --suggestions writes
// "url<TAB>suggested channel id" for every row with one suggestion.
#include "guide.h"
#include "io/file_writer.h"
#include "io/guide_reader.h"
#include "io/load_normalization.h"
#include "peak_memory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

using namespace queldrax;

// Guides are read and merged into one Guide, which is sealed before the playlist's records are
// matched against it, first for states and then for suggestions. One timer serves all three
// measured phases, so it is restarted before each of the later two. Figures for a reader go to
// standard error, which leaves standard output to the JSON line. A usage error returns 2, and a
// failed read or write returns 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool json = false;
    QString suggestions_path;
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--json"))
            json = true;
        else if (arguments[i] == QStringLiteral("--suggestions") && i + 1 < arguments.size())
            suggestions_path = arguments[++i];
        else
            files << arguments[i];
    }
    // Two names are the least that leave a guide once the playlist is taken off the end: a.xml
    // b.xml list.m3u gives two guides and the playlist list.m3u.
    if (files.size() < 2) {
        std::fprintf(stderr, "usage: guide_bench [--json] [--suggestions FILE] GUIDE... PLAYLIST\n");
        return 2;
    }
    const QString playlist = files.takeLast();

    QElapsedTimer timer;
    timer.start();
    Guide guide;
    // Computed once, so that every guide is read with the same bound even if the clock moves on
    // between files.
    const qint64 bound = guide_skip_bound(QDateTime::currentDateTime());
    for (const QString& file : files) {
        Guide one;
        GuideReadCounts counts;
        const ReadError error = read_guide_file(file, one, bound, &counts);
        if (!error.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message));
            return 1;
        }
        // Merging and the sealing below fall inside read_s, so the figure covers more than
        // parsing.
        guide.merge(std::move(one));
    }
    guide.seal();
    const double read_s = timer.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "guide: %zu channels, %zu programmes read in %.2f s (%.0f MB held)\n",
                 guide.channels().size(), guide.programmes().size(), read_s,
                 static_cast<double>(guide.memory_bytes()) / 1048576.0);

    NormalizedLoad loaded = read_and_prepare_channels(playlist);
    if (!loaded.error.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error.message));
        return 1;
    }
    const ChannelList& records = loaded.records;

    // The restart keeps the playlist's loading out of the states' time.
    timer.restart();
    const std::vector<GuideState> states = guide_states(records, guide);
    const double states_s = timer.nsecsElapsed() / 1e9;
    std::size_t counts[3] = {0, 0, 0};
    // The state's numeric value is the index, so the enum must stay within 0 to 2 and in the order
    // printed below: Guide, No Guide, No ID.
    for (GuideState state : states)
        ++counts[static_cast<int>(state)];

    timer.restart();
    const std::vector<GuideSuggestion> suggestions = suggest_guide_ids(records, guide);
    const double suggest_s = timer.nsecsElapsed() / 1e9;
    std::size_t suggested = 0;
    std::size_t ambiguous = 0;
    std::string lines;
    for (const GuideSuggestion& suggestion : suggestions) {
        if (suggestion.candidates.size() == 1) {
            ++suggested;
            // Both row and candidate are positions, into records and the guide's channels, so
            // neither list may change after the suggestions are made.
            lines += records[suggestion.row]->text("url") + '\t' +
                     guide.channels()[suggestion.candidates[0]].id + '\n';
        } else {
            ++ambiguous;
        }
    }
    if (!suggestions_path.isEmpty()) {
        if (const WriteResult written = write_file_atomically(suggestions_path, lines); !written.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(written.error));
            return 1;
        }
    }
    std::fprintf(stderr, "%zu rows: Guide %zu, No Guide %zu, No ID %zu; states in %.3f s\n", records.size(),
                 counts[0], counts[1], counts[2], states_s);
    std::fprintf(stderr, "suggestions: %zu, ambiguous %zu, in %.3f s; peak %.0f MB\n", suggested, ambiguous,
                 suggest_s, peak_mb());
    // Every value is a number, so the object can be printed without escaping.
    if (json)
        std::printf(
            "{\"read_s\": %.3f, \"peak_mb\": %.0f, \"channels\": %zu, \"programmes\": %zu, \"states_s\": "
            "%.4f, "
            "\"suggest_s\": %.4f, \"guide\": %zu, \"no_guide\": %zu, \"no_id\": %zu, \"suggested\": %zu, "
            "\"ambiguous\": %zu}\n",
            read_s, peak_mb(), guide.channels().size(), guide.programmes().size(), states_s, suggest_s,
            counts[0], counts[1], counts[2], suggested, ambiguous);
    return 0;
}
