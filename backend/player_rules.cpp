/*
 * Rules behind the player's controls, each worked out from its arguments alone with no shared
 * state: time text, playback rate, the next queue place and a snapshot's file stem. Negative
 * times, unreadable rates and empty names give a default instead of an error.
 */
#include "player_rules.h"

#include <QStringView>

#include <algorithm>

namespace queldrax {

QString format_player_time(std::int64_t milliseconds) {
    // Whole seconds, rounded down: 3661999 ms gives 3661 and so "01:01:01"; a negative time reads
    // "00:00".
    const std::int64_t total = std::max<std::int64_t>(milliseconds, 0) / 1000;
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = (total % 3600) / 60;
    const std::int64_t seconds = total % 60;
    const auto two = [](std::int64_t value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    if (hours > 0)
        return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
    return two(minutes) + QLatin1Char(':') + two(seconds);
}

double parse_playback_rate(const QString& text) {
    QString number = text;
    number.remove(QLatin1Char('x'));
    bool ok = false;
    double rate = number.trimmed().toDouble(&ok);
    if (!ok)
        rate = 1.0;
    return std::clamp(rate, 0.25, 3.0);
}

QueueStep adjacent_queue_place(const QList<int>& queue, int current_row, int step, bool loop) {
    const int last = static_cast<int>(queue.size()) - 1;
    // An empty queue gives place -1 with QueueEnd::None, so the end value alone does not tell
    // whether there is a place to play.
    if (last < 0)
        return {};
    int position = static_cast<int>(queue.indexOf(current_row));
    if (position < 0)
        position = step >= 0 ? 0 : last;
    int target = step >= 0 ? position + 1 : position - 1;
    if (target > last) {
        if (!loop)
            return {-1, QueueEnd::PastEnd};
        target = 0;
    }
    if (target < 0) {
        if (!loop)
            return {-1, QueueEnd::BeforeStart};
        target = last;
    }
    return {target, QueueEnd::None};
}

QString snapshot_stem(const QString& name) {
    QString stem;
    stem.reserve(name.size());
    // By code point, so letters beyond U+FFFF count as letters.
    for (const char32_t c : QStringView(name).toUcs4()) {
        if (QChar::isLetterOrNumber(c) || c == U'-' || c == U'_')
            stem.append(QString::fromUcs4(&c, 1));
        else
            stem.append(QLatin1Char('_'));
    }
    qsizetype begin = 0;
    qsizetype end = stem.size();
    while (begin < end && stem.at(begin) == QLatin1Char('_'))
        ++begin;
    while (end > begin && stem.at(end - 1) == QLatin1Char('_'))
        --end;
    // "(HD) News" has become "_HD__News" by now and ends as "HD__News"; runs inside the name are
    // not shortened.
    stem = stem.mid(begin, end - begin);
    return stem.isEmpty() ? QStringLiteral("player_snapshot") : stem;
}

} // namespace queldrax
