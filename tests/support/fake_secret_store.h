#pragma once

#include "window/secret_store.h"

#include <QHash>

namespace queldrax::testing {

// The desktop's secret store as a table, or one that cannot be used (`broken` says why).
class FakeSecretStore : public SecretStore {
public:
    QHash<QString, QString> secrets;
    QString broken;

    std::optional<QString> read(const QString& key, QString* problem) override {
        if (!broken.isEmpty()) {
            if (problem)
                *problem = broken;
            return std::nullopt;
        }
        const auto it = secrets.constFind(key);
        return it == secrets.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool write(const QString& key, const QString& secret, QString* problem) override {
        if (!broken.isEmpty()) {
            if (problem)
                *problem = broken;
            return false;
        }
        secrets.insert(key, secret);
        return true;
    }
};

} // namespace queldrax::testing
