#pragma once

#include "window/main_window.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace queldrax::testing {

// Makes the grid row whose Name cell shows `name` current; a failure when no such row is shown.
inline void select_row(MainWindow& window, const QString& name) {
    for (int row = 0; row < window.proxy->rowCount(); ++row)
        if (window.proxy->index(row, 1).data().toString() == name) {
            window.set_active_proxy_row(row);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no visible row ") + name));
}

// The task log's newest line.
inline QString last_log_line(const MainWindow& window) {
    return window.task_log->document()->lastBlock().text();
}

} // namespace queldrax::testing
