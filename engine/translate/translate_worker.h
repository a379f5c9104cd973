#pragma once

#include "channel.h"
#include "translate/translation_client.h"
#include "verify/verify_worker.h"

#include <QObject>
#include <QRunnable>

#include <memory>
#include <vector>

namespace queldrax {

// One row's outcome: the translation equals the source when nothing was translated.
struct TranslateResult {
    RecordHandle record;
    QString field_name;
    QString source;
    QString translation;
    int row = -1; // the record's workset row when the task began, if known
};
using TranslateResults = std::vector<TranslateResult>;

// The task's signals; created on the GUI thread, delivered there through queued connections.
class TranslateWorkerSignals : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void finished(const std::shared_ptr<TranslateResults>& results, const QString& field_name,
                  const QString& scope_label, const QString& target_lang);
    void log(const QString& text);
    void progress(int percent, const QString& name);
    void error(const QString& scope_label, const QString& message, const QString& details);
};

// The answer of one text translated off the GUI thread (a single row's command); created on the
// GUI thread, delivered there through a queued connection.
class SingleTranslationSignals : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void done(const QString& translation);
};

// Translates one field of a list of rows on a pool thread, one request at a time, each distinct
// text once per run.
class TranslateWorker : public QRunnable {
public:
    struct Item {
        RecordHandle record;
        QString field_text;
        QString name;
    };

    // Copies each record's field and name now, on the calling (GUI) thread.
    TranslateWorker(const ChannelList& rows, QString field_name, QString scope_label, QString target_lang,
                    TranslateWorkerSignals* signal_object, TranslationOptions options);

    void run() override;

private:
    std::vector<Item> items;
    QString field_name;
    QString scope_label;
    QString target_lang;
    TranslateWorkerSignals* signal_object;
    TranslationOptions options;
};

} // namespace queldrax

Q_DECLARE_METATYPE(std::shared_ptr<queldrax::TranslateResults>)
