#pragma once

#include "channel.h"
#include "loopback_server.h"

#include <QMutex>
#include <QUrlQuery>

#include <atomic>
#include <map>

namespace queldrax::testing {

// An Xtream Codes server as servers speak it, on a loopback server of the test: player_api.php
// with every action, answered from the JSON the test sets, with the sloppy forms real panels
// send when asked for (a chosen User-Agent refused with an HTML 403 page, 429 after some
// requests, an empty list for a kind, a page that is no answer, a cut answer).
class XtreamStandIn {
public:
    explicit XtreamStandIn(LoopbackServer& loopback) : server(loopback) {
        server.set_handler(
            [this](const QByteArray& method, const QByteArray& path,
                   const QHash<QByteArray, QByteArray>& headers) { return answer(method, path, headers); });
    }
    ~XtreamStandIn() { server.set_handler({}); }

    // The address a user types.
    QString address() const { return server.url(QString()); }

    // What the stand-in answers; set before the requests.
    QString user = QStringLiteral("viewer");
    QString password = QStringLiteral("Hunter2");
    Json user_info = Json::parse(R"({"auth": 1, "status": "Active", "exp_date": "4102444800", "is_trial": "0",
        "active_cons": "0", "max_connections": "1", "allowed_output_formats": ["m3u8", "ts"]})");
    std::map<std::string, Json> answers;     // by action: "get_live_categories", "get_live_streams", …
    std::map<std::string, Json> series_info; // by series_id
    QByteArray guide = "<?xml version=\"1.0\"?><tv></tv>"; // xmltv.php
    QByteArray refused_agent;                              // this User-Agent gets an HTML 403 page
    int too_many_after = -1; // API requests after this many get 429 (Retry-After: 1) once each
    QByteArray page_for;     // this action is answered by an HTML page with status 200
    QByteArray cut_for;      // this action's JSON is cut in the middle
    QByteArray empty_for;    // this action gets an empty body

    int api_requests() const { return requests.load(); }
    int requests_of(const QString& action) const {
        QMutexLocker lock(&mutex);
        return per_action.value(action);
    }

private:
    std::optional<LoopbackServer::Reply> answer(const QByteArray&, const QByteArray& path,
                                                const QHash<QByteArray, QByteArray>& headers) {
        const QUrl url(QString::fromLatin1(path));
        if (url.path().endsWith(QStringLiteral("/xmltv.php"))) {
            const QUrlQuery asked(url);
            if (asked.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded) != user ||
                asked.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) != password)
                return LoopbackServer::Reply{"401 Unauthorized", {}, {}};
            return LoopbackServer::Reply{"200 OK", "Content-Type: application/xml\r\n", guide};
        }
        if (!url.path().endsWith(QStringLiteral("/player_api.php")))
            return std::nullopt;
        const QUrlQuery query(url);
        const QString action = query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
        const int seen = ++requests;
        {
            QMutexLocker lock(&mutex);
            ++per_action[action];
        }
        if (!refused_agent.isEmpty() && headers.value("user-agent") == refused_agent)
            return LoopbackServer::Reply{"403 Forbidden", "Content-Type: text/html\r\n",
                                         "<html><body><h1>403 Forbidden</h1></body></html>"};
        if (too_many_after >= 0 && seen > too_many_after && seen % 2 == 1)
            return LoopbackServer::Reply{"429 Too Many Requests", "Retry-After: 1\r\n", "slow down"};
        const QByteArray wanted = action.toLatin1();
        if (!page_for.isEmpty() && wanted == page_for)
            return LoopbackServer::Reply{"200 OK", "Content-Type: text/html\r\n", "<html>Welcome</html>"};
        if (!empty_for.isEmpty() && wanted == empty_for)
            return LoopbackServer::Reply{"200 OK", {}, {}};
        // A wrong name or password: 200 and "auth": 0, as panels answer.
        if (query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded) != user ||
            query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) != password)
            return json_reply(action.isEmpty() ? Json::parse(R"({"user_info": {"auth": 0}})")
                                               : Json::array());
        Json body;
        if (action.isEmpty()) {
            body = Json::object();
            body["user_info"] = user_info;
            body["server_info"] =
                Json::parse(R"({"url": "elsewhere.example", "port": "80", "timezone": "Europe/Paris"})");
        } else if (action == QStringLiteral("get_series_info")) {
            const auto it = series_info.find(to_std(query.queryItemValue(QStringLiteral("series_id"))));
            body = it == series_info.end() ? Json::array() : it->second;
        } else {
            const auto it = answers.find(to_std(action));
            body = it == answers.end() ? Json::array() : it->second;
            // One category's streams when asked for.
            const QString category = query.queryItemValue(QStringLiteral("category_id"));
            if (!category.isEmpty() && body.is_array()) {
                Json only = Json::array();
                for (const Json& item : body)
                    if (item.is_object() &&
                        item.value("category_id", Json()).dump() == Json(to_std(category)).dump())
                        only.push_back(item);
                body = std::move(only);
            }
        }
        std::optional<LoopbackServer::Reply> reply = json_reply(body);
        if (!cut_for.isEmpty() && wanted == cut_for)
            reply->body.truncate(reply->body.size() / 2);
        return reply;
    }

    static std::optional<LoopbackServer::Reply> json_reply(const Json& body) {
        return LoopbackServer::Reply{"200 OK", "Content-Type: application/json\r\n",
                                     QByteArray::fromStdString(body.dump())};
    }

    LoopbackServer& server;
    std::atomic<int> requests{0};
    mutable QMutex mutex;
    QHash<QString, int> per_action;
};

} // namespace queldrax::testing
