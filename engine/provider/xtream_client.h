#pragma once

#include "xtream_account.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace queldrax {

class PlaylistDownload;

// The requests of a provider's API, one at a time, on this thread's event loop: each answer
// downloaded within the playlist bounds (size, each wait), read as JSON, and told apart from a
// page that is no answer; a 429 waited for as its Retry-After says, a few times and a minute at
// most, then a failure. The account's User-Agent goes with every request.
class XtreamClient : public QObject {
    Q_OBJECT

public:
    static constexpr int MAX_RETRIES = 3;
    static constexpr int MAX_RETRY_WAIT_S = 60;

    // `done(answer, error)`: the error empty when the answer is JSON.
    using Done = std::function<void(Json answer, QString error)>;

    XtreamClient(ProviderAddress address, QByteArray user_agent, QList<QSslCertificate> extra_ca = {},
                 QObject* parent = nullptr);
    ~XtreamClient() override;

    const ProviderAddress& address() const { return account; }
    // One request of player_api.php: no action is the account itself.
    void fetch(const QString& action, std::vector<std::pair<QString, QString>> items, Done done);
    // Ends the request running; its `done` follows with "stopped".
    void stop();
    bool busy() const { return download != nullptr || retry.isActive(); }

private:
    void send();
    void answered(bool ok, const QString& failure);

    ProviderAddress account;
    QByteArray agent;
    QList<QSslCertificate> extra;
    QString action;
    std::vector<std::pair<QString, QString>> items;
    Done pending;
    PlaylistDownload* download = nullptr;
    QTimer retry;
    int retries = 0;
};

// The action's name as messages give it ("the account", "get_live_streams").
QString action_name(const QString& action);

} // namespace queldrax
