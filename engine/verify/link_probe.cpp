/*
 * Blocking wrappers that each build one target and hand it to ProbeEngine::probe_one, which runs a
 * fresh engine and event loop for that single link. The target's attempts field decides between
 * one HEAD, one GET and a GET that keeps its body.
 */
#include "verify/link_probe.h"

#include "verify/probe_engine.h"

namespace queldrax {

LinkProbe::LinkProbe(ProbeOptions probe_options) : options(std::move(probe_options)) {}

Status LinkProbe::probe_status(const QString& link) {
    ProbeTarget target;
    target.link = link;
    return probe(target).status;
}

ProbeVerdict LinkProbe::probe(const ProbeTarget& target) {
    return ProbeEngine::probe_one(options, target);
}

bool LinkProbe::attempt(const QString& link, bool use_get) {
    ProbeTarget target;
    target.link = link;
    target.attempts = use_get ? ProbeTarget::Attempts::GetOnly : ProbeTarget::Attempts::HeadOnly;
    return ProbeEngine::probe_one(options, target).status == Status::Working;
}

std::optional<QByteArray> LinkProbe::fetch(const QUrl& url, qint64 max_bytes, int body_ms) {
    const QString scheme = url.scheme().toLower();
    // Without this test a file link would come back as Working with an empty body, since the
    // engine opens such files but reads nothing from them.
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return std::nullopt;
    ProbeTarget target;
    target.link = url.toString(QUrl::FullyEncoded);
    target.url = url;
    target.attempts = ProbeTarget::Attempts::FetchBody;
    target.max_body = max_bytes;
    target.body_ms = body_ms;
    ProbeVerdict verdict = ProbeEngine::probe_one(options, target);
    if (verdict.status != Status::Working)
        return std::nullopt;
    return std::move(verdict.body);
}

} // namespace queldrax
