#pragma once

#include "channel.h"
#include "link_probe.h"

#include <QList>
#include <QObject>
#include <QRunnable>

#include <atomic>
#include <memory>
#include <vector>

namespace queldrax {

// A record handle: which record a verdict belongs to. Compared with the workset's records on the
// GUI thread; never dereferenced by the task.
using RecordHandle = std::weak_ptr<Channel>;

struct VerifyResult {
    RecordHandle record;
    QString verdict;
};
using VerifyResults = std::vector<VerifyResult>;

// The task's signals; created on the GUI thread, delivered there through queued connections.
class VerifyWorkerSignals : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void finished(const std::shared_ptr<VerifyResults>& results, const QString& scope_label);
    void log(const QString& text);
    void progress(int percent, const QString& name);
    void error(const QString& message, const QString& details);
};

// Probes the links of a scope one after another on a pool thread.
class VerifyWorker : public QRunnable {
public:
    struct Item {
        RecordHandle record;
        QString url;
        QString name;
    };

    // Copies each record's link and name now, on the calling (GUI) thread.
    VerifyWorker(const ChannelList& channels, QString scope_label, VerifyWorkerSignals* signal_object,
                 ProbeOptions options = {});

    void run() override;
    QString _probe_status(const Item& channel);

private:
    std::vector<Item> items;
    QString scope_label;
    VerifyWorkerSignals* signal_object;
    ProbeOptions options;
    std::unique_ptr<LinkProbe> probe;
};

} // namespace queldrax

Q_DECLARE_METATYPE(std::shared_ptr<queldrax::VerifyResults>)
