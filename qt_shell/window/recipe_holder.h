#pragma once

#include "channel.h"
#include "download_compare.h"
#include "playlist_header.h"
#include "recipe.h"
#include "recipe_recording.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace queldrax {

// The window's recipes: which source is bound to which recipe (kept in the data folder beside
// the Recent list), each bound source's previous download (compressed, owner-only, the last one
// only), the recipe being recorded and the keys its rules name rows by, and what the last
// comparison of two downloads found.
class RecipeHolder {
public:
    // `folder`: the data folder (tests give another).
    explicit RecipeHolder(QString folder);

    // ---- Bindings ----
    // How a source is known: a file or folder by its absolute path, a link without its account.
    static QString source_key(const QString& source);
    QString bound_recipe(const QString& source) const;
    // Empty when kept, else the path and the reason.
    QString bind(const QString& source, const QString& recipe_path);
    QString unbind(const QString& source);

    // ---- The previous download of a bound source ----
    QString previous_path(const QString& source) const;
    // None when there is none or it cannot be read (`problem` then says why).
    std::optional<ChannelList> read_previous(const QString& source, QString* problem = nullptr) const;
    QString keep_previous(const QString& source, const ChannelList& rows, const OptionalHeader& header);
    // The list of what changed at the last fresh read, beside the previous download.
    QString changes_path(const QString& source) const;
    QString keep_changes(const QString& source, const std::string& text);

    // ---- Recording ----
    bool recording() const { return !recording_path.isEmpty(); }
    const QString& recording_file() const { return recording_path; }
    // The recipe being recorded (none when not recording); undo levels keep it.
    std::shared_ptr<const Recipe> recorded() const { return recipe; }
    void start(const QString& path, Recipe existing);
    void stop();
    // The keys of the workset's rows, built again when the workset's data moved on since.
    RowKeys& keys(const ChannelList& workset, std::uint64_t generation);
    // The keys followed a recorded step: valid again at the generation given.
    void keys_followed(std::uint64_t generation) { keys_generation = generation; }
    // A change that keys nothing moved the workset's data from one generation to the next.
    void keys_moved_on(std::uint64_t before, std::uint64_t after) {
        if (keys_generation == before)
            keys_generation = after;
    }
    // The keys as last built, for a step that follows them itself.
    RowKeys& keys_as_built() { return row_keys; }
    // Writes the recipe being recorded as it stands; empty when written, else the path and reason.
    QString write() const;
    // The recipe as Edit Recipe saved it, written at once.
    QString replace(const Recipe& edited);
    // Appends the rules and writes the file at once; empty when written, else the path and reason.
    QString record(std::vector<RecipeRule> rules);
    QString record_list_rule(RecipeAction::Kind kind);
    // The recipe an undo or redo brings back, written at once.
    QString restore(std::shared_ptr<const Recipe> then);

    // ---- The last read and comparison ----
    // After a fresh read of a source: whether the workset is still what was read.
    void note_fresh_read(const QString& source, std::uint64_t generation);
    bool is_fresh_read(const QString& source, std::uint64_t generation) const;
    // The workset rows (by their key and link) the last comparison found added and changed.
    void set_comparison(const std::vector<std::string>& added, const std::vector<std::string>& changed);
    bool added(const Channel& record) const { return added_rows.contains(download_row_identity(record)); }
    bool changed(const Channel& record) const { return changed_rows.contains(download_row_identity(record)); }
    std::size_t added_count() const { return added_rows.size(); }
    std::size_t changed_count() const { return changed_rows.size(); }

private:
    struct Binding {
        QString source;
        QString recipe;
    };
    QString bindings_path() const;
    void read_bindings();
    QString write_bindings() const;

    QString folder;
    std::vector<Binding> bindings;
    QString recording_path;
    std::shared_ptr<const Recipe> recipe;
    RowKeys row_keys;
    std::uint64_t keys_generation = ~std::uint64_t(0);
    QString fresh_source;
    std::uint64_t fresh_generation = ~std::uint64_t(0);
    std::unordered_set<std::string> added_rows;
    std::unordered_set<std::string> changed_rows;
};

} // namespace queldrax
