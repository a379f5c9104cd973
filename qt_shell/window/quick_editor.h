#pragma once

#include "channel.h"

#include <QString>

#include <array>
#include <memory>

class QLineEdit;

namespace queldrax {

// Quick Edit's fields (name, group, link, logo, tvg-id, tvg-name) and what they were filled from.
// While the user has typed nothing the fields follow the current row; a field filled by following
// counts as empty for the commands of checked rows, so that clicking a row renames no other.
class QuickEditor {
public:
    using Fields = std::array<QLineEdit*, 6>;

    // The fields, once the window has built them.
    void attach(const Fields& editor_fields) { fields = editor_fields; }
    // Whether a field differs from what it was filled with.
    bool typed() const;
    // Fills the fields from the row (empty for none), following the current row or not.
    void fill_from(const ChannelPtr& record, bool following);
    // The current row, when nothing was typed and it is not the row the fields show already.
    void follow(const ChannelPtr& current);
    // A field's text for Apply Checked and Move Checked To Editor Group.
    QString text_for_checked(const QLineEdit* field) const;
    // The record the fields were filled from: an emptied field removes that row's value, and its
    // link, logo, tvg-id and tvg-name are written to no other row.
    std::shared_ptr<Channel> filled_from() const { return record.lock(); }

private:
    Fields fields{};
    std::weak_ptr<Channel> record;
    std::array<QString, 6> filled;
    bool followed = false;
};

} // namespace queldrax
