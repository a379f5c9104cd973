/*
 * Reads a recipe of channel edits from JSON, writes it back as JSON, and applies its rules in
 * order to a list of records. parse_recipe builds the rules through Reader, and apply_recipe wraps
 * each record in a Row and runs each rule on what the earlier ones left. Rows are found through
 * two caches that refer to the same row vector, KeyIndexes for keys and FieldTexts for patterns.
 * Both must be told of each edit and must forget everything when rows change places. The given
 * records are shared with the caller, so a row is copied before its first edit. The last functions
 * describe rules and outcomes in words, using rule positions that belong to the recipe applied.
 */
#include "recipe.h"

#include "channel_facts.h"
#include "duplicate_analysis.h"
#include "hash_order.h"
#include "io/json_parser.h"
#include "link_masking.h"
#include "parallel_shares.h"
#include "text_rules.h"
#include "workset_rules.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace queldrax {

namespace {

// The link as a recipe keys it: trimmed, without its header suffix or account details.
std::string link_key(std::string_view link) {
    return trim_lower(to_std(link_without_account(link)));
}

// The fields a pattern or a replace may name. Reader's error texts spell out the same four, so the
// two change together.
const char* const FIELDS[] = {"name", "group", "logo", "tvg-name"};

bool known_field(const std::string& field) {
    return std::any_of(std::begin(FIELDS), std::end(FIELDS),
                       [&](const char* known) { return field == known; });
}

} // namespace

// The reading half of set_curated_field. Rules compare its result with the new text to skip rows
// that already hold it, so both functions must agree on where a field lives.
std::string curated_field(const Channel& record, const std::string& field) {
    if (field == "logo")
        return record.first_text("logo", "tvg-logo");
    if (field == "tvg-id" || field == "tvg-name" || field == "tvg-chno")
        return entry_attribute(record, field);
    return record.text(field);
}

void set_curated_field(Channel& record, const std::string& field, const std::string& value) {
    if (field == "logo") {
        // The old key goes in either case: curated_field also looks at "tvg-logo", so a logo
        // cleared or replaced under "logo" alone could still be answered by the other key.
        record.remove("tvg-logo");
        if (value.empty())
            record.remove("logo");
        else
            record.set_text("logo", value);
    } else if (field == "tvg-id" || field == "tvg-name" || field == "tvg-chno") {
        set_entry_attribute(record, field, value);
    } else if (field == "url") {
        record.set_text("url", value);
        // A new link has not been verified: its old verdict and reason go.
        record.set_text("status", std::string(status_text(Status::Unverified)));
    } else {
        record.set_text(field, value);
    }
}

namespace {

// ---- Reading ------------------------------------------------------------------------------------

struct ActionName {
    // The member name in the JSON, used both for reading and for writing.
    const char* name;
    RecipeAction::Kind kind;
    const char* field; // the Set… actions' field
};
// One table for Reader::action, action_json and set_field_of. A set action without a row here
// could not be read, and action_json would write it as an empty object.
const ActionName SET_ACTIONS[] = {
    {"set_name", RecipeAction::Kind::SetName, "name"},
    {"set_group", RecipeAction::Kind::SetGroup, "group"},
    {"set_logo", RecipeAction::Kind::SetLogo, "logo"},
    {"set_tvg_id", RecipeAction::Kind::SetTvgId, "tvg-id"},
    {"set_tvg_name", RecipeAction::Kind::SetTvgName, "tvg-name"},
    {"set_tvg_chno", RecipeAction::Kind::SetTvgChno, "tvg-chno"},
    {"set_link", RecipeAction::Kind::SetLink, "url"},
};

// Null for a kind that sets no single field; apply_recipe uses that to tell the set actions from
// the rest.
const char* set_field_of(RecipeAction::Kind kind) {
    for (const ActionName& known : SET_ACTIONS)
        if (known.kind == kind)
            return known.field;
    return nullptr;
}

// Turns the JSON of one rule into its action and matcher. Each reading method returns false on bad
// input, and those given a rule number also leave a message in `error`, which parse_recipe looks
// at once the loop has ended.
struct Reader {
    QString error;

    // Returns false so that callers can write "return fail(...)". The first message wins, and the
    // zero-based rule index is shown counted from 1.
    bool fail(std::size_t rule, const QString& what) {
        if (error.isEmpty())
            error = QStringLiteral("rule %1: %2").arg(rule + 1).arg(what);
        return false;
    }

    // Sets no error and leaves `out` alone when the value is no text, so that the caller can word
    // the message for its own member.
    bool text_of(const Json& value, std::string& out) {
        if (!value.is_string())
            return false;
        out = value.get<std::string>();
        return true;
    }

    // Compiles with no options, so a pattern is case-sensitive unless it says otherwise itself, as
    // with "(?i)". Checking it here means that applying a recipe read from text needs no check of
    // its own.
    bool regex_of(std::size_t rule, const Json& value, QRegularExpression& out) {
        std::string pattern;
        if (!text_of(value, pattern))
            return fail(rule, QStringLiteral("a pattern's \"regex\" must be text"));
        out = QRegularExpression(to_qstring(pattern));
        if (!out.isValid())
            return fail(rule, QStringLiteral("the pattern \"%1\" does not compile: %2 at offset %3")
                                  .arg(to_qstring(pattern), out.errorString())
                                  .arg(out.patternErrorOffset()));
        return true;
    }

