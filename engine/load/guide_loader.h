#pragma once

#include "guide.h"
#include "io/guide_reader.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <thread>

namespace queldrax {

// Reads guide files on a thread of its own, into a copy of the guide held so far, so that the
// window stays usable while millions of programmes are read. The thread's state outlives the
// loader: a loader destroyed while a read is under way stops it and waits half a second at most, then
// leaves the thread to end on its own (the process ends without waiting for it).
class GuideLoader : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        std::shared_ptr<Guide> guide; // the earlier guide with the files' guides merged in, sealed
        ReadError error;              // the first file that could not be read stops the rest
        GuideReadCounts counts;       // of the files read
        bool stopped = false;
    };

    // `names` say the files in messages (a link for a downloaded file).
    GuideLoader(QStringList files, QStringList names, std::shared_ptr<const Guide> earlier,
                qint64 skip_before, QObject* parent = nullptr);
    // Stops the read and waits for the thread, at most half a second.
    ~GuideLoader() override;

    void start();
    void stop();
    // How far the read has come, from 0 to 1.
    double fraction() const;
    // The result, once `finished` was emitted.
    Outcome take();

    // Reads left running by loaders destroyed before they ended.
    static int reads_left();

Q_SIGNALS:
    // From the loader's thread: connections to the window are queued.
    void finished();

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state;
    std::thread thread;
};

} // namespace queldrax
