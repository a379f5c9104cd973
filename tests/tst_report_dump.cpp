// The report dump over scenes: one JSON object of the documented keys, from the commands' own plans.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII
#include "text_rules.h"

#include <QProcess>
#include <QTest>

using namespace queldrax;

namespace {

// The defaults describe a run without a result: exit code -1, no output and a null value.
struct DumpRun {
    int exit_code = -1;
    QByteArray output;
    Json value;
};

// Takes the name of a file in the scenes folder and runs the dump program on it as a separate
// process, so the tests see exactly what a caller on the command line would get.
DumpRun run_dump(const QString& scene) {
    QProcess process;
    process.start(QStringLiteral(REPORT_DUMP), {QStringLiteral(QUELDRAX_TEST_DATA_DIR "/scenes/") + scene});
    DumpRun run;
    // False both when the program cannot start and when it takes longer than 60 seconds. The
    // caller then gets exit code -1, and the destructor of QProcess ends a program still running.
    if (!process.waitForFinished(60000))
        return run;
    run.exit_code = process.exitCode();
    run.output = process.readAllStandardOutput();
    // The last argument turns exceptions off. Output that is not JSON gives a discarded value, for
    // which is_object() is false, so the test fails with a message instead of an exception.
    run.value =
        Json::parse(run.output.constData(), run.output.constData() + run.output.size(), nullptr, false);
    return run;
}

QString compact(const Json& value) {
    return to_qstring(value.dump());
}

} // namespace

class ReportDumpTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keys_and_form() {
        const DumpRun run = run_dump(QStringLiteral("example.json"));
        QCOMPARE(run.exit_code, 0);
        // Checked on the raw bytes, since parsing would turn escapes back into characters and hide
        // the difference.
        QVERIFY(
            is_ascii(std::string_view(run.output.constData(), static_cast<std::size_t>(run.output.size()))));
        QVERIFY(run.value.is_object());
        QStringList keys;
        for (const auto& [key, value] : run.value.items())
            keys << to_qstring(key);
        // Compared as a list, so the order of the top-level keys counts too.
        QCOMPARE(keys, (QStringList{"checked_report", "source_quality_full", "source_quality_visible",
                                    "source_quality_report", "focus_snapshot", "current_view_audit",
                                    "domain_report", "ready_report", "scheme_reports", "report_refusals",
                                    "scheme_rows", "ready_rows", "export_names", "packages", "sessions",
                                    "unpacked_sessions", "translation"}));
        // Fixes the indentation of two blanks, which the parsed value cannot show.
        QVERIFY(run.output.startsWith("{\n  \"checked_report\": {\n    \"checked_count\": 1,\n"));
    }

    void example_scene() {
        // Being const, this value requires that a key looked up with [] exists; a missing one is
        // not created as null.
        const Json dump = run_dump(QStringLiteral("example.json")).value;
        // A refused package keeps its full set of keys, with null for the names and an empty file
        // list.
        QCOMPARE(
            compact(dump["packages"]["xtream"]),
            QStringLiteral(
                "{\"refusal\":{\"title\":\"Nothing to Export\",\"text\":\"No rows with valid external URLs "
                "are available for package export.\"},\"proposed\":null,\"stem\":null,\"files\":[]}"));
        QCOMPARE(compact(dump["packages"]["checked"]["files"][1]["name"]),
                 QStringLiteral("\"night.list_report.json\"")); // only a playlist suffix is dropped
        QCOMPARE(compact(dump["source_quality_visible"]["status_counts"]),
                 QStringLiteral("{\"Unverified\":1,\"Working\":1}")); // view order
        QCOMPARE(compact(dump["export_names"]["name"]["playlist"]),
                 QStringLiteral("\"queldrax_Box_name.m3u8\""));
        // When nothing is quarantined, remaining lists both row indexes.
        QCOMPARE(compact(dump["packages"]["quarantine_bad_url"]),
                 QStringLiteral(
                     "{\"refusal\":{\"title\":\"No Bad URL Rows\",\"text\":\"There are no bad URL rows to "
                     "quarantine.\"},\"proposed\":null,\"files\":[],\"remaining\":[0,1]}"));
        QCOMPARE(compact(dump["unpacked_sessions"][1]["loaded"]["records"][0]["name"]),
                 QStringLiteral("\"Channel 1\""));
        // A session that cannot be unpacked yields an entry with just the error, and its place in
        // the array is kept.
        QCOMPARE(
            compact(dump["unpacked_sessions"][2]),
            QStringLiteral("{\"error\":\"Session file must contain a channels list or a session object.\"}"));
        QVERIFY(!dump["ready_rows"][0].contains("_checked"));
    }

    void scene_without_visible_rows() {
        const DumpRun run = run_dump(QStringLiteral("hidden_rows.json"));
        const Json& dump = run.value;
        // U+1D400 lies outside the 16-bit range, so its ASCII form is the surrogate pair d835
        // dc00.
        QVERIFY(run.output.contains("\"News \\ud835\\udc00\""));
        // No current row is an empty object, not null.
        QCOMPARE(compact(dump["focus_snapshot"]["current_row"]), QStringLiteral("{}"));
        QCOMPARE(compact(dump["current_view_audit"]["focus_snapshot"]["current_row"]), QStringLiteral("{}"));
        QCOMPARE(dump["checked_report"]["checked_count"].get<int>(), 2); // 1 and "yes" count as checked
        QCOMPARE(compact(dump["export_names"]["group"]["refusal"]["title"]),
                 QStringLiteral("\"No Row Selected\""));
        QCOMPARE(compact(dump["packages"]["cleanup_snapshot"]["refusal"]["title"]),
                 QStringLiteral("\"No Visible Rows\""));
        // The dots belong to the name: .01 is not taken for a playlist suffix and cut off.
        QCOMPARE(compact(dump["packages"]["ready"]["stem"]), QStringLiteral("\"backup.2024.01\""));
        QCOMPARE(compact(dump["packages"]["quarantine_bad_url"]["files"][0]["name"]),
                 QStringLiteral("\"backup.2024.01\""));
        // These are indexes into the scene's rows; row 1 is the one missing from them.
        QCOMPARE(compact(dump["packages"]["quarantine_bad_url"]["remaining"]), QStringLiteral("[0,2]"));
        QCOMPARE(compact(dump["sessions"]["visible"]["refusal"]["title"]),
                 QStringLiteral("\"No Visible Rows\""));
        QCOMPARE(compact(dump["unpacked_sessions"][0]["source_path"]), QStringLiteral("\"\""));
        QCOMPARE(dump["unpacked_sessions"][0]["loaded"]["skipped"].get<int>(), 1);
        QCOMPARE(dump["unpacked_sessions"][0]["loaded"]["flagged"].get<int>(), 1);
        QCOMPARE(dump["translation"]["report"]["translated_row_count"].get<int>(), 2);
        QCOMPARE(compact(dump["translation"]["rows"][2]["restore_group"]["group"]),
                 QStringLiteral("\"Filme\""));
    }
};

QTEST_GUILESS_MAIN(ReportDumpTest)
#include "tst_report_dump.moc"
