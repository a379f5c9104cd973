/*
 * Builds a top-level window with an empty video host above two rows of buttons. A click looks its
 * command up by name at that moment, and closing the window runs the close command before the
 * normal close. The owner moves the video widget in and out through the public host layout.
 */
#include "player/detached_player_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace queldrax {

DetachedPlayerWindow::DetachedPlayerWindow(Command close_command, QHash<QString, Command> commands)
    : QWidget(nullptr), on_close(std::move(close_command)), controls(std::move(commands)) {
    setObjectName(QStringLiteral("detached_player_window"));
    setWindowTitle(QStringLiteral("QUELDRAX Detached Player"));
    resize(960, 640);
    setMinimumSize(640, 420);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(8);
    video_host = new QWidget;
    video_host->setObjectName(QStringLiteral("video_host"));
    video_host_layout = new QVBoxLayout(video_host);
    video_host_layout->setContentsMargins(0, 0, 0, 0);
    video_host_layout->setSpacing(0);
    root->addWidget(video_host, 1);

    // The second string of each pair is both the command's key and the stem of the object name:
    // "play" gives "play_button".
    const auto row = [this, root](std::initializer_list<std::pair<const char*, const char*>> buttons) {
        auto* layout = new QHBoxLayout;
        layout->setSpacing(8);
        for (const auto& [text, control] : buttons) {
            auto* button = new QPushButton(QString::fromLatin1(text));
            const QString name = QString::fromLatin1(control);
            button->setObjectName(name + QStringLiteral("_button"));
            connect(button, &QPushButton::clicked, this, [this, name] {
                // Both a missing key and an empty function are passed over, since calling an empty
                // std::function throws.
                if (const auto found = controls.constFind(name); found != controls.constEnd() && *found)
                    (*found)();
            });
            layout->addWidget(button);
        }
        root->addLayout(layout);
    };
    row({{"Play", "play"}, {"Pause", "pause"}, {"Stop", "stop"}, {"Replay", "replay"}, {"Dock", "dock"}});
    row({{"Prev", "prev"}, {"Next", "next"}, {"-10s", "back"}, {"+10s", "forward"}, {"Mute", "mute"}});
}

void DetachedPlayerWindow::closeEvent(QCloseEvent* event) {
    // The normal close handling runs even when the command fails.
    try {
        // The command may hide this window and schedule its deletion, but must not delete it
        // directly: the base handler below still needs the object.
        if (on_close)
            on_close();
    } catch (const std::exception&) {
    }
    QWidget::closeEvent(event);
}

} // namespace queldrax
