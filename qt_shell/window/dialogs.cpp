#include "window/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>

namespace queldrax {

void QtDialogs::information(const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtDialogs::warning(const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::critical(const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

QMessageBox::StandardButton QtDialogs::question(const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) {
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

int QtDialogs::choice(const QString& title, const QString& text, const QStringList& options) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < options.size(); ++i)
        buttons << box.addButton(options[i], i + 1 == options.size() ? QMessageBox::RejectRole
                                                                      : QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
        box.setEscapeButton(buttons.back());
    }
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

QString QtDialogs::open_file(const QString& title, const QString& directory, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

QString QtDialogs::save_file(const QString& title, const QString& proposed_path, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, proposed_path, filter);
}

QString QtDialogs::existing_directory(const QString& title, const QString& directory) {
    return QFileDialog::getExistingDirectory(parent, title, directory);
}

std::optional<QString> QtDialogs::text_input(const QString& title, const QString& label,
                                             const QString& text) {
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    return ok ? std::optional<QString>(value) : std::nullopt;
}

} // namespace queldrax
