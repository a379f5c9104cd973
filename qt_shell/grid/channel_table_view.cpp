/*
 * Keeps the painted hint and the accessible description in step with whether the workset is empty.
 * Setting a workset and each later reset of it end in the same refresh, which rewrites the
 * description and asks for a repaint; the paint handler then tests the row count anew.
 */
#include "grid/channel_table_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace queldrax {

const QString ChannelTableView::EMPTY_HINT =
    QStringLiteral("Load a playlist: File > Sources > Load File (Ctrl+O), a playlist link (Ctrl+L), or drop "
                   "files here.");

ChannelTableView::ChannelTableView(QWidget* parent) : QTableView(parent) {}

void ChannelTableView::set_workset(const QAbstractItemModel* model) {
    // A replaced workset would otherwise go on refreshing this view. On the first call the
    // connection is empty and disconnecting it does nothing.
    disconnect(reset_connection);
    workset = model;
    if (workset)
        // The workset changes its rows only by a reset.
        reset_connection =
            connect(workset, &QAbstractItemModel::modelReset, this, &ChannelTableView::workset_changed);
    workset_changed();
}

bool ChannelTableView::showing_hint() const {
    return workset && workset->rowCount() == 0;
}

void ChannelTableView::workset_changed() {
    setAccessibleDescription(showing_hint() ? EMPTY_HINT : QString());
    viewport()->update();
}

void ChannelTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!showing_hint())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect area = viewport()->rect().adjusted(24, 24, -24, -24);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, EMPTY_HINT);
}

void ChannelTableView::mousePressEvent(QMouseEvent* event) {
    // Stored before the base handler, which can emit signals whose slots read press_modifiers().
    last_press_modifiers = event->modifiers();
    QTableView::mousePressEvent(event);
}

} // namespace queldrax
