// A provider account in the window: the login and the account's state, the categories chosen,
// the rows loaded as a load is (undoable, in Recent without the password), a refused login, and
// the two dialogs' own logic, and a check of the account's rows within its connection limit.
// Test tables read better with plain ASCII literals as QString.
#undef QT_NO_CAST_FROM_ASCII

#include "window_test_base.h"

#include "fake_secret_store.h"
#include "gui_test_main.h"
#include "loopback_server.h"
#include "xtream_stand_in.h"

#include "export_rules.h"
#include "grid/channel_table_model.h"
#include "settings_table.h"
#include "window/provider_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using namespace queldrax;
using queldrax::testing::LoopbackServer;
using queldrax::testing::names_of;
using queldrax::testing::XtreamStandIn;

class ProviderWindowTest : public queldrax::testing::WindowTestBase {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test. The window must be open first, since both the setting and the store
    // go into it. The pause of 50 ms keeps the checks short and comes back as "0.05 s" in the text
    // of the connection limit box.
    void init() {
        open_window();
        settings::verify_provider_pause.write(window->settings, 50);
        // The window takes ownership of the store, and secrets only points into it. The pointer is
        // good as long as the window keeps this store, and the next init sets it anew.
        auto store = std::make_unique<queldrax::testing::FakeSecretStore>();
        secrets = store.get();
        window->set_secret_store(std::move(store));
    }
    void cleanup() { close_window(); }
    void an_account_loaded_as_a_source();
    void a_refused_login_changes_nothing();
    void series_expanded_in_place();
    void the_login_dialog_takes_a_pasted_link();
    void the_category_chooser();
    void a_check_within_the_accounts_limit();
    void only_the_chosen_categories_read_when_counts_are_skipped();

private:
    queldrax::testing::FakeSecretStore* secrets = nullptr;
    // Returns the newest entry of the stored list, or an empty string if the file can't be opened,
    // isn't valid JSON or holds an empty list. Parsing is told not to throw: bad text gives a
    // discarded value, which fails the is_array test.
    QString recent_source() const {
        QFile file(recent_list_path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const Json list = Json::parse(file.readAll().toStdString(), nullptr, false);
        return list.is_array() && !list.empty() ? QString::fromStdString(list[0].get<std::string>())
                                                : QString();
    }
    ProviderLogin login_of(const XtreamStandIn& stand_in, const QString& password,
                           std::vector<ProviderKind> kinds = {ProviderKind::Live}) const {
        ProviderLogin login;
        login.address = *parse_provider_address(stand_in.address());
        login.address.user = "viewer";
        login.address.password = password;
        login.choice.kinds = std::move(kinds);
        login.choice.links.live_format.clear();
        login.choice.expand_series = false;
        return login;
    }
};

#ifndef Q_MOC_RUN

void ProviderWindowTest::an_account_loaded_as_a_source() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    // Answers are stored under the action name of the provider's interface. Stream ids come both
    // as numbers and as text, as with 5 and "7" below, and both forms must load.
    stand_in.answers["get_live_categories"] = Json::parse(
        R"([{"category_id": "1", "category_name": "News"}, {"category_id": "2", "category_name": "Sport"}])");
    stand_in.answers["get_live_streams"] = Json::parse(R"([
        {"name": "CNN", "stream_id": 5, "category_id": "1"}, {"name": "BBC", "stream_id": 6, "category_id": "1"},
        {"name": "Match", "stream_id": "7", "category_id": "2"}])");
    // A row that exists before the load, so that the undo step further down has something to bring
    // back.
    use_records(R"([{"name": "Before", "url": "http://h/1"}])");
    dialogs->login_answers << login_of(stand_in, "Hunter2");
    dialogs->question_answers << QMessageBox::Yes;
    // Choosing category 1 alone keeps CNN and BBC and leaves out Match, which is in category 2.
    dialogs->category_answers << CategoryChoice{{ProviderKind::Live, {"1"}}};
    // The load is finished when this returns, which is why the checks follow without waiting.
    window->load_provider();
    // The account's state was shown before the lists were read, the categories with their counts.
    QVERIFY2(!dialogs->boxes.isEmpty() && dialogs->boxes.first().title == "Provider Account",
             qPrintable(box_titles().join(",")));
    QVERIFY(dialogs->boxes.first().text.contains("connections 0 of 1 in use"));
    QCOMPARE(dialogs->catalogues.size(), 1);
    const ProviderCatalogue& catalogue = dialogs->catalogues.first();
    // The count comes from the stream list: two of the three streams carry category id 1.
    QCOMPARE(catalogue.kinds.front().counts.at("1"), std::size_t(2));
    QCOMPARE(names_of(window->model->channels()), (QStringList{"CNN", "BBC"}));
    // The source text is the address with a provider: prefix and the user name put in front of the
    // host. It identifies the account and is also what Recent keeps, so the password must stay out
    // of it.
    QCOMPARE(window->current_path, stand_in.address().replace("http://", "provider:http://viewer@"));
    // In Recent without the password; the log neither.
    const QList<QAction*> recent = window->recent_menu->actions();
    // Has to pass before first() is used, which may not be called on an empty list.
    QVERIFY(!recent.isEmpty());
    QCOMPARE(recent.first()->text(), QString("provider 127.0.0.1 (viewer)"));
    QVERIFY(!QFile(recent_list_path()).exists() || !window->current_path.contains("Hunter2"));
    QFile kept(recent_list_path());
    // The stored bytes are searched as a whole, so a password in any field of the list would be
    // found.
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(!kept.readAll().contains("Hunter2"));
    QVERIFY(!log_text().contains("Hunter2"));
    // A load like any other: one undo step.
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), QStringList{"Before"});
    // The password is in the desktop's secret store, under the account's source text alone.
    QVERIFY(recent_source().startsWith("provider:http://viewer@"));
    QCOMPARE(secrets->secrets.value(recent_source()), QString("Hunter2"));
    // Opened from Recent, the login starts filled in from it.
    dialogs->login_answers << std::nullopt;
    recent.first()->trigger();
    // One request from the load above and one from Recent. The empty answer ends the second
    // without a login, so the test can look at what the dialog was given without loading anything.
    QCOMPARE(dialogs->login_requests.size(), 2);
    QCOMPARE(dialogs->login_requests.last().user, QString("viewer"));
    QCOMPARE(dialogs->login_requests.last().address, stand_in.address());
    QCOMPARE(dialogs->login_requests.last().password, QString("Hunter2"));
    QVERIFY(dialogs->login_requests.last().reason.isEmpty());
    // Without a usable store it is asked for, and the reason is said once.
    secrets->broken = "no Secret Service";
    // Two empty answers for the two openings below, as each of them asks for the login.
    dialogs->login_answers << std::nullopt << std::nullopt;
    recent.first()->trigger();
    recent.first()->trigger();
    QVERIFY(dialogs->login_requests.last().password.isEmpty());
    // The second opening still passes the reason to the dialog, while the log has it once for
    // both.
    QVERIFY(dialogs->login_requests.last().reason.contains("cannot be used (no Secret Service)"));
    QCOMPARE(log_text().count("The desktop's secret store cannot be used (no Secret Service)"), 1);
}

