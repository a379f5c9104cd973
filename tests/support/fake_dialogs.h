/*
 * Stands in for the window's dialogs in tests, so that no real box opens. A test fills the answer
 * queues before it triggers an action; an override that asks for something notes the request and
 * takes the next answer from the front of its queue. The four file dialogs share one queue, so
 * their answers must be queued in the order the window asks. Afterwards the test reads the
 * recorded boxes, prompts and requests to see what was shown.
 */
#pragma once

#include "window/dialogs.h"

#include <QList>
#include <QStringList>

#include <memory>

#include <optional>

namespace queldrax::testing {

// Records every box the window shows and answers dialogs from queues; an empty queue cancels.
class FakeDialogs : public Dialogs {
public:
    // One list holds all kinds in the order shown; a choice is recorded as a question too.
    struct Box {
        QString kind; // "information", "warning", "critical" or "question"
        QString title;
        QString text;
    };

    QList<Box> boxes;
    // An empty string queued here cancels one file dialog while later answers wait behind it.
    QStringList file_answers;
    QList<std::optional<QString>> text_answers;
    struct TextPrompt {
        QString title;
        QString label;
        QString text; // what the field started with
    };
    QList<TextPrompt> text_prompts;
    // With none queued, a question gets the default button its caller named, which need not be a
    // refusal.
    QList<QMessageBox::StandardButton> question_answers;
    QList<int> choice_answers; // an index of the options; an empty queue takes the last (cancel)
    // Each file dialog adds one entry here and one to the directories, so the same index in both
    // belongs to one dialog.
    QStringList file_dialog_titles;
    QStringList file_dialog_directories; // where each file dialog started
    // Answers of the guide-id review; an empty queue cancels. The lines of every review asked.
    QList<std::optional<std::vector<int>>> review_answers;
    QList<std::vector<GuideReviewLine>> reviews;
    // Answers of Find and Replace, Number Channels and Edit Recipe; an empty queue cancels. What
    // each was asked.
    QList<std::optional<FindReplaceChoice>> find_replace_answers;
    QList<FindReplaceRequest> find_replace_requests;
    QList<std::optional<NumberChoice>> number_answers;
    QList<NumberRequest> number_requests;
    QList<std::optional<Recipe>> recipe_answers;
    QList<RecipeEditRequest> recipe_requests;
    QList<std::optional<ProviderLogin>> login_answers;
    QList<ProviderLoginRequest> login_requests;
    QList<std::optional<CategoryChoice>> category_answers; // an empty queue takes every category
    QList<ProviderCatalogue> catalogues;

    void information(const QString& title, const QString& text) override {
        boxes.append({QStringLiteral("information"), title, text});
    }
    void warning(const QString& title, const QString& text) override {
        boxes.append({QStringLiteral("warning"), title, text});
    }
    void critical(const QString& title, const QString& text) override {
        boxes.append({QStringLiteral("critical"), title, text});
    }
    // The offered buttons are not compared with the queued answer, so a test must queue one that
    // the caller handles.
    QMessageBox::StandardButton question(const QString& title, const QString& text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton default_button) override {
        boxes.append({QStringLiteral("question"), title, text});
        return question_answers.isEmpty() ? default_button : question_answers.takeFirst();
    }
    int choice(const QString& title, const QString& text, const QStringList& options) override {
        boxes.append({QStringLiteral("question"), title, text});
        // Three options and an empty queue give index 2; an empty list of options would give -1.
        return choice_answers.isEmpty() ? static_cast<int>(options.size()) - 1 : choice_answers.takeFirst();
    }
    QString open_file(const QString& title, const QString& directory, const QString&) override {
        file_dialog_directories << directory;
        return next_file(title);
    }
    // One answer of the file queue, its paths separated by line breaks.
    QStringList open_files(const QString& title, const QString& directory, const QString&) override {
        file_dialog_directories << directory;
        const QString answer = next_file(title);
        // Splitting an empty string would give a list with one empty path, so a cancelled dialog
        // is turned into an empty list first.
        return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('\n'));
    }
    QString save_file(const QString& title, const QString& proposed, const QString&) override {
        file_dialog_directories << proposed;
        return next_file(title);
    }
    QString existing_directory(const QString& title, const QString& directory) override {
        file_dialog_directories << directory;
        return next_file(title);
    }
    std::optional<QString> text_input(const QString& title, const QString& label,
                                      const QString& text) override {
        text_prompts.append({title, label, text});
        // The queue is tested first because taking from an empty list is not allowed; the prompt
        // is recorded either way.
        return text_answers.isEmpty() ? std::nullopt : text_answers.takeFirst();
    }
    std::optional<std::vector<int>> review_guide_ids(const std::vector<GuideReviewLine>& lines) override {
        reviews << lines;
        return review_answers.isEmpty() ? std::nullopt : review_answers.takeFirst();
    }

    std::optional<FindReplaceChoice> find_replace(const FindReplaceRequest& request) override {
        find_replace_requests << request;
        return find_replace_answers.isEmpty() ? std::nullopt : find_replace_answers.takeFirst();
    }
    std::optional<NumberChoice> number_channels(const NumberRequest& request) override {
        number_requests << request;
        return number_answers.isEmpty() ? std::nullopt : number_answers.takeFirst();
    }
    std::optional<Recipe> edit_recipe(const RecipeEditRequest& request) override {
        recipe_requests << request;
        return recipe_answers.isEmpty() ? std::nullopt : recipe_answers.takeFirst();
    }

    std::optional<ProviderLogin> provider_login(const ProviderLoginRequest& request) override {
        login_requests << request;
        return login_answers.isEmpty() ? std::nullopt : login_answers.takeFirst();
    }
    std::optional<CategoryChoice> choose_categories(const ProviderCatalogue& catalogue) override {
        catalogues << catalogue;
        if (!category_answers.isEmpty())
            return category_answers.takeFirst();
        // With nothing queued, the ids of each kind are gathered under that kind, in catalogue
        // order. A kind without categories is never indexed here. To cancel this dialog a test
        // queues a nullopt.
        CategoryChoice every;
        for (const ProviderCatalogue::Kind& kind : catalogue.kinds)
            for (const ProviderCategory& category : kind.categories)
                every[kind.kind].push_back(category.id);
        return every;
    }

private:
    // The title is noted before the answer is taken, so cancelled dialogs are listed too.
    QString next_file(const QString& title) {
        file_dialog_titles << title;
        return file_answers.isEmpty() ? QString() : file_answers.takeFirst();
    }
};

// Puts a fresh fake in place of the window's dialogs; the window owns it.
template <typename Window> FakeDialogs* install_fake_dialogs(Window& window) {
    auto fake = std::make_unique<FakeDialogs>();
    // Fetched before the move, which leaves `fake` null. The pointer given back owns nothing and
    // is valid only while the window keeps this fake.
    FakeDialogs* installed = fake.get();
    window.set_dialogs(std::move(fake));
    return installed;
}

} // namespace queldrax::testing
