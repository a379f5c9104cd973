#pragma once

#include <QLabel>

namespace queldrax {

// A one-line label whose text, however long, never widens the row it sits in: it is elided at
// the right when painted. text() and the accessible name keep the whole text.
class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace queldrax
