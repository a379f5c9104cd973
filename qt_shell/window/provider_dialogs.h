#pragma once

#include "window/dialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace queldrax {

// Log In to Provider: the server as the user has it (a pasted player_api.php or get.php link
// fills the name and password and leaves the server's address), the name, the password, an
// optional User-Agent, the kinds to read and the form of the links.
class ProviderLoginDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProviderLoginDialog(const ProviderLoginRequest& request, QWidget* parent = nullptr);
    // None while the fields do not name a server, a user and a password.
    std::optional<ProviderLogin> login() const;

private:
    void take_pasted();
    void check();

    QLineEdit* server_edit = nullptr;
    QLineEdit* user_edit = nullptr;
    QLineEdit* password_edit = nullptr;
    QLineEdit* agent_edit = nullptr;
    QCheckBox* live_box = nullptr;
    QCheckBox* films_box = nullptr;
    QCheckBox* series_box = nullptr;
    QComboBox* format_box = nullptr;
    QCheckBox* old_links_box = nullptr;
    QCheckBox* skip_counts_box = nullptr;
    QPushButton* log_in_button = nullptr;
};

// The categories of the account's lists, each with its count, checkable, "All" per kind.
class CategoryChooserDialog : public QDialog {
    Q_OBJECT

public:
    explicit CategoryChooserDialog(const ProviderCatalogue& catalogue, QWidget* parent = nullptr);
    CategoryChoice choice() const;
    QTreeWidget* tree() const { return categories; }

private:
    void count_chosen();

    ProviderCatalogue shown;
    QTreeWidget* categories = nullptr;
    QLabel* total = nullptr;
};

} // namespace queldrax
