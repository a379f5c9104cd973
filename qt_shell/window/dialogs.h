#pragma once

#include "curation_edits.h"
#include "provider/provider_import.h"
#include "recipe.h"

#include <QMessageBox>
#include <QString>

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace queldrax {

// One line of the guide-id review: a row and the guide channels its name matches.
struct GuideReviewLine {
    QString name;
    QString group;
    QStringList ids;           // one: a suggestion; more: ambiguous, one to pick
    QStringList display_names; // of each id
};

// Which rows an edit of many rows takes.
enum class EditScope { Visible, Checked, All };

// Find and Replace: the rows of each scope (for the live count and the preview), and the answer.
struct FindReplaceRequest {
    std::shared_ptr<const ChannelList> visible;
    std::shared_ptr<const ChannelList> checked;
    std::shared_ptr<const ChannelList> all;
};
struct FindReplaceChoice {
    FindReplace replace;
    EditScope scope = EditScope::All;
};

// Number Channels: how many rows each scope holds, and the answer.
struct NumberRequest {
    std::size_t visible = 0;
    std::size_t checked = 0;
    std::size_t all = 0;
};
struct NumberChoice {
    long long start = 1;
    bool per_group = false;
    EditScope scope = EditScope::All;
};

// Edit Recipe: the rules and how many rows each matches now; the answer is the recipe to save.
struct RecipeEditRequest {
    QString path;
    Recipe recipe;
    std::vector<std::optional<std::size_t>> matches;
};

// Log In to Provider: what the fields start with, and what the user gave.
struct ProviderLoginRequest {
    QString address;
    QString user;
    QString password; // from the desktop's secret store, or empty
    QString reason;   // why the password is asked again, or empty
};
struct ProviderLogin {
    ProviderAddress address; // with the user and the password
    QByteArray user_agent;
    ProviderChoice choice; // the kinds and the links' form; the categories are chosen later
};

// Every modal interaction of the window goes through this seam, so that tests can answer it.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void critical(const QString& title, const QString& text) = 0;
    virtual QMessageBox::StandardButton question(const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button) = 0;
    // A question answered by one of `options` (the last one cancels, as Escape does): its index.
    virtual int choice(const QString& title, const QString& text, const QStringList& options) = 0;
    // Empty text when the user cancels.
    virtual QString open_file(const QString& title, const QString& directory, const QString& filter) = 0;
    // Several files at once; empty when the user cancels.
    virtual QStringList open_files(const QString& title, const QString& directory, const QString& filter) = 0;
    virtual QString save_file(const QString& title, const QString& proposed_path, const QString& filter) = 0;
    virtual QString existing_directory(const QString& title, const QString& directory) = 0;
    // No value when the user cancels.
    virtual std::optional<QString> text_input(const QString& title, const QString& label,
                                              const QString& text) = 0;
    // The review of suggested guide ids: for each line the index of the id to apply, or -1 for a
    // line left unchecked; no value when the user cancels. Unique suggestions start checked,
    // ambiguous ones unchecked.
    virtual std::optional<std::vector<int>> review_guide_ids(const std::vector<GuideReviewLine>& lines) = 0;
    // No value when the user cancels.
    virtual std::optional<FindReplaceChoice> find_replace(const FindReplaceRequest& request) = 0;
    virtual std::optional<NumberChoice> number_channels(const NumberRequest& request) = 0;
    virtual std::optional<Recipe> edit_recipe(const RecipeEditRequest& request) = 0;
    virtual std::optional<ProviderLogin> provider_login(const ProviderLoginRequest& request) = 0;
    // The categories to import of what the account's lists hold, each with its count.
    virtual std::optional<CategoryChoice> choose_categories(const ProviderCatalogue& catalogue) = 0;
};

// The real boxes and file dialogs, parented to the window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner) : parent(owner) {}

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void critical(const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    int choice(const QString& title, const QString& text, const QStringList& options) override;
    QString open_file(const QString& title, const QString& directory, const QString& filter) override;
    QStringList open_files(const QString& title, const QString& directory, const QString& filter) override;
    QString save_file(const QString& title, const QString& proposed_path, const QString& filter) override;
    QString existing_directory(const QString& title, const QString& directory) override;
    std::optional<QString> text_input(const QString& title, const QString& label,
                                      const QString& text) override;
    std::optional<std::vector<int>> review_guide_ids(const std::vector<GuideReviewLine>& lines) override;
    std::optional<FindReplaceChoice> find_replace(const FindReplaceRequest& request) override;
    std::optional<NumberChoice> number_channels(const NumberRequest& request) override;
    std::optional<Recipe> edit_recipe(const RecipeEditRequest& request) override;
    std::optional<ProviderLogin> provider_login(const ProviderLoginRequest& request) override;
    std::optional<CategoryChoice> choose_categories(const ProviderCatalogue& catalogue) override;

private:
    QWidget* parent;
};

} // namespace queldrax
