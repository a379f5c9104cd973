// The window's families with state of their own, without a window: the task gate's table, the
// task strip and its log, a verification run, a translation run, the guide holder and Quick
// Edit's fields, each on a real model, real widgets where they show something, real loopback
// servers and real files.
#undef QT_NO_CAST_FROM_ASCII
#undef QT_NO_CAST_TO_ASCII
#include "gui_test_main.h"
#include "loopback_server.h"
#include "test_records.h"

#include "grid/channel_table_model.h"
#include "window/guide_holder.h"
#include "window/quick_editor.h"
#include "window/task_gate.h"
#include "window/task_strip.h"
#include "window/translation_run.h"
#include "window/verification_run.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThreadPool>

using namespace queldrax;
using queldrax::testing::LoopbackServer;
using queldrax::testing::records_from;

// Test data columns carry TaskKind through Qt's meta-type system, from addColumn to QFETCH. The
// macro specialises a template in the global namespace, so it stands outside any namespace and
// names the type in full.
Q_DECLARE_METATYPE(queldrax::TaskKind)
Q_DECLARE_METATYPE(queldrax::TaskActivity)

namespace {

// The strip's widgets in a window of their own.
struct StripWidgets {
    // Must stay the first member: the initialisers below take its address as their parent, and
    // members are built in the order they are declared. The window owns the widgets, so the raw
    // pointers need no delete.
    QMainWindow window;
    QLabel* task_label = new QLabel(&window);
    QProgressBar* progress_bar = new QProgressBar(&window);
    QLabel* progress_label = new QLabel(&window);
    QLabel* progress_caption = new QLabel(&window);
    QTextEdit* task_log = new QTextEdit(&window);

    // The pointers go in by position and three of them are QLabel, so two swapped labels would
    // still compile and only show up as wrong texts.
    void attach_to(TaskStrip& strip) {
        strip.attach({task_label, progress_bar, progress_label, progress_caption, task_log, &window});
    }
    // Gives one entry per text block, without formatting. An empty QTextDocument still has one
    // block, so an untouched log reads as one empty string, not as an empty list.
    QStringList log_lines() const {
        QStringList lines;
        for (QTextBlock block = task_log->document()->firstBlock(); block.isValid(); block = block.next())
            lines << block.text();
        return lines;
    }
};

// Turns a table row's words into flags, so that "verify translate loading" sets three of them and
// "" leaves a fresh TaskActivity as it is. A word not listed here is passed over silently: a
// misspelt one in the table would test an idle state.
TaskActivity activity(const QString& running) {
    TaskActivity out;
    for (const QString& word : running.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Each word runs through all the comparisons, so the flags are or-ed: plain assignment
        // would let "translate" clear what "verify" had set.
        out.loading |= word == "loading";
        out.playlist_download |= word == "download";
        out.guide_read |= word == "guide-read";
        out.guide_download |= word == "guide-download";
        out.verification |= word == "verify";
        out.translation |= word == "translate";
        out.row_translation |= word == "row";
    }
    return out;
}

} // namespace

// Qt Test calls the private slots in the order they are declared. The server, directory, settings
// and stop flag are shared by all cases, while a case that needs a model, strip or run builds its
// own.
class TaskFamiliesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LoopbackServer> server;
    // Removed with its contents when the test object goes. A name in it that was never written
    // doubles as the file that cannot be read.
    QTemporaryDir dir;
    QSettings settings{QSettings::IniFormat, QSettings::UserScope, QStringLiteral("QUELDRAX"),
                       QStringLiteral("families")};
    // One flag object for all cases: the runs and the guide holder get the same pointer, so a
    // value left in it by one case is still there for the next.
    std::shared_ptr<std::atomic_bool> task_stop = std::make_shared<std::atomic_bool>(false);

    // Builds the records from JSON put together by hand: {"/ok", "/404"} gives "Row 0" and "Row
    // 1", both Unverified, with the comma placed before every item but the first. Paths are not
    // escaped, so they must hold no quote or backslash. Needs the server, so it can be called only
    // after initTestCase.
    ChannelList rows_at(const QStringList& paths) const {
        QString json = QStringLiteral("[");
        for (qsizetype i = 0; i < paths.size(); ++i)
            json += QStringLiteral(
                        "%1{\"name\":\"Row %2\",\"group\":\"G\",\"url\":\"%3\",\"status\":\"Unverified\"}")
                        .arg(i == 0 ? "" : ",")
                        .arg(i)
                        .arg(server->url(paths[i]));
        return records_from((json + QStringLiteral("]")).toUtf8().constData());
    }

