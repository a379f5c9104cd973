/*
 * Builds three modal dialogs for bulk edits: find and replace with a live count, numbering, and
 * moving or deleting a recipe's rules. No row is changed here: each dialog turns its widgets into
 * a choice, and the QtDialogs methods at the end hand that back, or nothing on Cancel. In find and
 * replace, a change of input raises asked_serial and, after a short pause, a plan is made, on the
 * pool when the list is long. A plan reaches the label, the preview and the Replace button only
 * while its serial is still the latest.
 */
#include "window/curation_dialogs.h"

#include "text_rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace queldrax {

namespace {

// Pairs of the text shown and the field's key. The key travels as the entry's data into
// FindReplace and curated_field, so the shown text can change without touching the lookup.
const char* const FIELDS[][2] = {
    {"Name", "name"}, {"Group", "group"}, {"Logo", "logo"}, {"tvg-name", "tvg-name"}};

// Each entry carries its EditScope as data, which scope_of reads back; the order of the entries is
// therefore free, except for the index chosen below.
QComboBox* scope_combo(QWidget* parent, std::size_t visible, std::size_t checked, std::size_t all) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("scope_box"));
    box->addItem(QStringLiteral("Visible rows (%1)").arg(grouped_count(visible)), int(EditScope::Visible));
    box->addItem(QStringLiteral("Checked rows (%1)").arg(grouped_count(checked)), int(EditScope::Checked));
    box->addItem(QStringLiteral("All rows (%1)").arg(grouped_count(all)), int(EditScope::All));
    // Index 2 is "All rows", the third entry added; it has to follow if the entries are reordered.
    box->setCurrentIndex(2);
    return box;
}

EditScope scope_of(const QComboBox* box) {
    return static_cast<EditScope>(box->currentData().toInt());
}

} // namespace

// ---- Find and Replace ---------------------------------------------------------------------------