void ProviderWindowTest::a_refused_login_changes_nothing() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    use_records(R"([{"name": "Before", "url": "http://h/1"}])");
    // No category answer is prepared, because a refused login must stop before any list is offered
    // for choosing.
    dialogs->login_answers << login_of(stand_in, "wrong");
    window->load_provider();
    QCOMPARE(box_titles(), QStringList{"Login Failed"});
    QCOMPARE(dialogs->boxes.first().text, QString("The server refused the user name or password."));
    QCOMPARE(names_of(window->model->channels()), QStringList{"Before"});
    // An empty list of catalogues shows that the flow ended at the login and not at a later step
    // that left the rows as they were.
    QVERIFY(dialogs->catalogues.isEmpty());
    // An expired account says when it expired.
    stand_in.user_info["exp_date"] = "1000";
    // This time the password is right, so the expiry date alone stops the load. The value 1000 is
    // in seconds since the start of 1970, a little under 17 minutes into the first day. The
    // earlier box is still in the list, hence last() below.
    dialogs->login_answers << login_of(stand_in, "Hunter2");
    window->load_provider();
    QVERIFY2(dialogs->boxes.last().text.startsWith("The account expired on 1970-01-01"),
             qPrintable(dialogs->boxes.last().text));
}

void ProviderWindowTest::series_expanded_in_place() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    stand_in.answers["get_live_categories"] =
        Json::parse(R"([{"category_id": "1", "category_name": "News"}])");
    stand_in.answers["get_live_streams"] =
        Json::parse(R"([{"name": "CNN", "stream_id": 5, "category_id": "1"}])");
    stand_in.answers["get_series_categories"] =
        Json::parse(R"([{"category_id": "9", "category_name": "Drama"}])");
    stand_in.answers["get_series"] = Json::parse(R"([{"name": "Show", "series_id": 77, "category_id": "9"},
        {"name": "Empty", "series_id": 78, "category_id": "9"}])");
    // The episodes are listed out of order on purpose: number 2 comes first, and the rows must
    // follow episode_num. Series 78 gets no episode data at all.
    stand_in.series_info["77"] = Json::parse(R"({"episodes": {"1": [
        {"id": "12", "episode_num": 2, "title": "Two"}, {"id": "11", "episode_num": 1, "title": "One"}]}})");
    // Live and series are both asked for, so the expansion has to leave the live row in its place
    // ahead of the new ones.
    ProviderLogin login = login_of(stand_in, "Hunter2", {ProviderKind::Live, ProviderKind::Series});
    login.user_agent = "Panel/1";
    dialogs->login_answers << login;
    dialogs->question_answers << QMessageBox::Yes;
    window->load_provider();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"CNN", "Show", "Empty"}));
    // Checks the rows Show and Empty, which are the ones to expand; CNN stays unchecked.
    window->model->check_records({window->model->channels()[1], window->model->channels()[2]});
    // Taken after the load, so that the difference counts the requests of the expansion alone: one
    // for each of the two series.
    const int before = stand_in.api_requests();
    window->expand_series();
    // The password came from the account's own links: nothing was asked.
    QCOMPARE(dialogs->login_requests.size(), 1);
    QCOMPARE(stand_in.api_requests() - before, 2);
    // Episodes take the place of their series. The name is built from the series, season and
    // episode number and the title, so season "1" and number 1 give S01E01. Empty keeps its row.
    QCOMPARE(names_of(window->model->channels()),
             (QStringList{"CNN", "Show S01E01 One", "Show S01E02 Two", "Empty"}));
    // Episode 1 has id 11, which shows that id and title moved together in the sorting. The
    // episode data names no file type, and the link ends in mp4.
    QCOMPARE(QString::fromStdString(window->model->channels()[1]->text("url")),
             stand_in.address() + "/series/viewer/Hunter2/11.mp4");
    QVERIFY2(log_text().contains(
                 "Expanded 1 series into 2 episodes; 1 series without episodes stay as they were."),
             qPrintable(log_text()));
    // The whole expansion is one undo step, however many series were replaced.
    window->restore_previous_workset();
    QCOMPARE(names_of(window->model->channels()), (QStringList{"CNN", "Show", "Empty"}));
    // The account's guide, through the guide reader, with the password from the links.
    stand_in.guide = "<?xml version=\"1.0\"?><tv><channel id=\"cnn.us\"><display-name>CNN</display-name>"
                     "</channel></tv>";
    window->load_guide_from_provider();
    // The guide is read in the background, so the test keeps the event loop running until the
    // pointer is set, for at most 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window->guide != nullptr, 20000);
    // The agent given at login is also used for the guide, which is requested later and by another
    // part of the program.
    QCOMPARE(server.last_headers().value("user-agent"), QByteArray("Panel/1"));
    QCOMPARE(window->guide->channels().size(), std::size_t(1));
    // The links and the guide request contain the password, so this covers the log after steps
    // that handle such addresses.
    QVERIFY(!log_text().contains("Hunter2"));
}