    // Members are tried in a fixed order: pattern, tvg-id, url, name with group, group. The first
    // one present decides and the others are not looked at, so a match with both "url" and "name"
    // goes by the link alone.
    bool matcher(std::size_t rule, const Json& value, RecipeMatcher& out) {
        if (!value.is_object() || value.empty())
            return fail(rule, QStringLiteral("\"match\" must be an object"));
        std::string text;
        if (const Json* pattern = json_find(value, "pattern")) {
            out.kind = RecipeMatcher::Kind::Pattern;
            // value() throws on anything but an object, so the type is tested first. A missing
            // "field" becomes null, which text_of refuses.
            if (!pattern->is_object() || !text_of(pattern->value("field", Json()), out.field) ||
                !known_field(out.field))
                return fail(rule,
                            QStringLiteral("a pattern names its \"field\": name, group, logo or tvg-name"));
            return regex_of(rule, pattern->value("regex", Json()), out.regex);
        }
        if (const Json* id = json_find(value, "tvg-id")) {
            if (!text_of(*id, text))
                return fail(rule, QStringLiteral("\"tvg-id\" must be text"));
            out.kind = RecipeMatcher::Kind::TvgId;
            // Keys are stored trimmed and lower-cased, the form KeyIndexes makes from rows, so
            // finding is plain equality. It also means recipe_text writes " BBC1 " back as "bbc1".
            out.tvg_id = trim_lower(text);
            return true;
        }
        if (const Json* url = json_find(value, "url")) {
            if (!text_of(*url, text))
                return fail(rule, QStringLiteral("\"url\" must be text"));
            out.kind = RecipeMatcher::Kind::Url;
            out.url = link_key(text);
            return true;
        }
        const Json* name = json_find(value, "name");
        const Json* group = json_find(value, "group");
        // A name without a group means the empty group, not any group: {"name": "News"} finds only
        // rows named News that have no group text.
        if (name) {
            std::string group_text;
            if (!text_of(*name, text) || (group && !text_of(*group, group_text)))
                return fail(rule, QStringLiteral("\"name\" and \"group\" must be text"));
            out.kind = RecipeMatcher::Kind::NameGroup;
            out.name = trim_lower(text);
            out.group = trim_lower(group_text);
            return true;
        }
        if (group) {
            if (!text_of(*group, text))
                return fail(rule, QStringLiteral("\"group\" must be text"));
            out.kind = RecipeMatcher::Kind::Group;
            out.group = trim_lower(text);
            return true;
        }
        return fail(rule, QStringLiteral("\"match\" names tvg-id, name and group, url, group or pattern"));
    }

    // Appends the names trimmed and lower-cased, with duplicates kept. An empty array is accepted.
    // After a failure `out` may be partly filled, which does no harm because parse_recipe drops
    // the rule.
    bool groups_of(std::size_t rule, const Json& value, std::vector<std::string>& out) {
        if (!value.is_array())
            return fail(rule, QStringLiteral("a list of groups is an array of texts"));
        for (const Json& item : value) {
            std::string text;
            if (!text_of(item, text))
                return fail(rule, QStringLiteral("a list of groups is an array of texts"));
            out.push_back(trim_lower(text));
        }
        return true;
    }

    // Actions without arguments are plain texts, the others an object whose single member names
    // the action and carries its argument.
    bool action(std::size_t rule, const Json& value, RecipeAction& out) {
        if (value.is_string()) {
            const std::string name = value.get<std::string>();
            if (name == "remove")
                out.kind = RecipeAction::Kind::Remove;
            else if (name == "remove_duplicates")
                out.kind = RecipeAction::Kind::RemoveDuplicates;
            else if (name == "remove_dead_after_checking")
                out.kind = RecipeAction::Kind::RemoveDeadAfterChecking;
            else
                return fail(rule, QStringLiteral("unknown action '%1'").arg(to_qstring(name)));
            return true;
        }
        // Exactly one member, since begin() below takes the first and a second action would go
        // unnoticed.
        if (!value.is_object() || value.size() != 1)
            return fail(rule, QStringLiteral("\"action\" is a name or an object of one member"));
        const std::string name = value.begin().key();
        const Json& argument = value.begin().value();
        for (const ActionName& known : SET_ACTIONS)
            if (name == known.name) {
                out.kind = known.kind;
                // A channel number may be written as a JSON integer: 7 becomes the text "7". The
                // other set actions take text only.
                if (argument.is_number_integer() && out.kind == RecipeAction::Kind::SetTvgChno)
                    out.value = std::to_string(argument.get<long long>());
                else if (!text_of(argument, out.value))
                    return fail(rule, QStringLiteral("'%1' takes a text").arg(to_qstring(name)));
                // An empty text is allowed: set_logo with "" removes the logo, as
                // set_curated_field treats it.
                out.value = std::string(trim_text(out.value));
                return true;
            }
        if (name == "replace") {
            out.kind = RecipeAction::Kind::Replace;
            std::string replacement;
            if (!argument.is_object() || !text_of(argument.value("field", Json()), out.field) ||
                !known_field(out.field))
                return fail(rule,
                            QStringLiteral("'replace' names its \"field\": name, group, logo or tvg-name"));
            // Without a "replacement" the matched text is deleted.
            if (!text_of(argument.value("replacement", Json("")), replacement))
                return fail(rule, QStringLiteral("'replace' takes a text \"replacement\""));
            out.replacement = to_qstring(replacement);
            return regex_of(rule, argument.value("regex", Json()), out.regex);
        }
        if (name == "keep_only" || name == "order_groups") {
            out.kind = name == "keep_only" ? RecipeAction::Kind::KeepOnly : RecipeAction::Kind::OrderGroups;
            return groups_of(rule, argument, out.groups);
        }
        if (name == "number_channels") {
            out.kind = RecipeAction::Kind::NumberChannels;
            if (!argument.is_object())
                return fail(rule,
                            QStringLiteral("'number_channels' takes {\"from\": N, \"per_group\": false}"));
            // Both members are optional, so {} numbers from 1 across all the rows found.
            const Json from = argument.value("from", Json(1));
            const Json per_group = argument.value("per_group", Json(false));
            // The type is tested before get(), which would throw on a text.
            if (!from.is_number_integer() || from.get<long long>() < 0 || !per_group.is_boolean())
                return fail(rule,
                            QStringLiteral("'number_channels' takes {\"from\": N, \"per_group\": false}"));
            out.start = from.get<long long>();
            out.per_group = per_group.get<bool>();
            return true;
        }
        return fail(rule, QStringLiteral("unknown action '%1'").arg(to_qstring(name)));
    }
};

// Writes the member names that Reader::matcher reads. The keys come out in their normalised form,
// which reads back to an equal matcher.
Json matcher_json(const RecipeMatcher& matcher) {
    Json out = Json::object();
    switch (matcher.kind) {
    case RecipeMatcher::Kind::TvgId:
        out["tvg-id"] = matcher.tvg_id;
        break;
    case RecipeMatcher::Kind::NameGroup:
        // An empty group is written too; it reads back the same as a missing one.
        out["name"] = matcher.name;
        out["group"] = matcher.group;
        break;
    case RecipeMatcher::Kind::Url:
        out["url"] = matcher.url;
        break;
    case RecipeMatcher::Kind::Group:
        out["group"] = matcher.group;
        break;
    case RecipeMatcher::Kind::Pattern: {
        Json pattern = Json::object();
        pattern["field"] = matcher.field;
        // Only the pattern's text is kept, without options; regex_of sets none, so nothing is lost
        // for a recipe that was read from text.
        pattern["regex"] = to_std(matcher.regex.pattern());
        out["pattern"] = std::move(pattern);
        break;
    }
    }
    return out;
}

// The reverse of Reader::action: a bare name for actions without arguments, otherwise an object
// with one member.
Json action_json(const RecipeAction& action) {
    Json out = Json::object();
    switch (action.kind) {
    case RecipeAction::Kind::Remove:
        return Json("remove");
    case RecipeAction::Kind::RemoveDuplicates:
        return Json("remove_duplicates");
    case RecipeAction::Kind::RemoveDeadAfterChecking:
        return Json("remove_dead_after_checking");
    case RecipeAction::Kind::Replace: {
        Json replace = Json::object();
        replace["field"] = action.field;
        replace["regex"] = to_std(action.regex.pattern());
        replace["replacement"] = to_std(action.replacement);
        out["replace"] = std::move(replace);
        return out;
    }
    case RecipeAction::Kind::KeepOnly:
    case RecipeAction::Kind::OrderGroups: {
        Json groups = Json::array();
        for (const std::string& group : action.groups)
            groups.push_back(group);
        out[action.kind == RecipeAction::Kind::KeepOnly ? "keep_only" : "order_groups"] = std::move(groups);
        return out;
    }
    case RecipeAction::Kind::NumberChannels: {
        Json number = Json::object();
        number["from"] = action.start;
        number["per_group"] = action.per_group;
        out["number_channels"] = std::move(number);
        return out;
    }
    // The set actions leave the switch here and take their member name from SET_ACTIONS.
    default:
        break;
    }
    for (const ActionName& known : SET_ACTIONS)
        if (known.kind == action.kind)
            out[known.name] = action.value;
    return out;
}

} // namespace

