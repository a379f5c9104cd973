#pragma once

#include <QMessageBox>
#include <QString>

#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

namespace queldrax {

// One line of the guide-id review: a row and the guide channels its name matches.
struct GuideReviewLine {
    QString name;
    QString group;
    QStringList ids;           // one: a suggestion; more: ambiguous, one to pick
    QStringList display_names; // of each id
};

// Every modal interaction of the window goes through this seam, so that tests can answer it.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void critical(const QString& title, const QString& text) = 0;
    virtual QMessageBox::StandardButton question(const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button) = 0;
    // A question answered by one of `options` (the last one cancels, as Escape does): its index.
    virtual int choice(const QString& title, const QString& text, const QStringList& options) = 0;
    // Empty text when the user cancels.
    virtual QString open_file(const QString& title, const QString& directory, const QString& filter) = 0;
    // Several files at once; empty when the user cancels.
    virtual QStringList open_files(const QString& title, const QString& directory, const QString& filter) = 0;
    virtual QString save_file(const QString& title, const QString& proposed_path, const QString& filter) = 0;
    virtual QString existing_directory(const QString& title, const QString& directory) = 0;
    // No value when the user cancels.
    virtual std::optional<QString> text_input(const QString& title, const QString& label,
                                              const QString& text) = 0;
    // The review of suggested guide ids: for each line the index of the id to apply, or -1 for a
    // line left unchecked; no value when the user cancels. Unique suggestions start checked,
    // ambiguous ones unchecked.
    virtual std::optional<std::vector<int>> review_guide_ids(const std::vector<GuideReviewLine>& lines) = 0;
};

// The real boxes and file dialogs, parented to the window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner) : parent(owner) {}

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void critical(const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    int choice(const QString& title, const QString& text, const QStringList& options) override;
    QString open_file(const QString& title, const QString& directory, const QString& filter) override;
    QStringList open_files(const QString& title, const QString& directory, const QString& filter) override;
    QString save_file(const QString& title, const QString& proposed_path, const QString& filter) override;
    QString existing_directory(const QString& title, const QString& directory) override;
    std::optional<QString> text_input(const QString& title, const QString& label,
                                      const QString& text) override;
    std::optional<std::vector<int>> review_guide_ids(const std::vector<GuideReviewLine>& lines) override;

private:
    QWidget* parent;
};

} // namespace queldrax
