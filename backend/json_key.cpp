#include "json_key.h"

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_set>

namespace queldrax {

namespace {

// Bounds on the shared texts: keys of other tools and playlists are many kinds of text, and a
// hostile file must not make the table grow without end. Past them a key owns its text.
constexpr std::size_t MAX_SHARED_KEYS = 1 << 16;
constexpr std::size_t MAX_SHARED_KEY_BYTES = 64;

struct SharedTexts {
    SharedTexts() : empty(&*texts.emplace().first) {}
    std::mutex mutex;
    // Nodes never move, so pointers to the texts stay valid; never freed, so keys in static
    // objects stay readable to the end of the program.
    std::unordered_set<std::string> texts;
    const std::string* const empty;
};

SharedTexts& shared_texts() {
    static SharedTexts* const table = new SharedTexts();
    return *table;
}

const std::string* shared_text(std::string_view text) {
    SharedTexts& table = shared_texts();
    const std::lock_guard lock(table.mutex);
    const auto found = table.texts.find(std::string(text));
    if (found != table.texts.end())
        return &*found;
    if (table.texts.size() >= MAX_SHARED_KEYS)
        return nullptr;
    return &*table.texts.emplace(text).first;
}

// A text no table holds, with the number of keys that point at it. The text comes first, so a
// pointer to it is a pointer to the whole.
struct OwnedText {
    std::string text;
    std::atomic<std::size_t> keys{1};
};
static_assert(std::is_standard_layout_v<OwnedText>);

OwnedText* owned_text(std::uintptr_t bits) noexcept {
    return reinterpret_cast<OwnedText*>(bits & ~std::uintptr_t(1));
}

// Each thread remembers the texts it met last, so that the lock is taken once per key and thread.
struct RecentTexts {
    std::array<const std::string*, 256> slots{};
    // Length and three bytes tell the keys a file repeats apart; a clash only costs a look-up.
    static std::size_t slot_of(std::string_view text) noexcept {
        std::size_t h = text.size();
        if (!text.empty())
            h = ((h * 31 + static_cast<unsigned char>(text.front())) * 31 +
                 static_cast<unsigned char>(text[text.size() / 2])) *
                    31 +
                static_cast<unsigned char>(text.back());
        return (h ^ (h >> 8)) & 255;
    }
};
thread_local RecentTexts recent;

const std::string* find_text(std::string_view text) {
    if (text.size() > MAX_SHARED_KEY_BYTES)
        return nullptr;
    const std::string*& slot = recent.slots[RecentTexts::slot_of(text)];
    if (slot && *slot == text)
        return slot;
    const std::string* shared = shared_text(text);
    if (shared)
        slot = shared;
    return shared;
}

} // namespace

std::uintptr_t JsonKey::empty_bits() noexcept {
    static const std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(shared_texts().empty);
    return bits;
}

JsonKey::JsonKey() noexcept : bits(empty_bits()) {}

JsonKey::JsonKey(std::string_view text) {
    if (const std::string* shared = find_text(text))
        bits = reinterpret_cast<std::uintptr_t>(shared);
    else
        bits = reinterpret_cast<std::uintptr_t>(&(new OwnedText{std::string(text)})->text) | OWNED;
}

void JsonKey::add_owner(std::uintptr_t owned) noexcept {
    owned_text(owned)->keys.fetch_add(1, std::memory_order_relaxed);
}

void JsonKey::drop_owner(std::uintptr_t owned) noexcept {
    OwnedText* text = owned_text(owned);
    if (text->keys.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete text;
}

JsonKey& JsonKey::operator=(const JsonKey& other) noexcept {
    if (this != &other) {
        JsonKey copy(other);
        std::swap(bits, copy.bits);
    }
    return *this;
}

JsonKey& JsonKey::operator=(JsonKey&& other) noexcept {
    std::swap(bits, other.bits);
    return *this;
}

} // namespace queldrax
