#include "window/eliding_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace queldrax {

namespace {

// Wide enough for the shortest texts the strips show ("Task: idle").
constexpr int SHORTEST_WIDTH = 120;

} // namespace

QSize ElidingLabel::minimumSizeHint() const {
    const QSize full = QLabel::minimumSizeHint();
    return {std::min(full.width(), SHORTEST_WIDTH), full.height()};
}

QSize ElidingLabel::sizeHint() const {
    return minimumSizeHint();
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Background and border as the style sheet draws them for any label.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace queldrax