void ProviderWindowTest::only_the_chosen_categories_read_when_counts_are_skipped() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    stand_in.answers["get_live_categories"] = Json::parse(
        R"([{"category_id": "1", "category_name": "News"}, {"category_id": "2", "category_name": "Sport"},
            {"category_id": "3", "category_name": "Kids"}])");
    // Goal has its category as the number 2 and Match as the text "2"; both belong to the same
    // category.
    stand_in.answers["get_live_streams"] = Json::parse(R"([
        {"name": "CNN", "stream_id": 5, "category_id": "1"}, {"name": "Match", "stream_id": "7", "category_id": "2"},
        {"name": "Cartoons", "stream_id": 8, "category_id": "3"}, {"name": "Goal", "stream_id": 9, "category_id": 2}])");
    ProviderLogin login = login_of(stand_in, "Hunter2");
    // With counts skipped, the full stream list isn't read before the choice, so the catalogue is
    // marked as not counted.
    login.choice.skip_counts = true;
    dialogs->login_answers << login;
    dialogs->question_answers << QMessageBox::Yes;
    // Chosen as 3 before 2, yet the rows come out in the order of the catalogue: Match and Goal
    // from category 2, then Cartoons from 3.
    dialogs->category_answers << CategoryChoice{{ProviderKind::Live, {"3", "2"}}};
    window->load_provider();
    QCOMPARE(dialogs->catalogues.size(), 1);
    QVERIFY(!dialogs->catalogues.first().kinds.front().counted);
    // One request a chosen category, none for the whole list; rows in category order.
    QCOMPARE(stand_in.requests_of("get_live_streams"), 2);
    // The match is on the start of the request line, so the full prefix with user, password and
    // action must be spelled as the program sends it. A change in parameter order would make this
    // zero without proving anything; the count of two above guards against that.
    QCOMPARE(server.requests_starting(
                 "GET /player_api.php?username=viewer&password=Hunter2&action=get_live_streams&"
                 "category_id=1"),
             0);
    QCOMPARE(names_of(window->model->channels()), (QStringList{"Match", "Goal", "Cartoons"}));
}

