#pragma once

#include <atomic>
#include <memory>

class QSettings;
class QThreadPool;

namespace queldrax {

class ChannelTableModel;
class TaskStrip;

// What the window's background families work with: the workset's model, the task strip, the
// pool their tasks run on, the settings store, and the flag that stops every task when the
// window closes.
struct TaskContext {
    ChannelTableModel& model;
    TaskStrip& strip;
    QThreadPool& pool;
    QSettings& settings;
    std::shared_ptr<std::atomic_bool> task_stop;
};

} // namespace queldrax
