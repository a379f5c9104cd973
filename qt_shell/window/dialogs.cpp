#include "window/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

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
        buttons << box.addButton(options[i],
                                 i + 1 == options.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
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

QStringList QtDialogs::open_files(const QString& title, const QString& directory, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, directory, filter);
}

QString QtDialogs::save_file(const QString& title, const QString& proposed_path, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, proposed_path, filter);
}

QString QtDialogs::existing_directory(const QString& title, const QString& directory) {
    return QFileDialog::getExistingDirectory(parent, title, directory);
}

std::optional<QString> QtDialogs::text_input(const QString& title, const QString& label,
                                             const QString& text) {
    // Tells an accepted empty text from a cancelled dialog, since the returned string is empty in
    // both cases.
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    return ok ? std::optional<QString>(value) : std::nullopt;
}

std::optional<std::vector<int>> QtDialogs::review_guide_ids(const std::vector<GuideReviewLine>& lines) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Suggest Guide IDs"));
    dialog.resize(900, 560);
    auto* layout = new QVBoxLayout(&dialog);
    std::size_t unique = 0;
    for (const GuideReviewLine& line : lines)
        unique += line.ids.size() == 1 ? 1 : 0;
    auto* intro =
        new QLabel(QStringLiteral("Rows with one matching guide channel: %1 (checked). Rows with several: "
                                  "%2 (pick the id, which checks the line). The checked lines are "
                                  "applied in one step.")
                       .arg(unique)
                       .arg(lines.size() - unique),
                   &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* table = new QTableWidget(static_cast<int>(lines.size()), 5, &dialog);
    table->setObjectName(QStringLiteral("guide_review_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Apply"), QStringLiteral("Name"),
                                      QStringLiteral("Group"), QStringLiteral("Guide ID"),
                                      QStringLiteral("Display Name")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    std::vector<QComboBox*> combos(lines.size(), nullptr);
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const GuideReviewLine& line = lines[static_cast<std::size_t>(row)];
        auto* apply = new QTableWidgetItem;
        apply->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        apply->setCheckState(line.ids.size() == 1 ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, 0, apply);
        table->setItem(row, 1, new QTableWidgetItem(line.name));
        table->setItem(row, 2, new QTableWidgetItem(line.group));
        auto* shown = new QTableWidgetItem(line.display_names.value(0));
        table->setItem(row, 4, shown);
        if (line.ids.size() == 1) {
            table->setItem(row, 3, new QTableWidgetItem(line.ids.front()));
            continue;
        }
        auto* combo = new QComboBox(table);
        combo->addItems(line.ids);
        combo->setAccessibleName(QStringLiteral("Guide ID for %1").arg(line.name));
        QObject::connect(combo, &QComboBox::currentIndexChanged, table, [shown, line, apply](int index) {
            shown->setText(line.display_names.value(index));
            apply->setCheckState(Qt::Checked); // picking one means applying it
        });
        table->setCellWidget(row, 3, combo);
        combos[static_cast<std::size_t>(row)] = combo;
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->resizeColumnsToContents();
    layout->addWidget(table, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    QPushButton* apply_button =
        buttons->addButton(QStringLiteral("Apply Checked"), QDialogButtonBox::AcceptRole);
    apply_button->setDefault(true);
    QPushButton* none = buttons->addButton(QStringLiteral("Uncheck All"), QDialogButtonBox::ResetRole);
    QObject::connect(none, &QPushButton::clicked, table, [table] {
        for (int row = 0; row < table->rowCount(); ++row)
            table->item(row, 0)->setCheckState(Qt::Unchecked);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<int> chosen(lines.size(), -1);
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->checkState() == Qt::Checked)
            chosen[static_cast<std::size_t>(row)] =
                combos[static_cast<std::size_t>(row)] ? combos[static_cast<std::size_t>(row)]->currentIndex()
                                                      : 0;
    return chosen;
}

} // namespace queldrax
