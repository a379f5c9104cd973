#pragma once

#include "channel.h"
#include "loopback_server.h"

#include <QMutex>
#include <QUrlQuery>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace queldrax::testing {

// An Xtream Codes server as servers speak it, on a loopback server of the test: player_api.php
// with every action, answered from the JSON the test sets, with the sloppy forms real panels
// send when asked for (a chosen User-Agent refused with an HTML 403 page, 429 after some
// requests, an empty list for a kind, a page that is no answer, a cut answer), and stream links
// that hold their connection a while and count toward "active_cons": a connection over
// "max_connections" is refused with 509, as one-connection accounts refuse a second device.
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

    // Stream links: how long each holds its connection, the ids that are gone (404), and the
    // status a connection over the limit gets.
    int stream_hold_ms = 300;
    std::set<std::string> dead_streams;
    QByteArray over_limit_status = "509 Bandwidth Limit Exceeded";
    // A closed stream still counts this long, as panels that count connections late do.
    int release_lag_ms = 0;

    // One live category, "News", of channels "Channel 1" to "Channel {count}", stream ids 1 to count.
    void serve_live_channels(int count) {
        answers["get_live_categories"] = Json::parse(R"([{"category_id": "1", "category_name": "News"}])");
        Json channels = Json::array();
        for (int id = 1; id <= count; ++id)
            channels.push_back(
                {{"name", "Channel " + std::to_string(id)}, {"stream_id", id}, {"category_id", "1"}});
        answers["get_live_streams"] = std::move(channels);
    }

    int api_requests() const { return requests.load(); }
    // Stream connections: open now, the most open at once (with "active_cons" as set), refused.
    int open_streams() const { return streams->open.load(); }
    int peak_streams() const { return streams->peak.load(); }
    int refused_streams() const { return streams->refused.load(); }
    int stream_requests() const { return streams->asked.load(); }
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
                return plain("401 Unauthorized", {}, {});
            return plain("200 OK", "Content-Type: application/xml\r\n", guide);
        }
        if (std::optional<LoopbackServer::Reply> played = stream_answer(url))
            return played;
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
            return plain("403 Forbidden", "Content-Type: text/html\r\n",
                         "<html><body><h1>403 Forbidden</h1></body></html>");
        if (too_many_after >= 0 && seen > too_many_after && seen % 2 == 1)
            return plain("429 Too Many Requests", "Retry-After: 1\r\n", "slow down");
        const QByteArray wanted = action.toLatin1();
        if (!page_for.isEmpty() && wanted == page_for)
            return plain("200 OK", "Content-Type: text/html\r\n", "<html>Welcome</html>");
        if (!empty_for.isEmpty() && wanted == empty_for)
            return plain("200 OK", {}, {});
        // A wrong name or password: 200 and "auth": 0, as panels answer.
        if (query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded) != user ||
            query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) != password)
            return json_reply(action.isEmpty() ? Json::parse(R"({"user_info": {"auth": 0}})")
                                               : Json::array());
        Json body;
        if (action.isEmpty()) {
            body = Json::object();
            body["user_info"] = user_info;
            body["user_info"]["active_cons"] = std::to_string(active_base() + streams->open.load());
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
                    if (item.is_object() && id_text(item.value("category_id", Json())) == to_std(category))
                        only.push_back(item);
                body = std::move(only);
            }
        }
        std::optional<LoopbackServer::Reply> reply = json_reply(body);
        if (!cut_for.isEmpty() && wanted == cut_for)
            reply->body.truncate(reply->body.size() / 2);
        return reply;
    }

    // A number or a string, as panels write ids.
    static std::string id_text(const Json& value) {
        return value.is_string()   ? value.get<std::string>()
               : value.is_number() ? value.dump()
                                   : std::string();
    }

    int active_base() const {
        const Json* given = user_info.is_object() ? &user_info : nullptr;
        if (!given || !given->contains("active_cons"))
            return 0;
        const Json& value = (*given)["active_cons"];
        return value.is_string()   ? std::atoi(value.get_ref<const std::string&>().c_str())
               : value.is_number() ? value.get<int>()
                                   : 0;
    }
    int max_connections() const {
        const Json& value = user_info.value("max_connections", Json("1"));
        return value.is_string()   ? std::atoi(value.get_ref<const std::string&>().c_str())
               : value.is_number() ? value.get<int>()
                                   : 1;
    }

    // "/live/U/P/ID.ts", "/movie/U/P/ID.mp4", "/series/U/P/ID.mkv" and the old "/U/P/ID".
    std::optional<LoopbackServer::Reply> stream_answer(const QUrl& url) {
        const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QStringList rest = parts;
        if (!rest.isEmpty() &&
            (rest.front() == QStringLiteral("live") || rest.front() == QStringLiteral("movie") ||
             rest.front() == QStringLiteral("series")))
            rest.pop_front();
        if (rest.size() != 3 || rest[0] != QString::fromLatin1(QUrl::toPercentEncoding(user)) ||
            url.path().endsWith(QStringLiteral(".php")))
            return std::nullopt;
        ++streams->asked;
        if (QUrl::fromPercentEncoding(rest[1].toUtf8()) != password)
            return plain("401 Unauthorized", {}, {});
        const std::string id = to_std(rest[2].section(QLatin1Char('.'), 0, 0));
        if (dead_streams.count(id))
            return plain("404 Not Found", {}, {});
        const std::shared_ptr<StreamCount> count = streams;
        const int now_open = active_base() + count->open.load();
        if (now_open >= max_connections()) {
            ++count->refused;
            return plain(over_limit_status, {}, {});
        }
        const int open = active_base() + ++count->open;
        int peak = count->peak.load();
        while (open > peak && !count->peak.compare_exchange_weak(peak, open)) {
        }
        const int lag = release_lag_ms;
        return LoopbackServer::Reply{"200 OK", {}, {}, stream_hold_ms, [count, lag] {
                                         if (lag <= 0)
                                             --count->open;
                                         else
                                             QTimer::singleShot(lag, [count] { --count->open; });
                                     }};
    }

    static LoopbackServer::Reply plain(const QByteArray& status, const QByteArray& extra = {},
                                       const QByteArray& body = {}) {
        LoopbackServer::Reply reply;
        reply.status = status;
        reply.extra_headers = extra;
        reply.body = body;
        return reply;
    }

    static std::optional<LoopbackServer::Reply> json_reply(const Json& body) {
        return plain("200 OK", "Content-Type: application/json\r\n", QByteArray::fromStdString(body.dump()));
    }

    // Shared with the connections' close notices, which may come after the stand-in is gone.
    struct StreamCount {
        std::atomic<int> open{0};
        std::atomic<int> peak{0};
        std::atomic<int> refused{0};
        std::atomic<int> asked{0};
    };
    std::shared_ptr<StreamCount> streams = std::make_shared<StreamCount>();
    LoopbackServer& server;
    std::atomic<int> requests{0};
    mutable QMutex mutex;
    QHash<QString, int> per_action;
};

} // namespace queldrax::testing