// These actions look at the list as a whole, so parse_recipe refuses a matcher on them and
// apply_recipe handles them apart. Numbering is not among them: it works on the rows found and may
// have a matcher.
bool RecipeAction::of_the_list() const {
    return kind == Kind::KeepOnly || kind == Kind::OrderGroups || kind == Kind::RemoveDuplicates ||
           kind == Kind::RemoveDeadAfterChecking;
}

// All or nothing: the result holds either every rule or an error with an empty recipe. The text is
// checked in stages, encoding, JSON form, the "rules" array, then rule by rule, and the first
// fault ends the reading.
RecipeRead parse_recipe(std::string_view text) {
    RecipeRead read;
    // The parser takes valid UTF-8 nested no deeper than it can walk.
    if (!is_valid_utf8(text)) {
        read.error = QStringLiteral("the file is not UTF-8 text");
        return read;
    }
    if (const JsonTextFault fault = check_json_text(text); fault.offset != std::string_view::npos) {
        // The fault comes as a byte offset; walking over the text before it turns that into a line
        // and a column.
        TextPosition at;
        at.advance(text.substr(0, fault.offset));
        read.error = QStringLiteral("line %1, column %2: %3")
                         .arg(at.line)
                         .arg(at.column)
                         .arg(to_qstring(fault.reason));
        return read;
    }
    const JsonParse parsed = parse_json_value(text);
    if (!parsed.ok()) {
        read.error = QStringLiteral("line %1, column %2: %3")
                         .arg(parsed.error_position.line)
                         .arg(parsed.error_position.column)
                         .arg(to_qstring(parsed.reason));
        return read;
    }
    // Only "rules" is read. Other members, the "recipe" number that recipe_text writes included,
    // are passed over.
    const Json* rules = parsed.value.is_object() ? json_find(parsed.value, "rules") : nullptr;
    if (!rules || !rules->is_array()) {
        read.error = QStringLiteral("a recipe is an object with a \"rules\" array");
        return read;
    }
    Reader reader;
    for (std::size_t i = 0; i < rules->size(); ++i) {
        const Json& item = (*rules)[i];
        RecipeRule rule;
        const Json* action = item.is_object() ? json_find(item, "action") : nullptr;
        if (!action) {
            reader.fail(i, QStringLiteral("a rule is an object with an \"action\""));
            break;
        }
        // The action is read before the match because its kind decides whether a match is
        // required, optional or refused.
        if (!reader.action(i, *action, rule.action))
            break;
        const Json* match = json_find(item, "match");
        // Numbering takes every row unless a matcher narrows it.
        const bool optional_match = rule.action.kind == RecipeAction::Kind::NumberChannels;
        // "remove" without a match is an error, "number_channels" without one leaves the matcher
        // unset, and "keep_only" with one falls to the refusal below.
        if (!rule.action.of_the_list() && (match || !optional_match)) {
            RecipeMatcher matcher;
            if (!match) {
                reader.fail(i, QStringLiteral("this action needs a \"match\""));
                break;
            }
            if (!reader.matcher(i, *match, matcher))
                break;
            rule.matcher = std::move(matcher);
        } else if (match && rule.action.of_the_list()) {
            reader.fail(i, QStringLiteral("this action is of the whole list and takes no \"match\""));
            break;
        }
        read.recipe.rules.push_back(std::move(rule));
    }
    // The rules read before the faulty one are dropped as well, so half a recipe can't be applied
    // by mistake.
    if (!reader.error.isEmpty()) {
        read.error = reader.error;
        read.recipe = {};
    }
    return read;
}

