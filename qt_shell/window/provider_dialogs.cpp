#include "window/provider_dialogs.h"

#include "text_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace queldrax {

namespace {

QString kind_title(ProviderKind kind) {
    switch (kind) {
    case ProviderKind::Live:
        return QStringLiteral("Live channels");
    case ProviderKind::Films:
        return QStringLiteral("Films");
    case ProviderKind::Series:
        break;
    }
    return QStringLiteral("Series");
}

constexpr int KIND_ROLE = Qt::UserRole;
constexpr int ID_ROLE = Qt::UserRole + 1;
constexpr int COUNT_ROLE = Qt::UserRole + 2;

} // namespace

// ---- Log In to Provider -------------------------------------------------------------------------

ProviderLoginDialog::ProviderLoginDialog(const ProviderLoginRequest& request, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Log In to Provider"));
    auto* layout = new QVBoxLayout(this);
    if (!request.reason.isEmpty()) {
        auto* reason = new QLabel(request.reason, this);
        reason->setWordWrap(true);
        layout->addWidget(reason);
    }
    auto* form = new QFormLayout;
    server_edit = new QLineEdit(request.address, this);
    server_edit->setObjectName(QStringLiteral("server_edit"));
    server_edit->setPlaceholderText(QStringLiteral("http://provider.example:8080"));
    form->addRow(QStringLiteral("Server:"), server_edit);
    user_edit = new QLineEdit(request.user, this);
    user_edit->setObjectName(QStringLiteral("user_edit"));
    form->addRow(QStringLiteral("User name:"), user_edit);
    password_edit = new QLineEdit(this);
    password_edit->setObjectName(QStringLiteral("password_edit"));
    password_edit->setEchoMode(QLineEdit::Password);
    password_edit->setText(request.password);
    form->addRow(QStringLiteral("Password:"), password_edit);
    agent_edit = new QLineEdit(this);
    agent_edit->setObjectName(QStringLiteral("agent_edit"));
    agent_edit->setPlaceholderText(QStringLiteral("the program's own"));
    form->addRow(QStringLiteral("User-Agent:"), agent_edit);
    auto* kinds = new QHBoxLayout;
    live_box = new QCheckBox(QStringLiteral("Live channels"), this);
    live_box->setObjectName(QStringLiteral("live_box"));
    live_box->setChecked(true);
    films_box = new QCheckBox(QStringLiteral("Films"), this);
    films_box->setObjectName(QStringLiteral("films_box"));
    series_box = new QCheckBox(QStringLiteral("Series"), this);
    series_box->setObjectName(QStringLiteral("series_box"));
    kinds->addWidget(live_box);
    kinds->addWidget(films_box);
    kinds->addWidget(series_box);
    kinds->addStretch();
    form->addRow(QStringLiteral("Read:"), kinds);
    format_box = new QComboBox(this);
    format_box->setObjectName(QStringLiteral("format_box"));
    format_box->addItem(QStringLiteral("As the account allows (ts first)"), QString());
    format_box->addItem(QStringLiteral("MPEG-TS (.ts)"), QStringLiteral("ts"));
    format_box->addItem(QStringLiteral("HLS (.m3u8)"), QStringLiteral("m3u8"));
    form->addRow(QStringLiteral("Live links:"), format_box);
    old_links_box = new QCheckBox(QStringLiteral("Links without live/ (older panels)"), this);
    old_links_box->setObjectName(QStringLiteral("old_links_box"));
    form->addRow(QString(), old_links_box);
    skip_counts_box = new QCheckBox(QStringLiteral("Skip counts"), this);
    skip_counts_box->setObjectName(QStringLiteral("skip_counts_box"));
    skip_counts_box->setToolTip(
        QStringLiteral("Read only the category lists first, and after the choice only the chosen categories' "
                       "streams: quicker for a huge account, but without counts to choose by."));
    form->addRow(QString(), skip_counts_box);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    log_in_button = buttons->addButton(QStringLiteral("Log In"), QDialogButtonBox::AcceptRole);
    log_in_button->setObjectName(QStringLiteral("log_in_button"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(server_edit, &QLineEdit::textChanged, this, &ProviderLoginDialog::take_pasted);
    for (QLineEdit* edit : {server_edit, user_edit, password_edit})
        connect(edit, &QLineEdit::textChanged, this, &ProviderLoginDialog::check);
    for (QCheckBox* box : {live_box, films_box, series_box})
        connect(box, &QCheckBox::toggled, this, &ProviderLoginDialog::check);
    (request.address.isEmpty() ? server_edit : password_edit)->setFocus();
    check();
}

void ProviderLoginDialog::take_pasted() {
    const std::optional<ProviderAddress> pasted = parse_provider_address(server_edit->text());
    if (!pasted || (pasted->user.isEmpty() && pasted->password.isEmpty()))
        return;
    // The link's account fills the fields; the server field keeps the address alone.
    const QSignalBlocker quiet(server_edit);
    user_edit->setText(pasted->user);
    password_edit->setText(pasted->password);
    server_edit->setText(pasted->base());
    check();
}

void ProviderLoginDialog::check() {
    log_in_button->setEnabled(login().has_value());
}

std::optional<ProviderLogin> ProviderLoginDialog::login() const {
    std::optional<ProviderAddress> address = parse_provider_address(server_edit->text());
    if (!address || user_edit->text().trimmed().isEmpty() || password_edit->text().isEmpty())
        return std::nullopt;
    ProviderLogin login;
    login.address = *address;
    login.address.user = user_edit->text().trimmed();
    login.address.password = password_edit->text();
    login.user_agent = agent_edit->text().trimmed().toUtf8();
    login.choice.kinds.clear();
    if (live_box->isChecked())
        login.choice.kinds.push_back(ProviderKind::Live);
    if (series_box->isChecked())
        login.choice.kinds.push_back(ProviderKind::Series);
    if (films_box->isChecked())
        login.choice.kinds.push_back(ProviderKind::Films);
    if (login.choice.kinds.empty())
        return std::nullopt;
    login.choice.links.live_format = format_box->currentData().toString();
    login.choice.links.without_live_path = old_links_box->isChecked();
    login.choice.skip_counts = skip_counts_box->isChecked();
    login.choice.expand_series = false; // the window expands series on request
    return login;
}

// ---- The categories -----------------------------------------------------------------------------

CategoryChooserDialog::CategoryChooserDialog(const ProviderCatalogue& catalogue, QWidget* parent)
    : QDialog(parent), shown(catalogue) {
    setWindowTitle(QStringLiteral("Choose Categories"));
    resize(620, 640);
    auto* layout = new QVBoxLayout(this);
    categories = new QTreeWidget(this);
    categories->setObjectName(QStringLiteral("category_tree"));
    categories->setHeaderLabels({QStringLiteral("Category"), QStringLiteral("Streams")});
    categories->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (const ProviderCatalogue::Kind& kind : shown.kinds) {
        auto* top = new QTreeWidgetItem(categories);
        top->setText(0, QStringLiteral("All %1 (%2 categories)")
                            .arg(kind_title(kind.kind).toLower(), grouped_count(kind.categories.size())));
        top->setText(1, kind.counted ? grouped_count(kind.streams) : QString());
        top->setData(0, KIND_ROLE, static_cast<int>(kind.kind));
        top->setFlags(top->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        top->setCheckState(0, Qt::Checked);
        for (const ProviderCategory& category : kind.categories) {
            auto* item = new QTreeWidgetItem(top);
            const auto count = kind.counts.find(category.id);
            const std::size_t streams = count == kind.counts.end() ? 0 : count->second;
            item->setText(0, to_qstring(category.name));
            item->setText(1, kind.counted ? grouped_count(streams) : QString());
            item->setData(0, ID_ROLE, to_qstring(category.id));
            item->setData(0, COUNT_ROLE, static_cast<qulonglong>(streams));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Checked);
        }
        top->setExpanded(shown.kinds.size() == 1);
    }
    layout->addWidget(categories, 1);
    total = new QLabel(this);
    total->setObjectName(QStringLiteral("chosen_label"));
    layout->addWidget(total);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Import"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(categories, &QTreeWidget::itemChanged, this, &CategoryChooserDialog::count_chosen);
    count_chosen();
}

void CategoryChooserDialog::count_chosen() {
    std::size_t streams = 0;
    for (int i = 0; i < categories->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = categories->topLevelItem(i);
        if (top->childCount() == 0 && top->checkState(0) == Qt::Checked)
            streams += top->text(1).remove(QLatin1Char(',')).toULongLong();
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->checkState(0) == Qt::Checked)
                streams += top->child(j)->data(0, COUNT_ROLE).toULongLong();
    }
    bool counted = true;
    for (const ProviderCatalogue::Kind& kind : shown.kinds)
        counted = counted && kind.counted;
    if (counted) {
        total->setText(QStringLiteral("%1 streams chosen.").arg(grouped_count(streams)));
        return;
    }
    // Counts skipped: the streams are read after the choice.
    std::size_t chosen = 0;
    for (int i = 0; i < categories->topLevelItemCount(); ++i)
        for (int j = 0; j < categories->topLevelItem(i)->childCount(); ++j)
            chosen += categories->topLevelItem(i)->child(j)->checkState(0) == Qt::Checked ? 1 : 0;
    total->setText(
        QStringLiteral("%1 categories chosen; their streams are read next.").arg(grouped_count(chosen)));
}

CategoryChoice CategoryChooserDialog::choice() const {
    CategoryChoice chosen;
    for (int i = 0; i < categories->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = categories->topLevelItem(i);
        const auto kind = static_cast<ProviderKind>(top->data(0, KIND_ROLE).toInt());
        // A kind without categories is taken whole when it is checked.
        if (top->childCount() == 0) {
            if (top->checkState(0) == Qt::Checked)
                chosen[kind];
            continue;
        }
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->checkState(0) == Qt::Checked)
                chosen[kind].push_back(to_std(top->child(j)->data(0, ID_ROLE).toString()));
    }
    return chosen;
}

// ---- The real dialogs ---------------------------------------------------------------------------

std::optional<ProviderLogin> QtDialogs::provider_login(const ProviderLoginRequest& request) {
    ProviderLoginDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.login();
}

std::optional<CategoryChoice> QtDialogs::choose_categories(const ProviderCatalogue& catalogue) {
    CategoryChooserDialog dialog(catalogue, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

} // namespace queldrax
