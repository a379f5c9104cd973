// Prints, as one JSON object, what the report, export, package, session and translation-report
// commands make of a scene: a workset, a filter bar, a view and a current row given in a file.
// The window's state is put together from the scene as the window puts it together from its
// widgets, and the commands' own plans and builders are run on it; nothing is written to disk.
#include "command_plans.h"
#include "grid/channel_table_model.h"
#include "io/json_writer.h"
#include "io/load_normalization.h"
#include "io/playlist_reader.h"
#include "translation_rules.h"
#include "workset_views.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <unordered_map>

using namespace queldrax;

namespace {

// Null means that the command would go ahead.
Json refusal_json(const std::optional<Refusal>& refusal) {
    return refusal ? refusal->to_json() : Json(nullptr);
}

// Keeps an empty text apart from no text: a present empty string is written as "", an absent one
// as null.
Json text_or_null(const QString& text, bool present) {
    return present ? Json(to_std(text)) : Json(nullptr);
}

// The state the commands work on, built once from the scene file. Rows are told apart by the
// address of their record, not by their content, so two equal rows keep different positions and
// the output can name a row by its index in the workset.
class Scene {
public:
    // The order matters: the workset must stand before visible and current are read, because at()
    // looks indexes up in view.workset. Parts absent from the scene are skipped, and so are lists
    // that are not arrays.
    explicit Scene(const Json& scene) {
        ChannelList records;
        // Elements that are not objects are dropped before the model gets the list, so they take
        // up no position: of an object, a number and an object, the model is handed two records.
        if (const Json* workset = json_find(scene, "workset"); workset && workset->is_array())
            for (const Json& element : *workset)
                if (element.is_object())
                    records.push_back(Channel::create(element));
        model.set_channels(records);
        // Taken back from the model rather than from records, so that the view and index_of hold
        // the very records the model has.
        view.workset = model.channels();
        for (std::size_t i = 0; i < view.workset.size(); ++i)
            index_of.emplace(view.workset[i].get(), static_cast<std::int64_t>(i));
        // Rows keep the order the scene lists them in, which need not be the workset's; an index
        // given twice yields the row twice, and one that fits no row is passed over.
        if (const Json* visible = json_find(scene, "visible"); visible && visible->is_array())
            for (const Json& index : *visible)
                if (const ChannelPtr record = at(index))
                    view.visible.push_back(record);
        if (const Json* current = json_find(scene, "current"))
            if (const ChannelPtr record = at(*current))
                view.current = record.get();
        // The four filters are only stored here. They do not select rows: which rows are visible
        // is what the scene's own list says.
        if (const Json* filters = json_find(scene, "filters")) {
            view.filters.search = to_qstring(json_text(*filters, "search"));
            view.filters.group = to_qstring(json_text(*filters, "group"));
            view.filters.type = to_qstring(json_text(*filters, "type"));
            view.filters.status = to_qstring(json_text(*filters, "status"));
        }
        view.current_path = to_qstring(json_text(scene, "current_path"));
        view.translation_target = to_qstring(json_text(scene, "translation_target"));
        if (const Json* base = json_find(scene, "base_path"); base && base->is_string())
            base_path = to_qstring(base->get<std::string>());
        if (const Json* payloads = json_find(scene, "session_payloads"); payloads && payloads->is_array())
            session_payloads.assign(payloads->begin(), payloads->end());
    }

    // Turns rows into their workset positions, in the order given. The lookup throws
    // std::out_of_range for a record that is not one of the workset's own, so copies of rows must
    // not be passed in.
    Json indices(const ChannelList& rows) const {
        Json out = Json::array();
        for (const ChannelPtr& record : rows)
            out.push_back(index_of.at(record.get()));
        return out;
    }

    ChannelTableModel model;
    ViewState view;
    // Unset unless the scene gives a string; each package then falls back to the path its plan
    // proposes. An empty string counts as given.
    std::optional<QString> base_path;
    JsonList session_payloads;

private:
    // Gives null for anything that is not the position of a row. With three rows, 0 to 2 give a
    // row, while -1, 3, 1.0 and "1" give null. The sign is checked before the cast to size_t,
    // where -1 would become a huge index.
    ChannelPtr at(const Json& index) const {
        if (!index.is_number_integer())
            return nullptr;
        const auto i = index.get<std::int64_t>();
        return i >= 0 && i < static_cast<std::int64_t>(view.workset.size())
                   ? view.workset[static_cast<std::size_t>(i)]
                   : nullptr;
    }

