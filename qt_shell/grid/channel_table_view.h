#pragma once

#include <QTableView>

#include <functional>

namespace queldrax {

// The grid: a table view that, while the workset has no rows, paints a hint where the rows would
// be and gives screen readers the same text as its description.
class ChannelTableView : public QTableView {
    Q_OBJECT

public:
    static const QString EMPTY_HINT;
    // Added to the hint while a workset kept at the last close can be restored.
    static const QString RESTORE_HINT;

    explicit ChannelTableView(QWidget* parent = nullptr);

    // The workset model behind the view's proxy: the hint shows while it has no rows.
    void set_workset(const QAbstractItemModel* workset);
    // Asked whenever the hint shows: whether there is a workset to restore.
    void set_restore_check(std::function<bool()> check);
    bool showing_hint() const;
    // The keys held at the last mouse press (a click's own, which `clicked` does not carry).
    Qt::KeyboardModifiers press_modifiers() const { return last_press_modifiers; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void workset_changed();

    const QAbstractItemModel* workset = nullptr;
    std::function<bool()> restorable;
    QString shown_hint = EMPTY_HINT;
    QMetaObject::Connection reset_connection;
    Qt::KeyboardModifiers last_press_modifiers;
};

} // namespace queldrax
