#include "window/quick_editor.h"

#include "workset_rules.h"

#include <QLineEdit>

namespace queldrax {

bool QuickEditor::typed() const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] && fields[i]->text() != filled[i])
            return true;
    return false;
}

void QuickEditor::fill_from(const ChannelPtr& from, bool following) {
    if (from)
        filled = {to_qstring(from->text("name")),
                  to_qstring(from->text("group")),
                  to_qstring(from->text("url")),
                  to_qstring(from->first_text("logo", "tvg-logo")),
                  to_qstring(entry_attribute(*from, "tvg-id")),
                  to_qstring(entry_attribute(*from, "tvg-name"))};
    else
        filled = {};
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] && fields[i]->text() != filled[i])
            fields[i]->setText(filled[i]);
    followed = following;
    record = from;
}

void QuickEditor::follow(const ChannelPtr& current) {
    // Typed changes stay until Apply Selected or Load Selected.
    if (typed())
        return;
    if (followed && current && current == record.lock())
        return;
    fill_from(current, true);
}

QString QuickEditor::text_for_checked(const QLineEdit* field) const {
    // Clicking a row fills the fields; only what the user put there may rename other rows.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == field && followed && field->text() == filled[i])
            return {};
    return field->text();
}

} // namespace queldrax