private Q_SLOTS:
    // Qt Test runs this slot once before the first case, and the server then serves all of them.
    void initTestCase() { server = std::make_unique<LoopbackServer>(); }

    // Every kind against what may hold it back; the kinds differ on purpose.
    void gate_answers_per_kind_data() {
        QTest::addColumn<TaskKind>("kind");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("title"); // empty: may start
        QTest::addColumn<QString>("text");
        // The two texts tell the refusals apart: the longer one is expected only where a download
        // holds back a read, the shorter one everywhere else.
        const QString wait = "Wait for the current background task to finish first.";
        const QString wait_read = "Wait for the download or the guide's read to finish, or stop it, first.";
        QTest::newRow("nothing runs") << TaskKind::Verification << ""
                                      << ""
                                      << "";
        // "loading" is among the running words on purpose: a read is not held back even by another
        // read.
        QTest::newRow("read while verifying") << TaskKind::Loading << "verify translate loading"
                                              << ""
                                              << "";
        QTest::newRow("read while downloading") << TaskKind::Loading << "download"
                                                << "Task Running" << wait_read;
        QTest::newRow("read while the guide downloads") << TaskKind::Loading << "guide-download"
                                                        << "Task Running" << wait_read;
        // The next two rows are a pair: a playlist link may start beside a guide read but not
        // beside a loading playlist.
        QTest::newRow("link while the guide reads") << TaskKind::PlaylistDownload << "guide-read"
                                                    << ""
                                                    << "";
        QTest::newRow("link while loading") << TaskKind::PlaylistDownload << "loading"
                                            << "Task Running" << wait;
        // A guide read may start while the guide download flag is set, but a second guide download
        // may not, as a row further down shows.
        QTest::newRow("guide read after its downloads") << TaskKind::GuideRead << "guide-download"
                                                        << ""
                                                        << "";
        QTest::newRow("guide read while translating") << TaskKind::GuideRead << "translate"
                                                      << "Task Running" << wait;
        QTest::newRow("guide download while one runs") << TaskKind::GuideDownload << "guide-download"
                                                       << "Task Running" << wait;
        QTest::newRow("verify while loading") << TaskKind::Verification << "loading download"
                                              << ""
                                              << "";
        QTest::newRow("verify while the guide reads") << TaskKind::Verification << "guide-read"
                                                      << "Task Running" << wait;
        // The one row that expects the title "Task Busy"; the other refusals say "Task Running".
        QTest::newRow("translate while verifying") << TaskKind::Translation << "verify"
                                                   << "Task Busy" << wait;
        // With the row after it this shows that a scope's translation and a single row's request
        // do not block each other in either direction. A row's request is refused only beside
        // another one.
        QTest::newRow("translate beside a row's request") << TaskKind::Translation << "row"
                                                          << ""
                                                          << "";
        QTest::newRow("row beside a scope's task") << TaskKind::RowTranslation << "translate verify"
                                                   << ""
                                                   << "";
        QTest::newRow("row beside a row") << TaskKind::RowTranslation << "row"
                                          << "Task Running" << wait;
    }
    void gate_answers_per_kind() {
        QFETCH(TaskKind, kind);
        QFETCH(QString, running);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const std::optional<Refusal> refusal = task_refusal(kind, activity(running));
        // QCOMPARE leaves the function on a mismatch, so past this line a refusal exists exactly
        // when the row names a title, and the texts are compared only then.
        QCOMPARE(refusal.has_value(), !title.isEmpty());
        if (refusal) {
            QCOMPARE(refusal->title, title);
            QCOMPARE(refusal->text, text);
        }
    }

    // The log stays plain text within its bound; the strip tells the running task and goes idle.
    void strip_log_and_progress() {
        TaskStrip strip;
        StripWidgets widgets;
        widgets.attach_to(strip);
        // The bound counts lines, not calls: "two\nthree" lands as two lines, so with "four" there
        // are four lines of text and the oldest, "one", is dropped.
        strip.max_task_log_lines = 3;
        strip.append_log("  <b>one</b>  ");
        strip.append_log("");
        strip.append_log("two\nthree");
        strip.append_log("four");
        QCOMPARE(widgets.log_lines(), QStringList({"two", "three", "four"}));

        strip.start_loading(" Playlist Link ", "Downloading");
        QVERIFY(strip.loading_busy);
        QCOMPARE(widgets.progress_caption->text(), QString("Downloading"));
        // Out of range on purpose: 140 is held to 100 in both the bar and the label. The blanks
        // around the scope and the detail are trimmed before they are joined.
        strip.update_progress(140, " 2.0 MB ", strip.loading_busy, TaskKind::Loading,
                              strip.active_loading_scope);
        QCOMPARE(widgets.progress_bar->value(), 100);
        QCOMPARE(widgets.task_label->text(),
                 QString("Task: loading running (100%) | Playlist Link | 2.0 MB"));
        // The text is asked for another kind of task, yet the 100% and the "2.0 MB" come from the
        // last progress update: percent and detail belong to the strip, not to a task.
        QCOMPARE(strip.running_task_text(TaskKind::Verification, "Visible", "41 links/s"),
                 QString("Task: verification running (100%) | Visible | 41 links/s | 2.0 MB"));
        // Ending the load resets the busy flag, the percent and the caption. The task label is
        // checked only after show_idle, where false gives the "no data" wording.
        strip.finish_loading(true);
        QVERIFY(!strip.loading_busy);
        QCOMPARE(strip.active_task_percent, 0);
        QCOMPARE(widgets.progress_caption->text(), TaskStrip::NO_TASK_CAPTION);
        strip.show_idle(false);
        QCOMPARE(widgets.task_label->text(), QString("Task: no data"));
    }

    // A run from start to end: verdicts reach the model's own records, the busy state goes with
    // the end, and the gate holds other tasks back meanwhile.
    void verification_run_applies_verdicts() {
        ChannelTableModel model(rows_at({"/ok", "/404"}));
        TaskStrip strip;
        StripWidgets widgets;
        widgets.attach_to(strip);
        VerificationRun run({model, strip, *QThreadPool::globalInstance(), settings, task_stop});
        // Well below the 20 seconds the test waits for the end, so a probe that hangs becomes a
        // verdict before the wait gives up.
        run.verify_probe_options.timeout_ms = 2000;
        // The translation run and the guide holder are never started here; the gate needs them to
        // be built and sees them idle.
        TranslationRun translation({model, strip, *QThreadPool::globalInstance(), settings, task_stop});
        GuideHolder guide(model, strip, task_stop);
        PlaylistDownload* no_download = nullptr;
        // Built once and asked both during and after the run. Its answer for Translation changes
        // between the two, so it reads the current state on each call and keeps no copy.
        const TaskGate gate(strip, run, translation, guide, no_download);
        // The spy has to be connected before start, or an early end could be missed and the wait
        // would time out.
        QSignalSpy ended(&run, &VerificationRun::ended);
        // True while idle, false during the run and true again after it: only work that starts
        // from idle asks for a new snapshot.
        QVERIFY(run.needs_snapshot());
        run.start(model.channels(), "Visible");
        // These checks come before the event loop turns again, so they see the state that start
        // itself leaves behind.
        QVERIFY(run.verify_busy);
        QVERIFY(!run.needs_snapshot());
        QCOMPARE(gate.may_start(TaskKind::Translation)->title, QString("Task Busy"));
        QVERIFY(!gate.may_start(TaskKind::Loading));
        QVERIFY(ended.wait(20000));
        QVERIFY(!run.verify_busy);
        QVERIFY(!run.verify_cancel);
        QVERIFY(run.needs_snapshot());
        // Verdicts are gathered here before they go to the records; an empty list at the end means
        // none was left unapplied.
        QVERIFY(run.pending_verdicts.empty());
        QCOMPARE(to_qstring(model.channels()[0]->text("status")), QString("Working"));
        QCOMPARE(to_qstring(model.channels()[1]->text("status")), QString("Dead"));
        // The scope given as "Visible" appears in lower case inside the sentences, and the closing
        // counts add up to the two rows: 1 + 0 + 1.
        QCOMPARE(widgets.log_lines().first(), QString("Started verification for 2 visible rows."));
        QCOMPARE(widgets.log_lines().last(),
                 QString("Finished visible verification. Working: 1 | Bad URL: 0 | Dead: 1"));
        QVERIFY(!gate.may_start(TaskKind::Translation));
        // A verdict after the end changes nothing.
        VerifyResult late;
        // This row was found Working, so a Dead verdict would be a real change. It must not even
        // be queued once the run is over.
        late.record = model.channels()[0];
        late.verdict = Status::Dead;
        run.receive(late);
        QVERIFY(run.pending_verdicts.empty());
    }

    // A stop asked once: the run ends with what it gathered and says so once.
    void verification_run_stops() {
        ChannelTableModel model(rows_at({"/slow/3000", "/slow/3000", "/slow/3000"}));
        TaskStrip strip;
        StripWidgets widgets;
        widgets.attach_to(strip);
        VerificationRun run({model, strip, *QThreadPool::globalInstance(), settings, task_stop});
        // One probe at a time, so the three rows cannot all be under way when the stop comes.
        run.verify_concurrency.parallel = 1;
        QSignalSpy ended(&run, &VerificationRun::ended);
        // stop() returns true only for the call that really asks a running task to stop: false
        // when idle, true once, then false again while the run winds down. The single log line
        // counted below follows from that.
        QVERIFY(!run.stop());
        run.start(model.channels(), "Checked");
        QVERIFY(run.stop());
        QVERIFY(!run.stop());
        QVERIFY(ended.wait(20000));
        QCOMPARE(widgets.log_lines().count("Stopping verification."), 1);
        QVERIFY(strip.active_task_percent < 100);
    }

    // A scope's translation: the results reach the records, the follow-up runs once, and a
    // follow-up that starts the next step keeps the chain's undo level.
    void translation_run_and_followup() {
        server->set_translation_mode("normal");
        ChannelTableModel model(
            records_from("[{\"name\":\"Uno\",\"group\":\"A\",\"url\":\"http://h.test/1\"},"
                         "{\"name\":\"Dos\",\"group\":\"B\",\"url\":\"http://h.test/2\"}]"));
        TaskStrip strip;
        StripWidgets widgets;
        widgets.attach_to(strip);
        TranslationRun run({model, strip, *QThreadPool::globalInstance(), settings, task_stop});
        // Sends the requests to the loopback server, which answers with the target code before the
        // text: "Dos" comes back as "en:Dos".
        run.translation_options.service_url = server->url(QString());
        run.translation_options.http.timeout_ms = 2000;
        // A target of blanks falls back to "en".
        run.set_target("  ");
        QCOMPARE(run.translation_target, QString("en"));
        QSignalSpy ended(&run, &TranslationRun::ended);
        int followups = 0;
        // The lambda holds references to locals of this test, so the test must wait for both steps
        // before it returns. It passes no follow-up of its own, which ends the chain after the
        // second step.
        run.start(model.channels(), "name", "All Names", [&] {
            ++followups;
            run.start({model.channels()[0]}, "group", "All Groups", nullptr);
        });
        QVERIFY(run.translate_busy);
        QVERIFY(ended.wait(20000));
        // When the wait returns, the follow-up has already run and started the next step, so busy
        // reads true although the first step has ended.
        QCOMPARE(followups, 1);
        QVERIFY(run.translate_busy); // the chain's next step
        // Still false between the steps: a snapshot here would split the chain into two undo
        // levels.
        QVERIFY(!run.needs_snapshot());
        QVERIFY(ended.wait(20000));
        QCOMPARE(followups, 1);
        QVERIFY(!run.translate_busy);
        QVERIFY(run.needs_snapshot());
        QCOMPARE(to_qstring(model.channels()[1]->text("name")), QString("en:Dos"));
        QCOMPARE(to_qstring(model.channels()[0]->text("group")), QString("en:A"));
        // The second step was given the first row only, so this group keeps its text.
        QCOMPARE(to_qstring(model.channels()[1]->text("group")), QString("B"));
        QVERIFY(widgets.log_lines().contains("All Names translated 2 name(s) to en."));
    }

    // One row's text: the answer comes back for the row it was asked for.
    void translation_run_one_row() {
        server->set_translation_mode("normal");
        ChannelTableModel model(records_from("[{\"name\":\"Uno\",\"url\":\"http://h.test/1\"}]"));
        TaskStrip strip;
        // No widgets are attached to this strip: a single row's request runs without them.
        TranslationRun run({model, strip, *QThreadPool::globalInstance(), settings, task_stop});
        run.translation_options.service_url = server->url(QString());
        run.translation_target = "de";
        QSignalSpy translated(&run, &TranslationRun::translated);
        run.translate_one(model.channels()[0], "name");
        // A busy flag of its own, apart from translate_busy, in line with the gate letting a row's
        // request run beside a scope's task.
        QVERIFY(run.single_translation_busy);
        QVERIFY(translated.wait(20000));
        QVERIFY(!run.single_translation_busy);
        const QList<QVariant> answer = translated.takeFirst();
        // From index 2 on, the signal carries the text that was sent, the answer and the target
        // language.
        QCOMPARE(answer.at(2).toString(), QString("Uno"));
        QCOMPARE(answer.at(3).toString(), QString("de:Uno"));
        QCOMPARE(answer.at(4).toString(), QString("de"));
    }

    // The fields follow the current row until the user types; a field filled by following is
    // no text for the checked rows, one the user filled in is.
    void quick_editor_follows_until_typed() {
        // The rows differ in which fields they have: the first has a tvg-id inside m3u_attributes,
        // the second a tvg-logo at the top level. Moving between them shows fields being filled
        // and emptied.
        const ChannelList rows = records_from(
            "[{\"name\":\"One\",\"group\":\"A\",\"url\":\"http://h.test/"
            "1\",\"m3u_attributes\":{\"tvg-id\":\"one.uk\"}},"
            "{\"name\":\"Two\",\"group\":\"B\",\"url\":\"http://h.test/2\",\"tvg-logo\":\"l.png\"}]");
        std::array<QLineEdit, 6> edits;
        QuickEditor editor;
        // The fields go in by position; the checks below rely on 0 for the name, 1 for the group,
        // 3 for the logo and 4 for the tvg-id.
        editor.attach({&edits[0], &edits[1], &edits[2], &edits[3], &edits[4], &edits[5]});
        editor.follow(rows[0]);
        QCOMPARE(edits[0].text(), QString("One"));
        QCOMPARE(edits[4].text(), QString("one.uk"));
        QCOMPARE(editor.filled_from(), rows[0]);
        // The field shows "A", but following put it there, so it gives no text for the checked
        // rows.
        QCOMPARE(editor.text_for_checked(&edits[1]), QString());
        editor.follow(rows[1]);
        QCOMPARE(edits[1].text(), QString("B"));
        QCOMPARE(edits[3].text(), QString("l.png"));
        // The second row has no tvg-id, so the field is emptied; keeping "one.uk" would show one
        // row's value under another.
        QVERIFY(edits[4].text().isEmpty());
        // setText emits textChanged but not textEdited, and still counts as typing here. The
        // editor's own filling does not, as typed() is false again after fill_from.
        edits[1].setText("News");
        QVERIFY(editor.typed());
        editor.follow(rows[0]);
        QCOMPARE(edits[1].text(), QString("News"));
        // Once something is typed, follow leaves both the fields and the source row alone, so the
        // text stays tied to the second row.
        QCOMPARE(editor.filled_from(), rows[1]);
        QCOMPARE(editor.text_for_checked(&edits[1]), QString("News"));
        editor.fill_from(rows[0], false); // Load Selected: what it shows counts as entered
        QVERIFY(!editor.typed());
        QCOMPARE(editor.text_for_checked(&edits[1]), QString("A"));
        // A null record empties the fields and the source row.
        editor.fill_from(nullptr, true);
        QVERIFY(edits[0].text().isEmpty());
        QVERIFY(!editor.filled_from());
    }

    // Reading a file into the held guide, then a file that cannot be read: the guide stays.
    void guide_holder_reads_and_fails() {
        const QString path = dir.filePath("guide.xml");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One channel with one programme, on 16 December 2099 from 11:00 to 12:00 UTC, so it still
        // lies ahead whenever the test runs before then.
        file.write(
            "<?xml version=\"1.0\"?><tv><channel id=\"one.uk\"><display-name>One</display-name></channel>\n"
            "<programme start=\"20991216110000 +0000\" stop=\"20991216120000 +0000\" channel=\"one.uk\">"
            "<title>News</title></programme></tv>");
        // Closing flushes the buffered text; the holder opens the file by its path and could
        // otherwise find it incomplete.
        file.close();
        ChannelTableModel model(records_from(
            "[{\"name\":\"One\",\"url\":\"http://h.test/1\",\"m3u_attributes\":{\"tvg-id\":\"one.uk\"}},"
            "{\"name\":\"Two\",\"url\":\"http://h.test/2\"}]"));
        TaskStrip strip;
        StripWidgets widgets;
        widgets.attach_to(strip);
        GuideHolder holder(model, strip, task_stop);
        QSignalSpy changed(&holder, &GuideHolder::guide_changed);
        QSignalSpy failed(&holder, &GuideHolder::failed);
        holder.read({path}, {path}, "Guide File");
        QVERIFY(holder.busy());
        QVERIFY(strip.loading_busy);
        QVERIFY(changed.wait(20000));
        QVERIFY(!holder.busy());
        QVERIFY(!strip.loading_busy);
        QVERIFY(holder.guide);
        QCOMPARE(holder.guide->channels().size(), std::size_t(1));
        // "One" has the id one.uk, which the guide knows: Guide 1. "Two" has no id: No ID 1. No
        // row has an id the guide lacks: No Guide 0.
        QCOMPARE(widgets.log_lines().last(), QString("Rows: Guide 1, No Guide 0, No ID 1."));

        const std::shared_ptr<const Guide> kept = holder.guide;
        holder.read({dir.filePath("missing.xml")}, {"missing.xml"}, "Guide File");
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.first().at(0).toString(), QString("Guide Failed"));
        // Compares pointers, so the holder must keep the very same guide object, not an equal one.
        // The count after it shows that a failed read emits no guide_changed.
        QCOMPARE(holder.guide, kept);
        QCOMPARE(changed.size(), 1);
        holder.clear();
        QVERIFY(!holder.guide);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included after it,
// or its meta-object code would be missing at link time.
QUELDRAX_GUI_TEST_MAIN(TaskFamiliesTest)
#include "tst_task_families.moc"