RecipeRead read_recipe_file(const QString& path) {
    // 64 shifted left by 20 bits is 67,108,864 bytes.
    constexpr qint64 LIMIT = qint64(64) << 20;
    QFile file(path);
    RecipeRead read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.errorString();
        return read;
    }
    if (file.size() > LIMIT) {
        read.error = QStringLiteral("it is larger than 64 MiB");
        return read;
    }
    // The read is bounded as well as the size test, because a file can grow between the two and
    // some devices report a size of zero.
    const QByteArray bytes = file.read(LIMIT + 1);
    return parse_recipe(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Writes a recipe in the form parse_recipe reads, with rules in order and "match" left out where
// there is no matcher.
std::string recipe_text(const Recipe& recipe) {
    Json rules = Json::array();
    for (const RecipeRule& rule : recipe.rules) {
        Json item = Json::object();
        if (rule.matcher)
            item["match"] = matcher_json(*rule.matcher);
        item["action"] = action_json(rule.action);
        rules.push_back(std::move(item));
    }
    Json document = Json::object();
    document["recipe"] = 1;
    document["rules"] = std::move(rules);
    // Indented by two spaces, with other scripts written as they are. Bytes that are not UTF-8
    // become the replacement character; the default handler would throw.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// ---- Applying -----------------------------------------------------------------------------------

namespace {

// A record on its way through the rules. A row's place in the vector is its number in both caches,
// so removing one only clears `alive` until the caches can be emptied.
struct Row {
    // Shared with the caller's list until `copied` is set; write to it through writable() only.
    ChannelPtr record;
    std::size_t origin = 0; // its place in the rows given
    // The record is this row's own copy, so later rules edit it without copying again.
    bool copied = false;
    // At least one edit was made; counted in the end for rows_touched.
    bool touched = false;
    bool alive = true;
};

// The texts of one field of every row as Qt text, made on every core when a pattern first reads
// the field and kept current by the edits: twenty patterns over the names read each name once.
class FieldTexts {
public:
    // Keeps a reference, so the vector must outlive this object, and a new order has to be moved
    // into that same vector.
    explicit FieldTexts(const std::vector<Row>& all) : rows(all) {}

    // The reference returned stays good until forget(): reading another field adds a map node
    // without moving this one. Dead rows get an empty text.
    const std::vector<QString>& of(const std::string& field) {
        std::vector<QString>& texts = cache[field];
        // A size that differs from the row count means the field has not been read yet.
        if (texts.size() != rows.size()) {
            texts.assign(rows.size(), QString());
            for_each_share(rows.size(), [&](std::size_t begin, std::size_t end) {
                std::string scratch;
                // These two can be read as views without a copy. The other fields build a
                // temporary string, which lives until to_qstring has returned.
                const bool plain = field == "name" || field == "group";
                for (std::size_t i = begin; i < end; ++i)
                    if (rows[i].alive)
                        texts[i] =
                            to_qstring(plain ? rows[i].record->text_view(field, scratch)
                                             : std::string_view(curated_field(*rows[i].record, field)));
            });
        }
        return texts;
    }
    // edit_all calls this from several threads, each for rows of its own. That works because it
    // only looks the field up and overwrites one element; adding a map entry here would be a data
    // race. A field not read yet needs nothing, as of() will see the edited record.
    void edited(std::size_t row, const std::string& field, const std::string& value) {
        if (const auto it = cache.find(field); it != cache.end() && row < it->second.size())
            it->second[row] = to_qstring(value);
    }
    // The rows were removed or reordered: every field is read again when asked.
    void forget() { cache.clear(); }

private:
    const std::vector<Row>& rows;
    std::map<std::string, std::vector<QString>> cache;
};

// An expression of a share's own: copies share one compiled pattern, whose use takes a lock.
QRegularExpression own_copy(const QRegularExpression& regex) {
    return QRegularExpression(regex.pattern(), regex.patternOptions());
}

// The alive rows whose field the pattern matches, in order: a million rows are read by every
// core (matching reads the texts and the expression only).
std::vector<std::size_t> pattern_rows(const RecipeMatcher& matcher, const std::vector<Row>& rows,
                                      FieldTexts& fields) {
    // Read before the shares start, because of() may fill the cache and has to run on one thread.
    const std::vector<QString>& texts = fields.of(matcher.field);
    return in_shares<std::size_t>(rows.size(),
                                  [&](std::size_t begin, std::size_t end, std::vector<std::size_t>& found) {
                                      const QRegularExpression regex = own_copy(matcher.regex);
                                      for (std::size_t i = begin; i < end; ++i)
                                          if (rows[i].alive && regex.match(texts[i]).hasMatch())
                                              found.push_back(i);
                                  });
}

// Keys that name one row: a removal by such a key that finds several rows removes none.
bool keyed(const RecipeMatcher& matcher) {
    // A group or a pattern is expected to find many rows, so those kinds are left out.
    return matcher.kind == RecipeMatcher::Kind::TvgId || matcher.kind == RecipeMatcher::Kind::NameGroup ||
           matcher.kind == RecipeMatcher::Kind::Url;
}

// The rows by each kind of key, built when a rule first asks for it and kept current as rules
// edit rows, so that thousands of keyed rules over a million rows look up rather than scan.
class KeyIndexes {
public:
    static constexpr std::size_t KINDS = 4; // tvg-id, name and group, link, group

    // Patterns have no index: they get KINDS, one past the last slot, so find() must not be called
    // with one.
    static std::size_t slot(RecipeMatcher::Kind kind) {
        switch (kind) {
        case RecipeMatcher::Kind::TvgId:
            return 0;
        case RecipeMatcher::Kind::NameGroup:
            return 1;
        case RecipeMatcher::Kind::Url:
            return 2;
        case RecipeMatcher::Kind::Group:
            return 3;
        case RecipeMatcher::Kind::Pattern:
            break;
        }
        return KINDS;
    }

    // The key appended to `out`, read from the record without copies of its texts.
    static void key_into(std::size_t kind, const Channel& record, std::string& out) {
        std::string scratch;
        switch (kind) {
        case 0:
            // A row without an attributes object keeps an empty key.
            if (const Json* attributes = record.find(M3U_ATTRIBUTES_KEY);
                attributes && attributes->is_object())
                append_lower_text(out, trim_text(value_text_view(json_find(*attributes, "tvg-id"), scratch)));
            return;
        case 1:
            append_lower_text(out, trim_text(record.text_view("name", scratch)));
            // The separator keeps the two parts apart: name "ab" with group "c" and name "a" with
            // group "bc" would otherwise share the key "abc". key_of must use the same one.
            out += '\x1f';
            append_lower_text(out, trim_text(record.text_view("group", scratch)));
            return;
        case 2:
            out += link_key(record.text_view("url", scratch));
            return;
        default:
            append_lower_text(out, trim_text(record.text_view("group", scratch)));
            return;
        }
    }
    static std::string key(std::size_t kind, const Channel& record) {
        std::string out;
        key_into(kind, record, out);
        return out;
    }

    // Must build exactly what key_into builds for a row. The matcher's parts are used as they are,
    // since Reader has already trimmed and lower-cased them.
    static std::string key_of(const RecipeMatcher& matcher) {
        switch (matcher.kind) {
        case RecipeMatcher::Kind::TvgId:
            return matcher.tvg_id;
        case RecipeMatcher::Kind::NameGroup:
            return matcher.name + '\x1f' + matcher.group;
        case RecipeMatcher::Kind::Url:
            return matcher.url;
        default:
            return matcher.group;
        }
    }

    explicit KeyIndexes(const std::vector<Row>& all) : rows(all) {}

    // The alive rows the matcher's key names, in workset order.
    std::vector<std::size_t> find(const RecipeMatcher& matcher) {
        const std::size_t kind = slot(matcher.kind);
        // The first question of a kind pays for making its index; later ones only search it.
        Index& index = built(kind);
        const std::string wanted = key_of(matcher);
        const std::uint64_t hash = hash_of(wanted);
        std::vector<std::size_t> found;
        // The row's key is made again and compared in full. That drops rows whose hash merely
        // collides and entries left under a key the row no longer has.
        const auto check = [&](std::size_t row) {
            if (rows[row].alive && key(kind, *rows[row].record) == wanted)
                found.push_back(row);
        };
        // The rows as the index was made (but those whose key moved since), then the moved ones.
        const auto first = std::lower_bound(index.base.begin(), index.base.end(), Entry{hash, 0});
        // Entries are ordered by hash, then row, so the search for {hash, 0} lands on the first
        // entry of that hash. Rows marked as moved are skipped here because `extra` holds them
        // under their newer keys.
        for (auto it = first; it != index.base.end() && it->hash == hash; ++it)
            if (!index.moved[it->row])
                check(it->row);
        const auto [begin, end] = index.extra.equal_range(hash);
        for (auto it = begin; it != end; ++it)
            check(it->second);
        // `extra` has no useful order, hence the sort. It can also name a row twice: a key that
        // went from A to B, back to A and to B again leaves two entries under B.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

    // Before and after a row is edited: the indexes built follow its keys.
    // Only the kinds of key the field is part of can move.
    static bool keys_field(std::size_t kind, const std::string& field) {
        // Logo and tvg-name belong to no key, so editing them costs the indexes nothing. A field
        // added to key_into has to be added here too, or its edits would leave the index stale.
        switch (kind) {
        case 0:
            return field == "tvg-id";
        case 1:
            return field == "name" || field == "group";
        case 2:
            return field == "url";
        default:
            return field == "group";
        }
    }
    // Only reads, so edit_all may call it from several threads while no index is being changed.
    // Kinds without an index, or not touched by the field, are left empty.
    std::array<std::string, KINDS> keys_of(std::size_t row, const std::string& field) const {
        std::array<std::string, KINDS> keys;
        for (std::size_t kind = 0; kind < KINDS; ++kind)
            if (indexes[kind].made && keys_field(kind, field))
                keys[kind] = key(kind, *rows[row].record);
        return keys;
    }
    // The row's keys before and after an edit of the field (made on any thread); then, on one
    // thread, the indexes follow the keys that moved.
    void moved(std::size_t row, const std::string& field, const std::array<std::string, KINDS>& before,
               const std::array<std::string, KINDS>& after_keys) {
        // Runs on one thread because vector<bool> packs several rows into one word and adding to
        // the multimap can rehash it.
        for (std::size_t kind = 0; kind < KINDS; ++kind) {
            Index& index = indexes[kind];
            if (!index.made || !keys_field(kind, field))
                continue;
            const std::string& after = after_keys[kind];
            // An edit that changes only case or outer spaces, such as "News" to "NEWS", leaves the
            // key and therefore the index as it was.
            if (after == before[kind])
                continue;
            // Out of the made part for good; found under its new key (a stale entry of an older
            // key is told apart by the key check).
            index.moved[row] = true;
            index.extra.emplace(hash_of(after), row);
        }
    }
    // The rows were removed, reordered or replaced: every index is made again when asked.
    void forget() {
        // The indexes hold row numbers, which mean other rows once the vector has been compacted
        // or sorted.
        for (Index& index : indexes)
            index = Index();
    }

private:
    // A key's hash and its row: a sorted list, a few bytes a row, with the keys themselves read
    // again from the rows to tell collisions apart.
    struct Entry {
        std::uint64_t hash;
        std::size_t row;
        // With the row as second criterion, the entries of one hash lie in workset order and a
        // search can start at row 0.
        bool operator<(const Entry& other) const {
            return hash != other.hash ? hash < other.hash : row < other.row;
        }
    };
    // One kind of key. `base` is a snapshot from the time it was made, `moved` marks by row number
    // those that have changed since, and `extra` collects their newer keys. Entries in `extra` are
    // not erased when they go stale; the key check in find() passes over them.
    struct Index {
        bool made = false;
        std::vector<Entry> base;
        std::vector<bool> moved;
        std::unordered_multimap<std::uint64_t, std::size_t> extra;
    };

    static std::uint64_t hash_of(const std::string& key) { return std::hash<std::string>{}(key); }

    Index& built(std::size_t kind) {
        Index& index = indexes[kind];
        if (!index.made) {
            // Every core reads a share of the rows (making a key reads a row only).
            index.base.resize(rows.size());
            // `base` already has its full size, so each share writes its own elements without a
            // lock.
            for_each_share(rows.size(), [&](std::size_t begin, std::size_t end) {
                std::string scratch;
                for (std::size_t row = begin; row < end; ++row) {
                    scratch.clear();
                    if (rows[row].alive)
                        key_into(kind, *rows[row].record, scratch);
                    // A dead row gets hash 0 only to fill its place; the next step takes it out.
                    index.base[row] = {rows[row].alive ? hash_of(scratch) : 0, row};
                }
            });
            std::erase_if(index.base, [this](const Entry& entry) { return !rows[entry.row].alive; });
            sort_by_hash(index.base); // made in row order: each hash's rows stay in order
            // Sized by all rows, not by `base`, because it is addressed by row number and dead
            // rows keep theirs.
            index.moved.assign(rows.size(), false);
            index.made = true;
        }
        return index;
    }

    const std::vector<Row>& rows;
    std::array<Index, KINDS> indexes;
};

// The way to edit a row: the first call replaces the shared record by a copy, so the caller's list
// keeps its values. Later calls write to that same copy.
Channel& writable(Row& row) {
    if (!row.copied) {
        row.record = row.record->copy();
        row.copied = true;
    }
    row.touched = true;
    return *row.record;
}

} // namespace

// Each rule sees the result of those before it: after a rule that sets a group to "News", a later
// rule for that group finds those rows too. The outcome gives the remaining rows with their
// original places and counts how the rules fared.
RecipeOutcome apply_recipe(const Recipe& recipe, const ChannelList& given, RecipeStage stage,
                           const RecentWork& worked_lately) {
    std::vector<Row> rows;
    rows.reserve(given.size());
    for (std::size_t i = 0; i < given.size(); ++i)
        rows.push_back({given[i], i});
    // Both caches refer to this `rows` object, so code below may change its content but must then
    // keep them current or call forget().
    KeyIndexes indexes(rows);
    FieldTexts fields(rows);
    std::size_t removed = 0; // rows removed, each once
    RecipeOutcome outcome;
    // Removed rows stay in place, not alive, until a rule of the list needs them gone.
    const auto compact = [&] {
        std::erase_if(rows, [](const Row& row) { return !row.alive; });
        indexes.forget();
        fields.forget();
    };
    // Marks the rows the test picks and returns how many. Rows already dead are skipped, so
    // `removed` counts each row once.
    const auto remove_where = [&](const std::function<bool(const Row&)>& goes) {
        std::size_t gone = 0;
        for (Row& row : rows)
            if (row.alive && goes(row)) {
                row.alive = false;
                ++gone;
            }
        removed += gone;
        return gone;
    };
    for (std::size_t index = 0; index < recipe.rules.size(); ++index) {
        const RecipeRule& rule = recipe.rules[index];
        const RecipeAction& action = rule.action;
        const bool dead_rule = action.kind == RecipeAction::Kind::RemoveDeadAfterChecking;
        // After the verdicts only the removal of dead rows is left to do.
        if (stage == RecipeStage::AfterVerdicts && !dead_rule)
            continue;
        std::size_t changed = 0;
        if (action.of_the_list()) {
            switch (action.kind) {
            case RecipeAction::Kind::RemoveDeadAfterChecking:
                // Before the verdicts only rows that carry one (a verification's reason) go.
                changed = remove_where([stage, &worked_lately](const Row& row) {
                    const Status bucket = channel_facts(*row.record).bucket;
                    std::string scratch;
                    // A row goes when its link is dead or bad, it was not worked on lately and, in
                    // any stage but AfterVerdicts, it carries a verification's reason.
                    return (bucket == Status::Dead || bucket == Status::BadUrl) &&
                           (stage == RecipeStage::AfterVerdicts ||
                            !trim_text(row.record->text_view(VERIFY_DETAIL_KEY, scratch)).empty()) &&
                           !kept_recent(*row.record, worked_lately);
                });
                break;
            case RecipeAction::Kind::RemoveDuplicates: {
                // Rows removed by earlier rules must not take part, or a live row could lose to a
                // dead duplicate.
                compact();
                ChannelList current;
                current.reserve(rows.size());
                for (const Row& row : rows)
                    current.push_back(row.record);
                const ChannelList kept = dedupe_channels(current);
                // Survivors are recognised by the address of their record, so this relies on
                // dedupe_channels handing back the records it was given, not copies.
                std::unordered_set<const Channel*> keep;
                for (const ChannelPtr& record : kept)
                    keep.insert(record.get());
                changed = remove_where([&keep](const Row& row) { return !keep.contains(row.record.get()); });
                break;
            }
            case RecipeAction::Kind::KeepOnly: {
                // The rows' groups are trimmed and lower-cased to meet the names as Reader stored
                // them. With an empty list no group is wanted and every row goes.
                const std::unordered_set<std::string> wanted(action.groups.begin(), action.groups.end());
                changed = remove_where([&wanted](const Row& row) {
                    std::string scratch;
                    return !wanted.contains(trim_lower(row.record->text_view("group", scratch)));
                });
                break;
            }
            case RecipeAction::Kind::OrderGroups: {
                compact();
                std::unordered_map<std::string, std::size_t> ranks;
                // emplace keeps the first rank of a group named twice.
                for (std::size_t i = 0; i < action.groups.size(); ++i)
                    ranks.emplace(action.groups[i], i);
                std::vector<std::pair<std::size_t, std::size_t>> order(rows.size()); // rank, row
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    std::string scratch;
                    const auto it = ranks.find(trim_lower(rows[i].record->text_view("group", scratch)));
                    // Unlisted groups share the rank after the last listed one. With the order
                    // news, sport, the rows sport, kids, news get ranks 1, 2, 0 and come out as
                    // news, sport, kids.
                    order[i] = {it == ranks.end() ? action.groups.size() : it->second, i};
                }
                // Stable, so rows within one group, and the unlisted ones among themselves, keep
                // their order.
                std::stable_sort(order.begin(), order.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                std::vector<Row> sorted;
                sorted.reserve(rows.size());
                for (std::size_t i = 0; i < order.size(); ++i) {
                    // Counts the rows that end up in another place; a list already in order gives
                    // 0, and the rule is then not counted as applied.
                    changed += order[i].second != i ? 1 : 0;
                    sorted.push_back(std::move(rows[order[i].second]));
                }
                // Moved into the same vector the caches refer to. Their row numbers no longer fit,
                // so both are emptied at once.
                rows = std::move(sorted);
                indexes.forget();
                fields.forget();
                break;
            }
            default:
                break;
            }
            // A list rule that changed nothing is counted neither as applied nor as unmatched.
            if (changed > 0)
                ++outcome.applied;
            continue;
        }
        // A rule of rows: which rows its matcher finds (a keyed or group matcher looks up).
        std::vector<std::size_t> found;
        // No matcher means every row still alive; from parse_recipe only a numbering rule arrives
        // this way.
        if (!rule.matcher) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].alive)
                    found.push_back(i);
        } else if (rule.matcher->kind == RecipeMatcher::Kind::Pattern) {
            found = pattern_rows(*rule.matcher, rows, fields);
        } else {
            found = indexes.find(*rule.matcher);
        }
        if (found.empty()) {
            ++outcome.unmatched;
            outcome.unmatched_rules.push_back(index);
            continue;
        }
        if (action.kind == RecipeAction::Kind::Remove) {
            // Two rows with the same tvg-id, for example, both stay, since the key was meant to
            // name one. Group and pattern removals take everything they find.
            if (found.size() > 1 && rule.matcher && keyed(*rule.matcher)) {
                ++outcome.ambiguous;
                continue;
            }
            // The caches need no notice of this: both ways of finding rows test `alive`.
            for (std::size_t i : found)
                rows[i].alive = false;
            // The searches return living rows, each once, so the size is the exact number removed.
            removed += found.size();
            ++outcome.applied;
            continue;
        }
        // An edit: the indexes follow the keys it changes.
        // The edits of a rule: each row is copied and written on every core (a row's edit reads
        // and writes that row alone), then the indexes follow the keys that moved, in order.
        using NewText = std::pair<std::size_t, std::string>;
        // A row may appear only once in `edits`: the shares write without a lock, and two edits of
        // one row could meet on different threads.
        const auto edit_all = [&](const std::vector<NewText>& edits, const std::string& field) {
            using Keys = std::array<std::string, KeyIndexes::KINDS>;
            std::vector<std::pair<Keys, Keys>> keys(edits.size());
            for_each_share(edits.size(), [&](std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k) {
                    const auto& [i, value] = edits[k];
                    // The order matters: the old key has to be taken before the record is written
                    // and the new one after it. The shared indexes are updated only when all
                    // shares are done.
                    keys[k].first = indexes.keys_of(i, field);
                    set_curated_field(writable(rows[i]), field, value);
                    keys[k].second = indexes.keys_of(i, field);
                    fields.edited(i, field, value);
                }
            });
            for (std::size_t k = 0; k < edits.size(); ++k)
                indexes.moved(edits[k].first, field, keys[k].first, keys[k].second);
            changed += edits.size();
        };
        // Numbers follow row order. Starting from 1, the groups news, sport, news get 1, 2, 3, or
        // 1, 1, 2 when each group counts for itself.
        if (action.kind == RecipeAction::Kind::NumberChannels) {
            std::map<std::string, long long> next_in_group;
            long long next = action.start;
            std::vector<NewText> numbered;
            for (std::size_t i : found) {
                long long number = next++;
                if (action.per_group) {
                    std::string scratch;
                    // try_emplace starts a group at action.start when it is first met and
                    // otherwise leaves its running count alone.
                    auto [at, fresh] = next_in_group.try_emplace(
                        trim_lower(rows[i].record->text_view("group", scratch)), action.start);
                    number = at->second++;
                }
                std::string text = std::to_string(number);
                // A row that already has its number uses it up but is not edited, so it is neither
                // copied nor counted as touched.
                if (entry_attribute(*rows[i].record, "tvg-chno") != text)
                    numbered.emplace_back(i, std::move(text));
            }
            edit_all(numbered, "tvg-chno");
        } else if (action.kind == RecipeAction::Kind::Replace) {
            // The new texts on every core, then the edits.
            const std::vector<QString>& texts = fields.of(action.field);
            // The texts are only read during this pass and overwritten later by edit_all, so each
            // replacement works from the field as it was before the rule.
            std::vector<NewText> replaced = in_shares<NewText>(
                found.size(), [&](std::size_t begin, std::size_t end, std::vector<NewText>& out) {
                    const QRegularExpression regex = own_copy(action.regex);
                    for (std::size_t k = begin; k < end; ++k) {
                        const QString& before = texts[found[k]];
                        QString after = before;
                        // Replaces every match in the text; "\1" in the replacement stands for the
                        // first captured group. A row the pattern leaves unchanged is not trimmed
                        // either.
                        after.replace(regex, action.replacement);
                        // Trimmed, as the window's find and replace leaves a text.
                        if (after != before)
                            if (std::string value(trim_text(to_std(after))); value != to_std(before))
                                out.emplace_back(found[k], std::move(value));
                    }
                });
            edit_all(replaced, action.field);
        } else if (const char* field = set_field_of(action.kind)) {
            const std::string name(field);
            // Rows that already hold the value are left out. For a link this also keeps the
            // status, which set_curated_field would reset to unverified.
            std::vector<NewText> set;
            for (std::size_t i : found)
                if (curated_field(*rows[i].record, name) != action.value)
                    set.emplace_back(i, action.value);
            edit_all(set, name);
        }
        // A rule whose rows already hold its result is neither applied nor unmatched, so the
        // counts need not add up to the number of rules.
        if (changed > 0)
            ++outcome.applied;
    }
    // The last removals are still only marked; they have to be gone before the rows are handed
    // out.
    compact();
    outcome.rows.reserve(rows.size());
    // Runs parallel to outcome.rows: origins[i] is the place rows[i] had in the given list.
    outcome.origins.reserve(rows.size());
    std::size_t touched = 0;
    for (Row& row : rows) {
        touched += row.touched ? 1 : 0;
        outcome.rows.push_back(std::move(row.record));
        outcome.origins.push_back(row.origin);
    }
    // A row edited and then removed is no longer in `rows`, so it counts once, among the removed.
    outcome.rows_touched = touched + removed;
    return outcome;
}

