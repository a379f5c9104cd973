#pragma once

#include "guide.h"
#include "load/guide_loader.h"
#include "load/playlist_download.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace queldrax {

class ChannelTableModel;
class TaskStrip;

// The programme guide held beside the workset (never in sessions): reading guide files into it on
// the loader's thread, downloading the addresses a playlist names one after another, the clock
// now and next are told for. The window asks the task gate first.
class GuideHolder : public QObject {
    Q_OBJECT

public:
    GuideHolder(const ChannelTableModel& model, TaskStrip& strip, std::shared_ptr<std::atomic_bool> task_stop,
                QObject* parent = nullptr);

    bool busy() const { return active_guide_loader != nullptr || !guide_downloads.empty(); }
    bool downloading() const { return !guide_downloads.empty(); }
    // Reads the files (downloaded ones named by their links) into the guide, in the background.
    void read(const QStringList& files, const QStringList& names, const QString& scope);
    // Downloads the links one after another, then tells `downloads_finished` their files.
    // `user_agent` (empty: the program's own) goes with every request, as a provider may ask.
    void download(const QStringList& links, const QList<QSslCertificate>& extra_ca_certificates,
                  const QByteArray& user_agent = {});
    // Stops the download that runs; its report ends the rest.
    void stop_download();
    // Stops a read that runs (the window closes).
    void stop_read();
    void clear() { guide.reset(); }

    // The guide, once loaded; shared with the reads that merge into it.
    std::shared_ptr<const Guide> guide;
    // The guide's read or downloads in progress, if any.
    GuideLoader* active_guide_loader = nullptr;
    std::vector<std::unique_ptr<PlaylistDownload>> guide_downloads;
    QByteArray download_agent;
    // The time now and next are told for (tests set it).
    std::function<QDateTime()> guide_clock = [] { return QDateTime::currentDateTime(); };

Q_SIGNALS:
    // A read or download started or ended (the strip's loading state changed).
    void state_changed();
    // A read merged files into the guide.
    void guide_changed();
    void failed(const QString& title, const QString& text);
    // Every download is in: the files to read, named by their links.
    void downloads_finished(const QStringList& files, const QStringList& names);
    // A download failed or was stopped: the rest were not started.
    void downloads_ended();

private:
    void download_next(QStringList links, QStringList files, QStringList names,
                       const QList<QSslCertificate>& extra_ca_certificates);
    void finish_read(GuideLoader* loader, const QString& scope);
    void release_downloads();

    const ChannelTableModel& model;
    TaskStrip& strip;
    std::shared_ptr<std::atomic_bool> task_stop;
};

} // namespace queldrax