void ProviderWindowTest::a_check_within_the_accounts_limit() {
    LoopbackServer server;
    XtreamStandIn stand_in(server);
    // Five streams, of which number 3 is dead. The verdict lists below follow the row order, so
    // the third entry is the one that differs.
    stand_in.serve_live_channels(5);
    stand_in.dead_streams = {"3"};
    // Two connections, one of them in use on another device.
    stand_in.user_info["max_connections"] = "2";
    stand_in.user_info["active_cons"] = "1";
    ProviderLogin login = login_of(stand_in, "Hunter2");
    login.user_agent = "Panel/1";
    dialogs->login_answers << login;
    dialogs->question_answers << QMessageBox::Yes;
    window->load_provider();
    QCOMPARE(window->model->channels().size(), std::size_t(5));
    // Reads the rows anew on each call, so it gives the state after the latest check.
    const auto verdicts = [&] {
        QStringList seen;
        for (const ChannelPtr& record : window->model->channels())
            seen << QString::fromStdString(record->text("status"));
        return seen;
    };
    // Clears the boxes first, so that first() below belongs to this run, and returns once the
    // check has ended. The answers must be in the list before the call. If the wait times out, the
    // macro leaves this lambda and not the test, and the next comparison reports the failure.
    const auto check_all = [&] {
        dialogs->boxes.clear();
        window->verify_visible_rows();
        QTRY_VERIFY_WITH_TIMEOUT(!window->verify_run.verify_busy, 30000);
    };
    // The time it takes at the account's one free connection, before anything is checked.
    dialogs->question_answers << QMessageBox::Cancel;
    check_all();
    QCOMPARE(box_titles(), QStringList{"Provider Connection Limit"});
    QVERIFY2(
        dialogs->boxes.first().text.startsWith("Checking 5 rows of provider 127.0.0.1 (viewer) takes about "),
        qPrintable(dialogs->boxes.first().text));
    // One connection is what remains of two with one in use. The 0.05 s is the pause of 50 ms set
    // in init.
    QVERIFY(dialogs->boxes.first().text.contains(" at 1 connection, with 0.05 s between two connections."));
    // Cancelling must come before the first stream is opened, since opening one already takes a
    // connection of the account.
    QCOMPARE(stand_in.stream_requests(), 0);
    dialogs->question_answers << QMessageBox::Ok;
    check_all();
    QCOMPARE(verdicts(), (QStringList{"Working", "Working", "Dead", "Working", "Working"}));
    // No refusal shows that the check stayed within the limit by itself and did not run into it.
    QCOMPARE(stand_in.refused_streams(), 0);
    QCOMPARE(stand_in.peak_streams(), 2); // the other device's and ours
    QCOMPARE(server.last_headers().value("user-agent"),
             QByteArray("Panel/1")); // the account's, on every request

    // Every connection in use elsewhere: asked first; told to go on, no refusal makes a row dead.
    stand_in.user_info["active_cons"] = "2";
    // The requests so far, kept so that the answer No can be shown to open no stream.
    const int asked = stand_in.stream_requests();
    dialogs->question_answers << QMessageBox::No;
    check_all();
    QCOMPARE(box_titles(), QStringList{"No Free Connection"});
    QCOMPARE(dialogs->boxes.first().text,
             QString("The account's 2 connections are in use on other devices. Check anyway?"));
    QCOMPARE(stand_in.stream_requests(), asked);
    // Two questions come up in this run: Yes to checking although no connection is free, then Ok
    // to the time it will take.
    dialogs->question_answers << QMessageBox::Yes << QMessageBox::Ok;
    check_all();
    // The four good streams are refused at the limit, which says nothing about the stream itself,
    // so they become Unverified and lose the Working of the run before.
    QCOMPARE(verdicts(), (QStringList{"Unverified", "Unverified", "Dead", "Unverified", "Unverified"}));
    QCOMPARE(QString::fromStdString(window->model->channels()[0]->text("verify_detail")),
             QString("provider connection limit reached"));
    // They are kept with the rows whose links cannot be checked.
    QCOMPARE(kept_rows(window->model->channels()).size(), std::size_t(4));

    // The player holds the account's connection: the check waits, says so, and goes on after it.
    stand_in.user_info["max_connections"] = "1";
    stand_in.user_info["active_cons"] = "0";
    // Stands in for a running player. With a maximum of one connection, none is left for the check
    // until this goes back to zero.
    window->player_account_connections->store(1);
    const int before_pause = stand_in.stream_requests();
    dialogs->question_answers << QMessageBox::Ok;
    dialogs->boxes.clear();
    // check_all can't be used here: it waits for the end of the check, which doesn't come while
    // the player holds the connection.
    window->verify_visible_rows();
    QTRY_VERIFY_WITH_TIMEOUT(log_text().contains("Paused: the player uses the account's connection"), 10000);
    QVERIFY(window->task_label->text().contains("Paused: the player uses the account's connection"));
    QVERIFY(dialogs->boxes.first().text.contains("The player uses one of the account's connections"));
    // The pause has to come before a stream is opened, or the check would compete with the player
    // for the one connection.
    QCOMPARE(stand_in.stream_requests(), before_pause);
    window->player_account_connections->store(0);
    QTRY_VERIFY_WITH_TIMEOUT(!window->verify_run.verify_busy, 30000);
    QCOMPARE(verdicts(), (QStringList{"Working", "Working", "Dead", "Working", "Working"}));
    // The peak has not risen since the first full check, so going on after the pause opened no
    // additional connection beside another.
    QCOMPARE(stand_in.peak_streams(), 2);
    QVERIFY(log_text().contains("Verification goes on."));
}

