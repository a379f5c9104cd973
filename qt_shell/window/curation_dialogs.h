#pragma once

#include "window/dialogs.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QTreeWidget;

namespace queldrax {

// Find and Replace: a field, a text or pattern, a replacement and a scope, with a live count of
// the rows that change and the first of them before and after. Over many rows the count is made
// off the window's thread, started again by each change.
class FindReplaceDialog : public QDialog {
    Q_OBJECT

public:
    // Rows beyond this many are counted off the window's thread.
    static constexpr std::size_t ROWS_COUNTED_HERE = 10000;
    static constexpr int PREVIEW_ROWS = 20;

    explicit FindReplaceDialog(FindReplaceRequest request, QWidget* parent = nullptr);
    ~FindReplaceDialog() override;

    FindReplaceChoice choice() const;
    // "12 rows change.", the pattern's error, or "Counting…".
    QString count_text() const;
    // Whether the count shown is of the texts as they now stand.
    bool counted() const { return shown_serial == asked_serial; }

private:
    void ask_count();
    void count_now();
    void show_count(std::uint64_t serial, const FindReplacePlan& plan,
                    std::shared_ptr<const ChannelList> rows);
    void take_preset(int index);
    std::shared_ptr<const ChannelList> scope_rows() const;

    FindReplaceRequest request;
    QComboBox* field_box = nullptr;
    QComboBox* preset_box = nullptr;
    QLineEdit* find_edit = nullptr;
    QCheckBox* pattern_box = nullptr;
    QCheckBox* case_box = nullptr;
    QLineEdit* replacement_edit = nullptr;
    QComboBox* scope_box = nullptr;
    QLabel* count_label = nullptr;
    QTreeWidget* preview = nullptr;
    QPushButton* replace_button = nullptr;
    QTimer* pause = nullptr;
    std::uint64_t asked_serial = 0;
    std::uint64_t shown_serial = 0;
    std::shared_ptr<std::atomic<bool>> running_stop;
};

// Number Channels: a start, per group or in one run, and a scope.
class NumberChannelsDialog : public QDialog {
    Q_OBJECT

public:
    explicit NumberChannelsDialog(const NumberRequest& request, QWidget* parent = nullptr);
    NumberChoice choice() const;

private:
    QSpinBox* start_box = nullptr;
    QCheckBox* per_group_box = nullptr;
    QComboBox* scope_box = nullptr;
};

// Edit Recipe: the rules in a table (matcher, action, rows it matches now), deleted and moved
// up and down, then saved.
class RecipeEditorDialog : public QDialog {
    Q_OBJECT

public:
    explicit RecipeEditorDialog(RecipeEditRequest request, QWidget* parent = nullptr);
    Recipe recipe() const;
    void delete_selected();
    void move_selected(int step);

private:
    void fill();

    RecipeEditRequest request;
    std::vector<std::size_t> order; // of the request's rules
    QTableWidget* table = nullptr;
};

} // namespace queldrax