FindReplaceDialog::FindReplaceDialog(FindReplaceRequest given, QWidget* parent)
    : QDialog(parent), request(std::move(given)) {
    setWindowTitle(QStringLiteral("Find and Replace"));
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    field_box = new QComboBox(this);
    field_box->setObjectName(QStringLiteral("field_box"));
    for (const auto& field : FIELDS)
        field_box->addItem(QString::fromLatin1(field[0]), QString::fromLatin1(field[1]));
    form->addRow(QStringLiteral("Field:"), field_box);
    preset_box = new QComboBox(this);
    preset_box->setObjectName(QStringLiteral("preset_box"));
    preset_box->addItem(QStringLiteral("None"));
    for (const FindReplacePreset& preset : find_replace_presets())
        preset_box->addItem(preset.title);
    form->addRow(QStringLiteral("Preset:"), preset_box);
    find_edit = new QLineEdit(this);
    find_edit->setObjectName(QStringLiteral("find_edit"));
    form->addRow(QStringLiteral("Find:"), find_edit);
    auto* options = new QHBoxLayout;
    pattern_box = new QCheckBox(QStringLiteral("Regular expression"), this);
    pattern_box->setObjectName(QStringLiteral("pattern_box"));
    case_box = new QCheckBox(QStringLiteral("Match case"), this);
    case_box->setObjectName(QStringLiteral("case_box"));
    options->addWidget(pattern_box);
    options->addWidget(case_box);
    options->addStretch();
    form->addRow(QString(), options);
    replacement_edit = new QLineEdit(this);
    replacement_edit->setObjectName(QStringLiteral("replacement_edit"));
    replacement_edit->setPlaceholderText(QStringLiteral("\\1 for the first captured part"));
    form->addRow(QStringLiteral("Replace with:"), replacement_edit);
    // A list the request leaves null is shown as 0 rows.
    scope_box =
        scope_combo(this, request.visible ? request.visible->size() : 0,
                    request.checked ? request.checked->size() : 0, request.all ? request.all->size() : 0);
    form->addRow(QStringLiteral("Rows:"), scope_box);
    layout->addLayout(form);
    count_label = new QLabel(this);
    count_label->setObjectName(QStringLiteral("count_label"));
    count_label->setWordWrap(true);
    layout->addWidget(count_label);
    preview = new QTreeWidget(this);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setHeaderLabels({QStringLiteral("Before"), QStringLiteral("After")});
    preview->setRootIsDecorated(false);
    preview->header()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(preview, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    replace_button = buttons->addButton(QStringLiteral("Replace"), QDialogButtonBox::AcceptRole);
    replace_button->setObjectName(QStringLiteral("replace_button"));
    // Stays off until show_count has a plan that changes at least one row, so a replacement cannot
    // be accepted before its effect was counted.
    replace_button->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Made and connected after the widgets are filled, so filling them starts no count; the one
    // call at the end of the constructor sets the first state.
    pause = new QTimer(this);
    pause->setSingleShot(true);
    pause->setInterval(150);
    connect(pause, &QTimer::timeout, this, &FindReplaceDialog::count_now);
    // activated comes only from the user's choice, and also when the same entry is chosen again,
    // which puts a preset's texts back after they were edited.
    connect(preset_box, &QComboBox::activated, this, &FindReplaceDialog::take_preset);
    for (QLineEdit* edit : {find_edit, replacement_edit})
        connect(edit, &QLineEdit::textChanged, this, &FindReplaceDialog::ask_count);
    for (QCheckBox* box : {pattern_box, case_box})
        connect(box, &QCheckBox::toggled, this, &FindReplaceDialog::ask_count);
    for (QComboBox* box : {field_box, scope_box})
        connect(box, &QComboBox::currentIndexChanged, this, &FindReplaceDialog::ask_count);
    ask_count();
}

// A count on the pool may outlive the dialog. It holds its own shares of the flag and the rows, so
// it can still read both, and the flag tells it to give up.
FindReplaceDialog::~FindReplaceDialog() {
    if (running_stop)
        running_stop->store(true);
}

// Read from the widgets at each call. The error check, the count and the accepted result all come
// through here, so they cannot disagree about the input.
FindReplaceChoice FindReplaceDialog::choice() const {
    FindReplaceChoice chosen;
    chosen.replace.field = to_std(field_box->currentData().toString());
    chosen.replace.find = find_edit->text();
    chosen.replace.pattern = pattern_box->isChecked();
    chosen.replace.case_sensitive = case_box->isChecked();
    chosen.replace.replacement = replacement_edit->text();
    chosen.scope = scope_of(scope_box);
    return chosen;
}

QString FindReplaceDialog::count_text() const {
    return count_label->text();
}

// Hands out a share of the list, not a reference, because a count on the pool must keep the rows
// alive after the dialog is gone.
std::shared_ptr<const ChannelList> FindReplaceDialog::scope_rows() const {
    switch (scope_of(scope_box)) {
    case EditScope::Visible:
        return request.visible;
    case EditScope::Checked:
        return request.checked;
    case EditScope::All:
        break;
    }
    return request.all;
}

void FindReplaceDialog::take_preset(int index) {
    // Entry 0 is "None" and leaves the input as it is. Presets start at entry 1, so entry 3 is
    // preset 2 in the list.
    if (index <= 0)
        return;
    const FindReplacePreset& preset = find_replace_presets()[static_cast<std::size_t>(index - 1)];
    // Without the blockers each of the four setters could ask for a count of its own, with the new
    // pattern beside the old replacement. They stay quiet until the method returns, and the one
    // ask_count below covers all the changes.
    const QSignalBlocker quiet_find(find_edit);
    const QSignalBlocker quiet_replacement(replacement_edit);
    const QSignalBlocker quiet_pattern(pattern_box);
    const QSignalBlocker quiet_case(case_box);
    find_edit->setText(preset.pattern);
    replacement_edit->setText(preset.replacement);
    pattern_box->setChecked(true);
    case_box->setChecked(preset.case_sensitive);
    ask_count();
}

void FindReplaceDialog::ask_count() {
    // From here on any plan asked for earlier is out of date, even one already queued for this
    // thread; show_count compares against this number.
    ++asked_serial;
    replace_button->setEnabled(false);
    const FindReplace replace = choice().replace;
    // A pattern's error is told at once; nothing is counted.
    if (const QString error = replace.error(); !error.isEmpty()) {
        // A count still running on the pool is for input that no longer stands.
        if (running_stop)
            running_stop->store(true);
        // With nothing to find, the error is shown as it is; the sentence about compiling is kept
        // for a pattern that was typed.
        count_label->setText(
            replace.find.isEmpty() ? error : QStringLiteral("The pattern does not compile: %1.").arg(error));
        preview->clear();
        shown_serial = asked_serial;
        return;
    }
    // Starting a running timer begins its 150 ms again, so a word typed quickly is counted once,
    // after its last letter.
    pause->start();
}

void FindReplaceDialog::count_now() {
    const std::shared_ptr<const ChannelList> rows = scope_rows();
    if (!rows)
        return;
    const FindReplace replace = choice().replace;
    const std::uint64_t serial = asked_serial;
    // A short list is planned at once on the GUI thread, which spares the "Counting…" text and the
    // trip through the pool. Its serial was read just above, so show_count takes it.
    if (rows->size() <= ROWS_COUNTED_HERE) {
        show_count(serial, plan_find_replace(replace, *rows), rows);
        return;
    }
    // Off this thread: the count asked before gives way.
    if (running_stop)
        running_stop->store(true);
    // A new flag for each count. Setting the old one back to false could revive the count that was
    // just told to stop, as that task still reads it.
    running_stop = std::make_shared<std::atomic<bool>>(false);
    count_label->setText(QStringLiteral("Counting…"));
    QPointer<FindReplaceDialog> self(this);
    // The task captures copies and shares only. It must not touch the dialog or its widgets, which
    // belong to the GUI thread.
    QThreadPool::globalInstance()->start([self, serial, replace, rows, stop = running_stop] {
        auto plan = std::make_shared<FindReplacePlan>(plan_find_replace(replace, *rows, stop.get()));
        // A stopped plan may cover only part of the rows, so its count is not posted.
        if (plan->stopped)
            return;
        // Queued to the application object, which outlives the dialog, and run on the GUI thread.
        // The pointer is tested there because the dialog is also destroyed there: it cannot vanish
        // between the test and the call.
        QMetaObject::invokeMethod(qApp, [self, serial, plan, rows] {
            if (self)
                self->show_count(serial, *plan, rows);
        });
    });
}

// `rows` must be the very list the plan was made from, since plan.rows holds positions in it. With
// positions 4 and 9, the second preview line shows row 9 as it is now beside plan.values[1].
void FindReplaceDialog::show_count(std::uint64_t serial, const FindReplacePlan& plan,
                                   std::shared_ptr<const ChannelList> rows) {
    // If count 7 ends after a further key press made the serial 8, its plan is dropped here and
    // the button stays off until 8 is shown.
    if (serial != asked_serial)
        return; // a later change asked again
    shown_serial = serial;
    count_label->setText(plan.rows.size() == 1
                             ? QStringLiteral("1 row changes.")
                             : QStringLiteral("%1 rows change.").arg(grouped_count(plan.rows.size())));
    preview->clear();
    // The field box still holds the field that was planned: a change of it would have raised the
    // serial and ended this call above.
    const std::string field = to_std(field_box->currentData().toString());
    // Only the preview is cut at PREVIEW_ROWS; the label above gives the full number.
    for (std::size_t i = 0; i < plan.rows.size() && i < PREVIEW_ROWS; ++i) {
        auto* item = new QTreeWidgetItem(preview);
        item->setText(0, to_qstring(curated_field(*(*rows)[plan.rows[i]], field)));
        item->setText(1, to_qstring(plan.values[i]));
    }
    replace_button->setEnabled(!plan.rows.empty());
}

// ---- Number Channels ----------------------------------------------------------------------------

NumberChannelsDialog::NumberChannelsDialog(const NumberRequest& request, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Number Channels"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    start_box = new QSpinBox(this);
    start_box->setObjectName(QStringLiteral("start_box"));
    // A spin box stops at 99 unless given a range. Nine digits still fit the int it holds.
    start_box->setRange(0, 999999999);
    start_box->setValue(1);
    form->addRow(QStringLiteral("First number:"), start_box);
    per_group_box = new QCheckBox(QStringLiteral("Each group counts from the first number"), this);
    per_group_box->setObjectName(QStringLiteral("per_group_box"));
    form->addRow(QString(), per_group_box);
    scope_box = scope_combo(this, request.visible, request.checked, request.all);
    form->addRow(QStringLiteral("Rows:"), scope_box);
    layout->addLayout(form);
    auto* note = new QLabel(
        QStringLiteral("The rows are numbered in workset order; the number is the row's tvg-chno."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Number"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

NumberChoice NumberChannelsDialog::choice() const {
    // Filled by position: first number, per group, scope. The order must match NumberChoice.
    return {start_box->value(), per_group_box->isChecked(), scope_of(scope_box)};
}

// ---- Edit Recipe --------------------------------------------------------------------------------

RecipeEditorDialog::RecipeEditorDialog(RecipeEditRequest given, QWidget* parent)
    : QDialog(parent), request(std::move(given)) {
    setWindowTitle(QStringLiteral("Edit Recipe"));
    resize(900, 560);
    // The edit works on this list of positions in request.recipe.rules, while the rules themselves
    // stay untouched. From 0, 1, 2, deleting the middle row leaves 0, 2, and moving the last row
    // up then gives 2, 0.
    for (std::size_t i = 0; i < request.recipe.rules.size(); ++i)
        order.push_back(i);
    auto* layout = new QVBoxLayout(this);
    auto* path = new QLabel(request.path, this);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path);
    table = new QTableWidget(0, 3, this);
    table->setObjectName(QStringLiteral("recipe_table"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Matcher"), QStringLiteral("Action"), QStringLiteral("Rows Now")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are text made from the rules; anything typed into them would not reach recipe().
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(table, 1);
    auto* row = new QHBoxLayout;
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QStringLiteral("delete_rule_button"));
    auto* up = new QPushButton(QStringLiteral("Move Up"), this);
    up->setObjectName(QStringLiteral("move_up_button"));
    auto* down = new QPushButton(QStringLiteral("Move Down"), this);
    down->setObjectName(QStringLiteral("move_down_button"));
    row->addWidget(remove);
    row->addWidget(up);
    row->addWidget(down);
    row->addStretch();
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(remove, &QPushButton::clicked, this, &RecipeEditorDialog::delete_selected);
    connect(up, &QPushButton::clicked, this, [this] { move_selected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move_selected(1); });
    fill();
}

// Rebuilds the whole table from `order`, so it has to run after each change to that list. The
// table owns the items and deletes those it replaces.
void RecipeEditorDialog::fill() {
    table->setRowCount(static_cast<int>(order.size()));
    for (int row = 0; row < static_cast<int>(order.size()); ++row) {
        const std::size_t rule = order[static_cast<std::size_t>(row)];
        const RecipeRule& shown = request.recipe.rules[rule];
        table->setItem(row, 0, new QTableWidgetItem(matcher_text(shown)));
        table->setItem(row, 1, new QTableWidgetItem(action_text(shown)));
        // Looked up by the rule's original position, not by its table row, so a count moves along
        // with its rule. A rule without a count, or past the end of the list, gets a dash.
        const std::optional<std::size_t> matches =
            rule < request.matches.size() ? request.matches[rule] : std::optional<std::size_t>();
        auto* count = new QTableWidgetItem(matches ? grouped_count(*matches) : QStringLiteral("—"));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 2, count);
    }
}

void RecipeEditorDialog::delete_selected() {
    const int row = table->currentRow();
    // The current row is -1 when no row was chosen.
    if (row < 0 || row >= static_cast<int>(order.size()))
        return;
    order.erase(order.begin() + row);
    fill();
    // Selects the rule that moved into the gap, or the new last one: deleting row 2 of three
    // selects row 1. Repeated clicks thus go on deleting.
    if (!order.empty())
        table->selectRow(std::min(row, static_cast<int>(order.size()) - 1));
}

void RecipeEditorDialog::move_selected(int step) {
    const int row = table->currentRow();
    const int to = row + step;
    // The test of `row` itself is needed: with no current row, -1, a step down gives 0, which
    // would pass the other two. They stop the first row from going up and the last from going
    // down.
    if (row < 0 || to < 0 || to >= static_cast<int>(order.size()))
        return;
    std::swap(order[static_cast<std::size_t>(row)], order[static_cast<std::size_t>(to)]);
    fill();
    // The selection follows the moved rule, so further clicks carry the same rule on.
    table->selectRow(to);
}

// Collects the kept rules in table order into a new Recipe; with all rows deleted its list of
// rules is empty.
Recipe RecipeEditorDialog::recipe() const {
    Recipe edited;
    for (const std::size_t rule : order)
        edited.rules.push_back(request.recipe.rules[rule]);
    return edited;
}

// ---- The real dialogs ---------------------------------------------------------------------------

std::optional<FindReplaceChoice> QtDialogs::find_replace(const FindReplaceRequest& request) {
    // The dialog lives on the stack for one question. Its choice is read after exec() returns,
    // while the widgets still exist.
    FindReplaceDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<NumberChoice> QtDialogs::number_channels(const NumberRequest& request) {
    NumberChannelsDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<Recipe> QtDialogs::edit_recipe(const RecipeEditRequest& request) {
    RecipeEditorDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Saving with no rules left gives an empty recipe, which callers must tell apart from nothing,
    // the answer on Cancel.
    return dialog.recipe();
}

} // namespace queldrax