void ProviderWindowTest::the_login_dialog_takes_a_pasted_link() {
    ProviderLoginDialog dialog({});
    // The widgets are found by object name, so renaming one in the dialog gives a null pointer
    // here and not a compile error.
    auto* server = dialog.findChild<QLineEdit*>("server_edit");
    auto* log_in = dialog.findChild<QPushButton*>("log_in_button");
    QVERIFY(!log_in->isEnabled());
    // Setting the text is enough to split the link: the server field keeps scheme, host and port,
    // and user and password move to their own fields. The password is decoded, so p%40ss becomes
    // p@ss.
    server->setText("http://tv.example:8080/get.php?username=viewer&password=p%40ss&type=m3u_plus");
    QCOMPARE(server->text(), QString("http://tv.example:8080"));
    QCOMPARE(dialog.findChild<QLineEdit*>("user_edit")->text(), QString("viewer"));
    QCOMPARE(dialog.findChild<QLineEdit*>("password_edit")->text(), QString("p@ss"));
    QVERIFY(log_in->isEnabled());
    dialog.findChild<QCheckBox*>("films_box")->setChecked(true);
    const std::optional<ProviderLogin> login = dialog.login();
    QVERIFY(login);
    QCOMPARE(login->address.base(), QString("http://tv.example:8080"));
    // Live is chosen without being touched, so it is on by default, and ticking films adds to it.
    QCOMPARE(login->choice.kinds, (std::vector<ProviderKind>{ProviderKind::Live, ProviderKind::Films}));
    // No kind, no login.
    dialog.findChild<QCheckBox*>("live_box")->setChecked(false);
    dialog.findChild<QCheckBox*>("films_box")->setChecked(false);
    QVERIFY(!log_in->isEnabled());
}