// Tests each rule against the list as given, without applying any, so a count can differ from what
// apply_recipe finds after earlier rules. A rule of the whole list gets no count, which is not the
// same as 0.
std::vector<std::optional<std::size_t>> count_rule_matches(const Recipe& recipe, const ChannelList& given) {
    std::vector<Row> rows;
    rows.reserve(given.size());
    for (std::size_t i = 0; i < given.size(); ++i)
        rows.push_back({given[i], i});
    KeyIndexes indexes(rows);
    FieldTexts fields(rows);
    std::vector<std::optional<std::size_t>> counts;
    counts.reserve(recipe.rules.size());
    for (const RecipeRule& rule : recipe.rules) {
        if (rule.action.of_the_list())
            counts.emplace_back();
        else if (!rule.matcher)
            counts.emplace_back(rows.size());
        else if (rule.matcher->kind == RecipeMatcher::Kind::Pattern)
            counts.emplace_back(pattern_rows(*rule.matcher, rows, fields).size());
        else
            counts.emplace_back(indexes.find(*rule.matcher).size());
    }
    return counts;
}

// The clauses for unmatched and ambiguous rules appear only above zero, but the one for new
// channels appears whenever that count was set, even at 0.
QString RecipeOutcome::summary(const QString& recipe_name) const {
    QString line = QStringLiteral("Recipe %1: %2 rules applied to %3 rows")
                       .arg(recipe_name, grouped_count(applied), grouped_count(rows_touched));
    if (unmatched > 0)
        line += QStringLiteral("; %1 rules matched nothing").arg(grouped_count(unmatched));
    if (ambiguous > 0)
        line += QStringLiteral("; %1 removal rules matched several rows and were not applied")
                    .arg(grouped_count(ambiguous));
    if (new_uncovered)
        line += QStringLiteral("; %1 new channels no rule covers").arg(grouped_count(*new_uncovered));
    return line + QLatin1Char('.');
}

} // namespace queldrax

