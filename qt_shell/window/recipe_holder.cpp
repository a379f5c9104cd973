/*
 * Turns a source into one stable key, and uses that key to find its bound recipe, its previous
 * download and its list of changes, so one source written in different ways reaches the same
 * files. Bindings live in memory and are written out whole after a change. The recorded recipe is
 * immutable behind a shared pointer: an edit copies it, swaps the copy in and writes the file.
 * Methods that write return an empty string on success or when there is nothing to do. Row keys
 * and the fresh-read mark count only for the workset generation they were noted at.
 */
#include "window/recipe_holder.h"

#include "io/file_writer.h"
#include "io/playlist_reader.h"
#include "io/playlist_writer.h"
#include "link_masking.h"
#include "window/window_settings.h"
#include "xtream_account.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace queldrax {

namespace {

// A previous download is at most this large once unpacked (a list of some millions of rows).
constexpr qsizetype PREVIOUS_LIMIT = qsizetype(1) << 30;

} // namespace

RecipeHolder::RecipeHolder(QString data_folder) : folder(std::move(data_folder)) {
    read_bindings();
}

// The order of the tests matters, since only what is neither an account nor a link is treated as a
// path. A path is made absolute and cleaned, so /lists/a/../tv.m3u gives /lists/tv.m3u. A relative
// path depends on the working directory. An empty source stays empty.
QString RecipeHolder::source_key(const QString& source) {
    // A provider account is known by its address and user, which hold no password.
    if (is_provider_source(source))
        return source;
    if (is_web_link(source))
        return link_without_account(to_std(source));
    return source.isEmpty() ? source : QDir::cleanPath(QFileInfo(source).absoluteFilePath());
}

QString RecipeHolder::bindings_path() const {
    return QDir(folder).filePath(QStringLiteral("recipes.json"));
}

// A missing or unreadable file leaves no bindings and is not reported. An entry without two string
// fields is skipped and the rest are kept.
void RecipeHolder::read_bindings() {
    bindings.clear();
    QFile file(bindings_path());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(4 << 20);
    // With exceptions off, bad JSON gives a discarded value, which is not an array and so ends at
    // the next check.
    const Json document = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!document.is_array())
        return;
    for (const Json& entry : document) {
        if (!entry.is_object())
            continue;
        const Json* source = json_find(entry, "source");
        const Json* path = json_find(entry, "recipe");
        if (source && path && source->is_string() && path->is_string())
            bindings.push_back(
                {to_qstring(source->get<std::string>()), to_qstring(path->get<std::string>())});
    }
}

QString RecipeHolder::write_bindings() const {
    Json list = Json::array();
    for (const Binding& binding : bindings) {
        Json entry = Json::object();
        entry["source"] = to_std(binding.source);
        entry["recipe"] = to_std(binding.recipe);
        list.push_back(std::move(entry));
    }
    // The replace handler puts a substitute character where a string is not valid UTF-8; the
    // default handler would throw here.
    const std::string text = list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return write_data_file(bindings_path(), [&text](const ChunkSink& sink) { sink(text); });
}

QString RecipeHolder::bound_recipe(const QString& source) const {
    const QString key = source_key(source);
    for (const Binding& binding : bindings)
        if (binding.source == key)
            return binding.recipe;
    return {};
}

// Erasing before adding keeps one binding per key, so binding again replaces the old recipe. The
// change stays in memory even when the write fails.
QString RecipeHolder::bind(const QString& source, const QString& recipe_path) {
    const QString key = source_key(source);
    std::erase_if(bindings, [&key](const Binding& binding) { return binding.source == key; });
    bindings.push_back({key, QFileInfo(recipe_path).absoluteFilePath()});
    return write_bindings();
}

QString RecipeHolder::unbind(const QString& source) {
    const QString key = source_key(source);
    std::erase_if(bindings, [&key](const Binding& binding) { return binding.source == key; });
    return write_bindings();
}