void ProviderWindowTest::the_category_chooser() {
    ProviderCatalogue catalogue;
    // The fields are the kind, its categories, the streams per category and the total: 20 and 5
    // make 25.
    catalogue.kinds.push_back(
        {ProviderKind::Live, {{"1", "News"}, {"2", "Sport"}}, {{"1", 20}, {"2", 5}}, 25});
    // Films have a total of 7 but no categories, so this kind can be taken or left as a whole
    // only.
    catalogue.kinds.push_back({ProviderKind::Films, {}, {}, 7});
    CategoryChooserDialog dialog(catalogue);
    // Everything is chosen at the start: 25 live streams and 7 films make 32.
    QCOMPARE(dialog.findChild<QLabel*>("chosen_label")->text(), QString("32 streams chosen."));
    QTreeWidgetItem* live = dialog.tree()->topLevelItem(0);
    QCOMPARE(live->child(0)->text(1), QString("20"));
    live->child(0)->setCheckState(0, Qt::Unchecked); // News
    QCOMPARE(live->checkState(0), Qt::PartiallyChecked);
    // Without News the 20 streams of that category go, and 32 becomes 12: 5 from Sport and 7
    // films.
    QCOMPARE(dialog.findChild<QLabel*>("chosen_label")->text(), QString("12 streams chosen."));
    CategoryChoice chosen = dialog.choice();
    QCOMPARE(chosen[ProviderKind::Live], std::vector<std::string>{"2"});
    QVERIFY(chosen.contains(ProviderKind::Films)); // a kind without categories, taken whole
    // An unticked kind is absent from the choice and not present with an empty list, which is how
    // a kind taken whole can be told from one left out.
    dialog.tree()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!dialog.choice().contains(ProviderKind::Films));
    // Counts skipped: none shown, the categories counted instead.
    catalogue.kinds.front().counted = false;
    // A new dialog is built from the changed catalogue, and everything in it is ticked again. The
    // label therefore names both live categories although News was unticked in the first dialog.
    CategoryChooserDialog uncounted(catalogue);
    QCOMPARE(uncounted.tree()->topLevelItem(0)->child(0)->text(1), QString());
    QCOMPARE(uncounted.findChild<QLabel*>("chosen_label")->text(),
             QString("2 categories chosen; their streams are read next."));
}

#endif

QUELDRAX_GUI_TEST_MAIN(ProviderWindowTest)
#include "tst_provider_window.moc"
