#pragma once

#include "io/file_writer.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QComboBox;

namespace queldrax {

// The size rule's lower bounds and the window's minimum size: both fit a 1280 x 720 screen.
inline constexpr QSize MAIN_WINDOW_LOWER_BOUND{1240, 660};
inline constexpr QSize MAIN_WINDOW_MINIMUM{1100, 640};
// The window size for a screen's available size; no screen gives the fallback size.
QSize main_window_size(std::optional<QSize> available);
// Selects the item of that text (trimmed; the fallback when empty), else the fallback's item,
// else the first item.
void set_combo_to_value(QComboBox* box, const QVariant& value,
                        const QString& fallback = QStringLiteral("All"));
// The stored splitter sizes as the splitter is to get them (each pane at least its minimum width,
// the left one yielding first); nothing when the entry is absent, empty or not all whole numbers.
std::optional<QList<int>> splitter_sizes_from_setting(const QVariant& stored);
// Where and how large the window was; clamped to the available screen area. Nothing when the
// entry is absent or not whole numbers.
struct WindowPlacement {
    QRect frame;
    bool maximized = false;
};
std::optional<WindowPlacement> window_placement_from_setting(const QVariant& stored, const QRect& available);
// Where the workset is written when the window closes.
QString recovery_session_path();
// The recent files, folders and links (with what they carry, so readable by the user only).
QString recent_list_path();
inline constexpr int MAX_RECENT = 10;
// Writes a file of the data folder atomically, readable by the user only, never through a link
// or another user's entry; empty when it worked, else the path and the reason.
QString write_data_file(const QString& path, const std::function<void(const ChunkSink&)>& produce);

// Whether QUELDRAX_QT_NO_MEDIA, as given, turns the player off.
bool media_disabled_by(const QString& value);
// The side tab that QUELDRAX_START_TAB names, or -1.
int start_tab_index(const QString& value);

} // namespace queldrax