// The key is hashed because it may hold slashes and other characters unfit for a file name. Half
// of the 64 hex digits are kept, which is 128 bits.
QString RecipeHolder::previous_path(const QString& source) const {
    const QByteArray digest =
        QCryptographicHash::hash(source_key(source).toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(folder).filePath(QStringLiteral("previous/%1.m3u.z").arg(QString::fromLatin1(digest)));
}

// A source with no previous download returns none and leaves `problem` untouched; that is how a
// caller tells it from a file that cannot be read.
std::optional<ChannelList> RecipeHolder::read_previous(const QString& source, QString* problem) const {
    QFile file(previous_path(source));
    if (!file.exists())
        return std::nullopt;
    const auto refuse = [&](const QString& why) {
        if (problem)
            *problem =
                QStringLiteral("The previous download %1 cannot be read: %2").arg(file.fileName(), why);
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray packed = file.readAll();
    // qUncompress's first four bytes say the unpacked size: a planted one must not ask for more.
    if (packed.size() < 4)
        return refuse(QStringLiteral("it is damaged"));
    const auto* size_bytes = reinterpret_cast<const unsigned char*>(packed.constData());
    // The size is big-endian, as qCompress writes it: bytes 0, 0, 1, 0 give 256. Each byte is
    // widened first so that the shift by 24 stays unsigned.
    const quint32 unpacked_size = (quint32(size_bytes[0]) << 24) | (quint32(size_bytes[1]) << 16) |
                                  (quint32(size_bytes[2]) << 8) | size_bytes[3];
    if (unpacked_size > PREVIOUS_LIMIT)
        return refuse(QStringLiteral("it is larger than a list can be"));
    const QByteArray text = qUncompress(packed);
    // qUncompress returns an empty array both for damage and for an empty list. The stored size
    // tells them apart: empty text with size 0 is a valid list without rows.
    if (text.isEmpty() && unpacked_size > 0)
        return refuse(QStringLiteral("it is damaged"));
    JsonList values =
        parse_playlist_text(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    ChannelList rows;
    rows.reserve(values.size());
    for (Json& value : values)
        rows.push_back(Channel::create(std::move(value)));
    return rows;
}

QString RecipeHolder::keep_previous(const QString& source, const ChannelList& rows,
                                    const OptionalHeader& header) {
    const std::string text = export_channels_to_m3u(rows, header);
    // fromRawData does not copy, so `text` must live until qCompress has returned its own bytes.
    const QByteArray packed =
        qCompress(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), 6);
    return write_data_file(previous_path(source), [&packed](const ChunkSink& sink) {
        sink(std::string_view(packed.constData(), static_cast<std::size_t>(packed.size())));
    });
}

QString RecipeHolder::changes_path(const QString& source) const {
    QString path = previous_path(source);
    // sizeof counts the closing null, so 7 - 1 = 6 characters go: ab12.m3u.z becomes
    // ab12.changes.tsv. The suffix must match the one previous_path() adds.
    path.chop(int(sizeof(".m3u.z")) - 1);
    return path + QStringLiteral(".changes.tsv");
}

QString RecipeHolder::keep_changes(const QString& source, const std::string& text) {
    return write_data_file(changes_path(source), [&text](const ChunkSink& sink) { sink(text); });
}

// Writes nothing yet. The generation is set to the largest value, which marks the keys as not
// built, so the next keys() call builds them.
void RecipeHolder::start(const QString& path, Recipe existing) {
    recording_path = QFileInfo(path).absoluteFilePath();
    recipe = std::make_shared<const Recipe>(std::move(existing));
    keys_generation = ~std::uint64_t(0);
}

void RecipeHolder::stop() {
    recording_path.clear();
    recipe.reset();
    row_keys = RowKeys();
    keys_generation = ~std::uint64_t(0);
}

// The generation alone decides whether to rebuild; the rows are not compared. A rebuild assigns
// into the same object, so a reference taken earlier then sees the new keys.
RowKeys& RecipeHolder::keys(const ChannelList& workset, std::uint64_t generation) {
    if (generation != keys_generation) {
        row_keys = RowKeys(workset);
        keys_generation = generation;
    }
    return row_keys;
}

QString RecipeHolder::write() const {
    if (!recipe)
        return {};
    const std::string text = recipe_text(*recipe);
    const WriteResult written =
        write_file_atomically(recording_path, [&text](const ChunkSink& sink) { sink(text); });
    return written.ok() ? QString() : written.error;
}

// Undo levels may hold the current recipe, so the rules go into a copy. With 3 rules held by a
// snapshot and 2 recorded, the new recipe has 5 and the snapshot still 3. The new recipe stays
// current even if writing fails.
QString RecipeHolder::record(std::vector<RecipeRule> rules) {
    if (!recipe || rules.empty())
        return {};
    auto next = std::make_shared<Recipe>(*recipe);
    next->rules.insert(next->rules.end(), std::make_move_iterator(rules.begin()),
                       std::make_move_iterator(rules.end()));
    recipe = std::move(next);
    return write();
}

QString RecipeHolder::record_list_rule(RecipeAction::Kind kind) {
    if (!recipe)
        return {};
    auto next = std::make_shared<Recipe>(*recipe);
    // When add_list_rule() declines, the copy is dropped and neither the recipe nor the file
    // changes.
    if (!add_list_rule(*next, kind))
        return {};
    recipe = std::move(next);
    return write();
}

// Compares pointers, not contents: an undo step that recorded no rule holds the same object, and
// the file is not written again.
QString RecipeHolder::restore(std::shared_ptr<const Recipe> then) {
    if (!recording() || !then || then == recipe)
        return {};
    recipe = std::move(then);
    return write();
}

QString RecipeHolder::replace(const Recipe& edited) {
    if (!recipe)
        return {};
    recipe = std::make_shared<const Recipe>(edited);
    return write();
}

void RecipeHolder::note_fresh_read(const QString& source, std::uint64_t generation) {
    fresh_source = source_key(source);
    fresh_generation = generation;
}

// The empty check keeps an empty source, or the time before the first noted read, from counting as
// fresh.
bool RecipeHolder::is_fresh_read(const QString& source, std::uint64_t generation) const {
    return !fresh_source.isEmpty() && fresh_source == source_key(source) && fresh_generation == generation;
}

// Replaces both earlier sets. Repeated identities collapse, so the counts are of distinct rows.
void RecipeHolder::set_comparison(const std::vector<std::string>& added,
                                  const std::vector<std::string>& changed) {
    added_rows = std::unordered_set<std::string>(added.begin(), added.end());
    changed_rows = std::unordered_set<std::string>(changed.begin(), changed.end());
}

} // namespace queldrax