namespace queldrax {

// The matcher in words. List rules are answered first because they have no matcher either and
// would otherwise read as "every row".
QString matcher_text(const RecipeRule& rule) {
    if (rule.action.of_the_list())
        return QStringLiteral("the whole list");
    if (!rule.matcher)
        return QStringLiteral("every row");
    const RecipeMatcher& matcher = *rule.matcher;
    switch (matcher.kind) {
    case RecipeMatcher::Kind::TvgId:
        return QStringLiteral("tvg-id %1").arg(to_qstring(matcher.tvg_id));
    case RecipeMatcher::Kind::NameGroup:
        return QStringLiteral("name %1, group %2").arg(to_qstring(matcher.name), to_qstring(matcher.group));
    case RecipeMatcher::Kind::Url:
        return QStringLiteral("link %1").arg(to_qstring(matcher.url));
    case RecipeMatcher::Kind::Group:
        return QStringLiteral("group %1").arg(to_qstring(matcher.group));
    case RecipeMatcher::Kind::Pattern:
        // Shows the expression's source text, as it stands in the recipe.
        return QStringLiteral("%1 matches %2").arg(to_qstring(matcher.field), matcher.regex.pattern());
    }
    return {};
}

// The action in words. The kinds with a wording of their own return from the switch.
QString action_text(const RecipeRule& rule) {
    const RecipeAction& action = rule.action;
    const auto groups = [&action] {
        QStringList names;
        for (const std::string& group : action.groups)
            names << to_qstring(group);
        return names.join(QStringLiteral(", "));
    };
    switch (action.kind) {
    case RecipeAction::Kind::Remove:
        return QStringLiteral("remove");
    case RecipeAction::Kind::RemoveDuplicates:
        return QStringLiteral("remove duplicates");
    case RecipeAction::Kind::RemoveDeadAfterChecking:
        return QStringLiteral("remove dead after checking");
    case RecipeAction::Kind::Replace:
        return QStringLiteral("in %1 replace %2 by %3")
            .arg(to_qstring(action.field), action.regex.pattern(), action.replacement);
    case RecipeAction::Kind::KeepOnly:
        return QStringLiteral("keep only %1").arg(groups());
    case RecipeAction::Kind::OrderGroups:
        return QStringLiteral("order groups %1").arg(groups());
    case RecipeAction::Kind::NumberChannels:
        return QStringLiteral("number channels from %1%2")
            .arg(action.start)
            .arg(action.per_group ? QStringLiteral(" in each group") : QString());
    default:
        break;
    }
    // Only the set actions get this far, and SET_ACTIONS has a field for each of those it lists.
    const char* field = set_field_of(action.kind);
    return QStringLiteral("set %1: %2").arg(QString::fromLatin1(field), to_qstring(action.value));
}

// At most `limit` rules are spelled out, then one line counts the rest: 5 unmatched rules with a
// limit of 2 give two lines and "… and 3 more".
QStringList unmatched_rule_lines(const Recipe& recipe, const RecipeOutcome& outcome, std::size_t limit) {
    QStringList lines;
    for (const std::size_t index : outcome.unmatched_rules) {
        // Tested before a line is added, so exactly `limit` rules give no closing line.
        if (static_cast<std::size_t>(lines.size()) == limit) {
            lines << QStringLiteral("… and %1 more rules that matched nothing.")
                         .arg(grouped_count(outcome.unmatched_rules.size() - limit));
            break;
        }
        // The positions come from the outcome, so one that doesn't fit this recipe is passed over
        // instead of read out of bounds.
        if (index < recipe.rules.size())
            lines << QStringLiteral("Matched nothing: rule %1: %2: %3")
                         .arg(index + 1)
                         .arg(matcher_text(recipe.rules[index]), action_text(recipe.rules[index]));
    }
    return lines;
}

// The same rules for programs to read, without a limit. They are numbered from 1, as in the lines
// above and in the reading errors.
Json unmatched_rules_json(const Recipe& recipe, const RecipeOutcome& outcome) {
    Json out = Json::array();
    for (const std::size_t index : outcome.unmatched_rules) {
        if (index >= recipe.rules.size())
            continue;
        Json rule = Json::object();
        rule["rule"] = index + 1;
        rule["matcher"] = to_std(matcher_text(recipe.rules[index]));
        rule["action"] = to_std(action_text(recipe.rules[index]));
        out.push_back(std::move(rule));
    }
    return out;
}

} // namespace queldrax
