#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace queldrax {

// The video area in a window of its own, with a compact set of transport buttons. Top-level
// and without a parent, so the main window's style sheet does not reach it.
class DetachedPlayerWindow : public QWidget {
    Q_OBJECT

public:
    using Command = std::function<void()>;
    // `controls` maps "play", "pause", "stop", "replay", "dock", "prev", "next", "back",
    // "forward" and "mute" to commands; a button without one does nothing.
    DetachedPlayerWindow(Command on_close, QHash<QString, Command> controls);

    QWidget* video_host = nullptr;
    QVBoxLayout* video_host_layout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Command on_close;
    QHash<QString, Command> controls;
};

} // namespace queldrax
