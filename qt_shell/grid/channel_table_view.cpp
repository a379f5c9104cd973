/*
 * Shows a hint in place of the rows of an empty grid and keeps the accessible description in step
 * with it. A model reset, a new model or a new restore check leads to workset_changed, which
 * builds the text once; painting then draws the stored text.
 */
#include "grid/channel_table_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace queldrax {

const QString ChannelTableView::EMPTY_HINT =
    QStringLiteral("Load a playlist: File > Sources > Load File (Ctrl+O), a playlist link (Ctrl+L), or drop "
                   "files here.");

const QString ChannelTableView::RESTORE_HINT =
    QStringLiteral(" or restore the last workset (File > Sessions > Restore Last Workset, Ctrl+Shift+R)");

ChannelTableView::ChannelTableView(QWidget* parent) : QTableView(parent) {}

void ChannelTableView::set_restore_check(std::function<bool()> check) {
    restorable = std::move(check);
    workset_changed();
}

void ChannelTableView::set_workset(const QAbstractItemModel* model) {
    disconnect(reset_connection);
    workset = model;
    if (workset)
        // The workset changes its rows only by a reset.
        reset_connection =
            connect(workset, &QAbstractItemModel::modelReset, this, &ChannelTableView::workset_changed);
    workset_changed();
}

// Counts the workset's own rows, so rows that a proxy filters out bring up no hint. Without a
// workset there is no hint either.
bool ChannelTableView::showing_hint() const {
    return workset && workset->rowCount() == 0;
}

void ChannelTableView::workset_changed() {
    shown_hint = EMPTY_HINT;
    // The hint's full stop gives way to a comma: "files here." becomes "files here, or restore the
    // last workset (…)."
    if (showing_hint() && restorable && restorable())
        shown_hint = EMPTY_HINT.chopped(1) + QLatin1Char(',') + RESTORE_HINT + QLatin1Char('.');
    setAccessibleDescription(showing_hint() ? shown_hint : QString());
    viewport()->update();
}

void ChannelTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!showing_hint())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect area = viewport()->rect().adjusted(24, 24, -24, -24);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, shown_hint);
}

void ChannelTableView::mousePressEvent(QMouseEvent* event) {
    // Stored before the base class handles the press, so slots it runs already read the new keys.
    last_press_modifiers = event->modifiers();
    QTableView::mousePressEvent(event);
}

} // namespace queldrax
