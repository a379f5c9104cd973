#pragma once

#include "channel.h"
#include "io/playlist_reader.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <thread>

namespace queldrax {

// Reads playlist files, or one session file, on a thread of its own, so that the window keeps
// painting while a list of a million entries is read. The records are prepared and marked as
// every load does, and their grid facts are computed by the other cores while the reading goes
// on, so the grid has nothing left to compute when it takes them.
class PlaylistLoader : public QObject {
    Q_OBJECT

public:
    // Playlists as Load File and Load Folder read them, or a session file as Load Session does
    // (bytes that are not UTF-8 are an error; rows of nothing are left out).
    enum class Source { Playlists, Session };

    struct FileOutcome {
        QString path;
        ReadError error;
        int skipped = 0;
        int flagged = 0;
        int empty = 0; // session rows of nothing, left out
    };
    struct Outcome {
        ChannelList records; // of every file read, in the order of the files
        // The first file's header with what the later ones add; none when no file had one.
        OptionalHeader header;
        QString source_path; // a session's
        std::vector<FileOutcome> files;
        bool stopped = false;
    };

    // Without `grid_facts` the records come without the facts only the grid needs.
    explicit PlaylistLoader(QStringList files, Source source = Source::Playlists, QObject* parent = nullptr,
                            bool grid_facts = true);
    // Stops the read and waits for the thread.
    ~PlaylistLoader() override;

    void start();
    // Asks the read to end soon; `finished` follows.
    void stop();
    // Waits for the thread; after `finished`, or after stop() when no event loop runs.
    void wait();

    // How far the read has come: the file being read, and the fraction of it read (0 to 1).
    int current_file() const { return file_index.load(std::memory_order_relaxed); }
    double file_fraction() const;
    const QStringList& file_paths() const { return files; }

    // The result, once `finished` was emitted or wait() returned.
    Outcome take() { return std::move(outcome); }

Q_SIGNALS:
    // Emitted from the loader's thread, so connections to the GUI are queued: a file's read
    // begins, a file's read ended (read or failed), everything ended.
    void file_started(int index);
    void file_ended(int index);
    void finished();

private:
    void run();
    // One session file: its rows to `take`, its header and source path kept.
    ReadError read_session(const QString& path, const std::function<void(Json)>& take, OptionalHeader& header,
                           int& empty);

    const QStringList files;
    const Source source;
    const bool grid_facts;
    ReadControl control;
    std::atomic<int> file_index{0};
    Outcome outcome;
    std::thread thread;
};

} // namespace queldrax
