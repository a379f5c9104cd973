/*
 * Runs one link at a time through ProbeEngine::probe_one and turns its verdict into what the
 * caller wants: a status, a yes or no, or a body. The engine lives for a single call, so only the
 * options carry over to the next.
 */
#include "verify/link_probe.h"

#include "verify/probe_engine.h"

namespace queldrax {

LinkProbe::LinkProbe(ProbeOptions probe_options) : options(std::move(probe_options)) {}

Status LinkProbe::probe_status(const QString& link) {
    return probe(ProbeTarget{link, {}, {}, {}, ProbeTarget::Attempts::HeadThenGet, 0}).status;
}

ProbeVerdict LinkProbe::probe(const ProbeTarget& target) {
    return ProbeEngine::probe_one(options, target);
}

bool LinkProbe::attempt(const QString& link, bool use_get) {
    const ProbeTarget target{
        link, {}, {}, {}, use_get ? ProbeTarget::Attempts::GetOnly : ProbeTarget::Attempts::HeadOnly, 0};
    return ProbeEngine::probe_one(options, target).status == Status::Working;
}

std::optional<QByteArray> LinkProbe::fetch(const QUrl& url, qint64 max_bytes, int body_ms) {
    const QString scheme = url.scheme().toLower();
    // Checked here because the engine also judges other schemes: a file link that opens would come
    // back Working with an empty body.
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return std::nullopt;
    const ProbeTarget target{url.toString(QUrl::FullyEncoded), url,      {},     {},
                             ProbeTarget::Attempts::FetchBody, max_bytes, body_ms};
    ProbeVerdict verdict = ProbeEngine::probe_one(options, target);
    if (verdict.status != Status::Working)
        return std::nullopt;
    return std::move(verdict.body);
}

} // namespace queldrax