    // Keyed by plain pointers that own nothing; they hold good while view.workset keeps its
    // records.
    std::unordered_map<const Channel*, std::int64_t> index_of;
};

// Calls each planned file's content() and puts the result into the output in place of a file on
// disk.
Json files_json(const std::vector<PlannedFile>& files) {
    Json out = Json::array();
    for (const PlannedFile& file : files) {
        Json entry = Json::object();
        entry["name"] = to_std(file.name);
        entry["content"] = file.content();
        out.push_back(std::move(entry));
    }
    return out;
}

// Works on a copy, so the record itself keeps its flag for the parts dumped after it.
Json without_check_flag(const Channel& record) {
    Json copy = record.json();
    copy.erase("_checked");
    return copy;
}

// What an export by the current row's group, domain, name or extension would take and how its
// files would be named. A refused kind still gets its entry, with an empty key, no rows and null
// names, so that the entry's shape stays the same.
Json export_names(const Scene& scene) {
    Json out = Json::object();
    const std::pair<const char*, FocusKind> kinds[] = {{"group", FocusKind::Group},
                                                       {"domain", FocusKind::Domain},
                                                       {"name", FocusKind::Name},
                                                       {"extension", FocusKind::Extension}};
    for (const auto& [word, kind] : kinds) {
        const FocusKey found = focus_key_of(scene.view.current, kind);
        const bool ok = !found.refusal;
        const QString key = to_qstring(found.key);
        Json entry = Json::object();
        entry["refusal"] = refusal_json(found.refusal);
        entry["key"] = ok ? found.key : std::string();
        // Rows are sought in the whole workset, not among the visible ones, and only when there is
        // a key to seek by.
        entry["rows"] = ok ? scene.indices(focus_rows(scene.view.workset, kind, found.key)) : Json::array();
        // The arguments are evaluated before text_or_null looks at ok, so the name functions here
        // and below run for a refused key too, and their result is then dropped.
        entry["safe_label"] = text_or_null(safe_label(key), ok);
        entry["row_file"] = text_or_null(row_file_name(focus_row_file_label(kind, key)), ok);
        // The extension kind has no playlist entry at all, not even a null one.
        if (kind != FocusKind::Extension)
            entry["playlist"] = text_or_null(focus_playlist_name(kind, key), ok);
        entry["package"] =
            text_or_null(QStringLiteral("queldrax_%1_package").arg(focus_package_label(kind, key)), ok);
        out[word] = std::move(entry);
    }
    return out;
}

// Plans every package kind on the same view, then adds the quarantine of bad links, which has a
// plan type of its own and also tells which rows stay in the workset.
Json packages(const Scene& scene) {
    Json out = Json::object();
    out["base_path"] = scene.base_path ? Json(to_std(*scene.base_path)) : Json(nullptr);
    const std::pair<const char*, PackageKind> kinds[] = {
        {"checked", PackageKind::Checked},
        {"http", PackageKind::Http},
        {"https", PackageKind::Https},
        {"xtream", PackageKind::Xtream},
        {"selected_group", PackageKind::SelectedGroup},
        {"selected_domain", PackageKind::SelectedDomain},
        {"selected_name", PackageKind::SelectedName},
        {"selected_extension", PackageKind::SelectedExtension},
        {"cleanup_snapshot", PackageKind::CleanupSnapshot},
        {"current_view", PackageKind::CurrentView},
        {"quarantine_then", PackageKind::QuarantineThen},
        {"ready", PackageKind::Ready},
    };
    for (const auto& [word, kind] : kinds) {
        const PackagePlan plan = plan_package(scene.view, kind);
        Json entry = Json::object();
        entry["refusal"] = refusal_json(plan.refusal);
        // The files are built only for a plan that was not refused; a refused one gets nulls and
        // an empty list under the same keys.
        if (plan.refusal) {
            entry["proposed"] = nullptr;
            entry["stem"] = nullptr;
            entry["files"] = Json::array();
        } else {
            // A base path in the scene stands in for the proposed one in every kind alike, so the
            // stems then all come from that one path, while "proposed" still shows what each plan
            // suggested.
            const QString stem = package_stem(scene.base_path.value_or(plan.proposed));
            entry["proposed"] = to_std(plan.proposed);
            entry["stem"] = to_std(stem);
            entry["files"] = files_json(plan.files(stem));
        }
        out[word] = std::move(entry);
    }
    const QuarantinePlan quarantine = plan_bad_url_quarantine(scene.view);
    Json entry = Json::object();
    entry["refusal"] = refusal_json(quarantine.refusal);
    entry["proposed"] = quarantine.refusal ? Json(nullptr) : Json(to_std(quarantine.proposed));
    Json files = Json::array();
    // rows_file is handed the path itself here, where the packages above first reduce it to a
    // stem.
    if (!quarantine.refusal)
        files = files_json({rows_file(scene.base_path.value_or(quarantine.proposed), quarantine.rows.bad)});
    entry["files"] = std::move(files);
    // A refused quarantine takes nothing out, so every row of the workset remains.
    entry["remaining"] = scene.indices(quarantine.refusal ? scene.view.workset : quarantine.rows.kept);
    out["quarantine_bad_url"] = std::move(entry);
    return out;
}

Json sessions(const Scene& scene) {
    Json out = Json::object();
    const std::pair<const char*, SessionKind> kinds[] = {{"all", SessionKind::All},
                                                         {"checked", SessionKind::Checked},
                                                         {"working", SessionKind::Working},
                                                         {"visible", SessionKind::Visible}};
    for (const auto& [word, kind] : kinds) {
        const SessionPlan plan = plan_session(scene.view, kind);
        // A session can be refused at two points. The second check is asked only when the first
        // found nothing, so the earlier refusal is the one reported.
        std::optional<Refusal> refusal = plan.refusal ? plan.refusal : plan.refusal_after_dialog();
        Json entry = Json::object();
        entry["refusal"] = refusal_json(refusal);
        // Either refusal leaves the document null; the rows come from the plan, the source path
        // from the view.
        entry["document"] = refusal ? Json(nullptr) : session_document(scene.view.current_path, plan.rows);
        out[word] = std::move(entry);
    }
    return out;
}

// Takes each saved payload through unpacking, normalization and a model, and records the rows both
// as unpacked and as loaded.
Json unpacked_sessions(const Scene& scene) {
    Json out = Json::array();
    for (const Json& payload : scene.session_payloads) {
        const UnpackedSession unpacked = unpack_session_payload(payload);
        Json entry = Json::object();
        // A payload that cannot be unpacked gets an entry with just its error, and the loop goes
        // on, so the output keeps one entry for each payload, in the same order.
        if (!unpacked.ok()) {
            entry["error"] = to_std(unpacked.error);
            out.push_back(std::move(entry));
            continue;
        }
        entry["source_path"] = to_std(unpacked.source_path);
        entry["rows"] = Json(unpacked.rows);
        NormalizedChannels normalized = prepare_and_mark_loaded_channels(unpacked.rows);
        // A fresh model for each payload leaves the scene's model and positions alone. The records
        // are read back from it because normalized.records has been moved from; skipped and
        // flagged are separate members and can still be read below.
        ChannelTableModel model;
        model.set_channels({}, std::move(normalized.records));
        Json records = Json::array();
        for (const ChannelPtr& record : model.channels())
            records.push_back(record->json());
        Json loaded = Json::object();
        loaded["records"] = std::move(records);
        loaded["skipped"] = normalized.skipped;
        loaded["flagged"] = normalized.flagged;
        entry["loaded"] = std::move(loaded);
        out.push_back(std::move(entry));
    }
    return out;
}

// Shows for each workset row what restoring its name, its group or both would give, then adds the
// translation report.
Json translation(const Scene& scene) {
    Json rows = Json::array();
    for (const ChannelPtr& record : scene.view.workset) {
        Json entry = Json::object();
        const bool translated = is_row_translated(*record);
        entry["translated"] = translated;
        // Each restore changes the row it is given, so each starts from its own copy of the
        // record; restoring one field then cannot show up in the result of another.
        Channel name = *record;
        restore_row_field(name, "name");
        entry["restore_name"] = without_check_flag(name);
        Channel group = *record;
        restore_row_field(group, "group");
        entry["restore_group"] = without_check_flag(group);
        Channel all = *record;
        // Restoring both is tried only on a row that counts as translated; any other row appears
        // here unchanged, whereas the two single restores above run on every row.
        if (translated) {
            restore_row_field(all, "name");
            restore_row_field(all, "group");
        }
        entry["restore_all"] = without_check_flag(all);
        rows.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["rows"] = std::move(rows);
    out["report"] = plan_report(scene.view, ReportKind::Translation).document;
    return out;
}

// Puts all parts together from the one const scene, so every section describes the same workset,
// visible rows and current row.
Json dump(const Scene& scene) {
    const ViewState& view = scene.view;
    Json out = Json::object();
    out["checked_report"] = build_checked_report_payload(view.checked());
    // The same builder runs on two lists, the whole workset and the visible rows, so the two
    // payloads can be set side by side.
    out["source_quality_full"] = build_source_quality_payload(view.workset);
    out["source_quality_visible"] = build_source_quality_payload(view.visible);
    out["source_quality_report"] = build_source_quality_report_payload(view);
    out["focus_snapshot"] = build_focus_snapshot_payload(view);
    out["current_view_audit"] = build_current_view_audit_payload(view);
    out["domain_report"] = plan_report(view, ReportKind::Domain).document;
    out["ready_report"] = plan_report(view, ReportKind::Ready).document;
    // The words are more than output keys: scheme_rows below is given them to choose its rows, so
    // changing one changes the rows as well as the label.
    const std::pair<const char*, ReportKind> schemes[] = {
        {"http", ReportKind::Http}, {"https", ReportKind::Https}, {"xtream", ReportKind::Xtream}};
    Json scheme_reports = Json::object();
    Json refusals = Json::object();
    // Just the refusal is taken from this plan; the checked report above is built directly from
    // the view's checked rows.
    refusals["checked"] = refusal_json(plan_report(view, ReportKind::Checked).refusal);
    Json scheme_indices = Json::object();
    for (const auto& [word, kind] : schemes) {
        const ReportPlan plan = plan_report(view, kind);
        // A refused scheme still has its key, with null for the report and the reason under
        // report_refusals.
        scheme_reports[word] = plan.refusal ? Json(nullptr) : plan.document;
        refusals[word] = refusal_json(plan.refusal);
        scheme_indices[word] = scene.indices(scheme_rows(view.workset, word));
    }
    const Json translation_part = translation(scene);
    refusals["translation"] = refusal_json(plan_report(view, ReportKind::Translation).refusal);
    out["scheme_reports"] = std::move(scheme_reports);
    out["report_refusals"] = std::move(refusals);
    out["scheme_rows"] = std::move(scheme_indices);
    // Written as whole records instead of positions, so this list does not need its rows to be
    // found in index_of.
    Json ready = Json::array();
    for (const ChannelPtr& record : build_ready_rows(view.workset))
        ready.push_back(without_check_flag(*record));
    out["ready_rows"] = std::move(ready);
    out["export_names"] = export_names(scene);
    out["packages"] = packages(scene);
    out["sessions"] = sessions(scene);
    out["unpacked_sessions"] = unpacked_sessions(scene);
    out["translation"] = translation_part;
    return out;
}

// Written by length and not as a format string, so percent signs in channel names come out as they
// are.
void print(const Json& value) {
    const std::string text = to_json_text(value) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

int main(int argc, char** argv) {
    // No display, and settings and data folders of its own: nothing of the user's is touched.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    // Exactly one argument is accepted. A wrong call ends with 2, a scene that cannot be read or
    // is not an object with 1; the messages go to stderr, leaving stdout for the JSON alone.
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_dump SCENE.json\n");
        return 2;
    }
    const JsonDocument document = read_json_document(QString::fromLocal8Bit(argv[1]), Utf8Errors::Refuse);
    if (!document.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(document.error.message));
        return 1;
    }
    if (!document.value.is_object()) {
        std::fprintf(stderr, "report_dump: a scene is a JSON object\n");
        return 1;
    }
    const Scene scene(document.value);
    // The whole object is built before its first byte is printed, so an exception on the way
    // leaves no half-written JSON on stdout.
    print(dump(scene));
    return 0;
}
