#pragma once

#include <QSlider>

namespace queldrax {

// The player's position slider: a click on the groove moves the handle there and asks to seek,
// as every player does (a plain slider only steps a page towards the click). Dragging the handle
// asks to seek too.
class SeekSlider : public QSlider {
    Q_OBJECT

public:
    explicit SeekSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

Q_SIGNALS:
    // The position the user chose, by a click or a drag.
    void seek_requested(int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace queldrax
