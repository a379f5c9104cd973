#pragma once

#include <QString>

#include <optional>

namespace queldrax {

// The desktop's secret store, as the window keeps a provider account's password in it: never in
// a file of the program's own. Calls wait for the store (a few seconds at most).
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret under the key; none when there is none, or the store cannot be used (`problem`
    // then says why).
    virtual std::optional<QString> read(const QString& key, QString* problem) = 0;
    // False when the store cannot keep it (`problem` says why).
    virtual bool write(const QString& key, const QString& secret, QString* problem) = 0;
};

// The Secret Service of the desktop (GNOME Keyring, KWallet) through QtKeychain, with no
// fallback to a plain file.
class KeychainStore : public SecretStore {
public:
    std::optional<QString> read(const QString& key, QString* problem) override;
    bool write(const QString& key, const QString& secret, QString* problem) override;
};

} // namespace queldrax
