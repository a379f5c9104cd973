#pragma once

#include "translation_rules.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <climits>

class QSettings;

namespace queldrax {

// Every value the program keeps in its settings store is declared once below, with its key, its
// default and how a stored value is read; nothing else names a key. On Linux every value comes
// back as text after a restart, so each reader starts from the stored text.

// Text: absent or empty (after trimming, when asked) gives the default.
struct TextSetting {
    const char* key;
    const char* fallback;
    bool trimmed;
    QString read(const QSettings& store) const;
    void write(QSettings& store, const QString& value) const;
};

// "true" or "false", in any case; absent or empty gives the default, any other text false.
struct FlagSetting {
    const char* key;
    bool fallback;
    bool read(const QSettings& store) const;
    void write(QSettings& store, bool value) const;
};

// A whole number from `low` to `high`; anything else gives the default.
struct NumberSetting {
    const char* key;
    int fallback;
    int low;
    int high;
    int read(const QSettings& store) const;
    void write(QSettings& store, int value) const;
};

// A list of sizes (a splitter's), kept as readable text; the reader of the stored value decides
// what it accepts.
struct SizesSetting {
    const char* key;
    QVariant read(const QSettings& store) const;
    void write(QSettings& store, const QList<int>& sizes) const;
};

namespace settings {

inline constexpr TextSetting filter_search{"filters/search", "", false};
inline constexpr TextSetting filter_group{"filters/group", "All", false};
inline constexpr TextSetting filter_type{"filters/type", "All", true};
inline constexpr TextSetting filter_status{"filters/status", "All", true};
inline constexpr FlagSetting filter_hide_adult{"filters/hide_adult", true};
inline constexpr SizesSetting layout_splitter{"layout/splitter"};
// The window's left, top, width, height and whether it was maximized.
inline constexpr SizesSetting layout_window{"layout/window"};
// The slider keeps the volume in its own range.
inline constexpr NumberSetting player_volume{"player/volume", 70, INT_MIN, INT_MAX};
inline constexpr TextSetting player_rate{"player/rate", "1.00x", false};
inline constexpr TextSetting player_queue{"player/queue", "Visible", false};
inline constexpr FlagSetting player_loop{"player/loop", false};
inline constexpr TextSetting translation_target{"translation/target", "en", true};
inline constexpr TextSetting translation_service_url{"translation/service_url",
                                                     DEFAULT_TRANSLATION_SERVICE.data(), true};
inline constexpr NumberSetting verify_parallel{"verify/parallel", 16, 1, 64};
inline constexpr NumberSetting verify_per_host{"verify/per_host", 4, 1, 64};
// Milliseconds between one connection to a provider account's server closing and the next
// opening, when its links are checked.
inline constexpr NumberSetting verify_provider_pause{"verify/provider_pause_ms", 2000, 0, 60000};
// "link" or "stream"; anything else is "link".
inline constexpr TextSetting verify_depth{"verify/depth", "link", true};
// The verdicts' history: whether the window records it, its file (empty: the data folder's), and
// for how many days a dead row whose link worked stays where dead rows leave a list.
inline constexpr FlagSetting history_record{"history/record", true};
inline constexpr TextSetting history_file{"history/file", "", true};
inline constexpr NumberSetting history_keep_days{"history/keep_recent_days", 3, 0, 3650};
// The grid's shown columns by their titles, comma-separated (the check and Name always show).
inline constexpr TextSetting grid_columns{"grid/columns", "OK,Name,Group,Type,Domain,Status", true};

} // namespace settings

} // namespace queldrax
