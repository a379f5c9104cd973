#pragma once

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace queldrax::testing {

// QAbstractItemModelTester with every finding a test failure but one: the model's flags for the
// invalid index are "enabled", which Qt's convention would have empty.
inline std::unique_ptr<QAbstractItemModelTester> attach_model_tester(QAbstractItemModel* model) {
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("^FAIL! (?!flags == Qt::ItemIsDropEnabled \\|\\| flags == 0)")));
    return std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Warning);
}

} // namespace queldrax::testing
