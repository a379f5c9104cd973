#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace queldrax {

// The key of a JSON object member: one pointer to its text. A million records repeat the same
// few keys, so the texts are kept once for the whole program (up to a bound, past which a key owns
// its text, shared by its copies with a count); a member then costs 24 bytes instead of 48. It
// reads as the std::string the JSON library expects of a key. Copies never allocate and never
// throw, so an object's members move when it grows instead of being copied whole.
class JsonKey {
public:
    JsonKey() noexcept;
    JsonKey(std::string_view text);
    JsonKey(const std::string& text) : JsonKey(std::string_view(text)) {}
    JsonKey(const char* text) : JsonKey(std::string_view(text)) {}
    JsonKey(const JsonKey& other) noexcept : bits(other.bits) {
        if (bits & OWNED)
            add_owner(bits);
    }
    JsonKey(JsonKey&& other) noexcept : bits(other.bits) { other.bits = empty_bits(); }
    JsonKey& operator=(const JsonKey& other) noexcept;
    JsonKey& operator=(JsonKey&& other) noexcept;
    ~JsonKey() { release(); }

    const std::string& str() const noexcept { return *reinterpret_cast<const std::string*>(bits & ~OWNED); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }

    // What the JSON library and the record code ask of a key.
    std::size_t size() const noexcept { return str().size(); }
    bool empty() const noexcept { return str().empty(); }
    const char* data() const noexcept { return str().data(); }
    const char* c_str() const noexcept { return str().c_str(); }

    friend bool operator==(const JsonKey& a, const JsonKey& b) noexcept {
        // Two shared texts are equal only when they are the same text.
        return a.bits == b.bits || (((a.bits | b.bits) & OWNED) != 0 && a.str() == b.str());
    }
    friend bool operator==(const JsonKey& a, std::string_view b) noexcept { return a.str() == b; }
    friend bool operator==(const JsonKey& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator==(const JsonKey& a, const char* b) noexcept { return a.str() == b; }
    friend std::strong_ordering operator<=>(const JsonKey& a, const JsonKey& b) noexcept {
        return a.str() <=> b.str();
    }
    friend std::strong_ordering operator<=>(const JsonKey& a, std::string_view b) noexcept {
        return std::string_view(a.str()) <=> b;
    }

private:
    static constexpr std::uintptr_t OWNED = 1;
    static std::uintptr_t empty_bits() noexcept;
    // An owned text counts the keys that point at it.
    static void add_owner(std::uintptr_t owned) noexcept;
    static void drop_owner(std::uintptr_t owned) noexcept;
    void release() noexcept {
        if (bits & OWNED)
            drop_owner(bits);
    }
    std::uintptr_t bits;
};

} // namespace queldrax

template <> struct std::hash<queldrax::JsonKey> {
    std::size_t operator()(const queldrax::JsonKey& key) const noexcept {
        return std::hash<std::string>()(key.str());
    }
};
