#pragma once

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <atomic>

namespace queldrax {

// Drops the user's input to every widget while the window waits for work off its thread: the
// window paints, but no command can start in the middle of it. Closing the window is not input
// and still arrives. With a stop flag, Escape sets it.
class InputGuard : public QObject {
public:
    explicit InputGuard(std::atomic<bool>* escape_stops = nullptr) : stop(escape_stops) {
        qApp->installEventFilter(this);
    }
    ~InputGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (stop && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                stop->store(true);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

private:
    std::atomic<bool>* stop;
};

} // namespace queldrax
