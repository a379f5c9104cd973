/*
 * Turns a left click beside the handle into a jump and a seek request, then hands the press to
 * QSlider so that it can become a drag.
 */
#include "player/seek_slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace queldrax {

SeekSlider::SeekSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    // QSlider sends sliderMoved for drags, not for a plain setValue, so a position set by the
    // player does not ask for a seek.
    connect(this, &QSlider::sliderMoved, this, &SeekSlider::seek_requested);
}

void SeekSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        if (!handle.contains(at)) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            const bool horizontal = orientation() == Qt::Horizontal;
            const int length = horizontal ? handle.width() : handle.height();
            const int start = horizontal ? groove.x() : groove.y();
            const int span = (horizontal ? groove.width() : groove.height()) - length;
            // Half the handle is taken off to centre it under the pointer. With a groove from 0,
            // 200 wide, and a handle of 20, a click at 100 gives offset 90 of span 180: the middle
            // of the range.
            const int offset = (horizontal ? at.x() : at.y()) - start - length / 2;
            const int value = QStyle::sliderValueFromPosition(minimum(), maximum(), offset, std::max(span, 1),
                                                              option.upsideDown);
            setValue(value);
            Q_EMIT seek_requested(value);
        }
    }
    // The handle is under the pointer now: a drag goes on from here.
    QSlider::mousePressEvent(event);
}

} // namespace queldrax
