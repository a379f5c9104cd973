/*
 * Fetches the translation of one text from a web service and falls back to the trimmed text when
 * the service is refused or gives no answer. The overloads funnel into the one taking a LinkProbe:
 * one reads the settings first, another makes a client for a single call. That last one checks the
 * address, builds the request URL, fetches it with a size and time bound, and has the body read.
 */
#include "translate/translation_client.h"

#include "application_names.h"
#include "settings_table.h"
#include "translation_rules.h"

#include <QHostAddress>

namespace queldrax {

namespace {

// A service that never stops sending cannot hold a run.
constexpr qint64 MAX_RESPONSE_BYTES = qint64(1) << 20;

} // namespace

// Only the address comes from the settings; the waits, certificates, stop flag and answer time
// keep their defaults until the caller sets them.
TranslationOptions translation_options_from(const QSettings& settings) {
    TranslationOptions options;
    options.service_url = settings::translation_service_url.read(settings);
    return options;
}

// A host counts as this machine when it is localhost or a literal loopback address. Names are not
// resolved: any other name gives a null QHostAddress, which is not loopback, so http to it is
// refused.
bool translation_service_allowed(const QUrl& base) {
    if (!base.isValid() || base.host().isEmpty())
        return false;
    const QString scheme = base.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    if (scheme != QStringLiteral("http"))
        return false;
    const QString host = base.host();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

QString translate_text_value(const QString& text, const QString& target_lang,
                             const TranslationOptions& options) {
    LinkProbe client(options.http);
    return translate_text_value(text, target_lang, options, client);
}

QString translate_text_value(const QString& text, const QString& target_lang,
                             const TranslationOptions& options, LinkProbe& client) {
    const QString source = text.trimmed();
    if (source.isEmpty())
        return source;
    const QUrl base(options.service_url.trimmed(), QUrl::StrictMode);
    if (!translation_service_allowed(base))
        return source;
    // Trailing slashes are dropped so that a base ending in one or more of them joins the request
    // path in the same way as a base without any.
    QString address = base.toString(QUrl::FullyEncoded);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    const std::string path = translation_request_path(to_std(source), to_std(target_lang));
    // Both parts are already percent-encoded, so they are joined as bytes and parsed as encoded;
    // treating the path as plain text could encode its percent signs a second time.
    const QUrl url =
        QUrl::fromEncoded(address.toLatin1() + QByteArray::fromStdString(path), QUrl::StrictMode);
    const std::optional<QByteArray> body = client.fetch(url, MAX_RESPONSE_BYTES, options.answer_ms);
    if (!body)
        return source;
    const std::string source_text = to_std(source);
    return to_qstring(read_translation_response(body->toStdString(), source_text));
}

// The settings are read again on each call, so a changed service address applies from the next
// text on.
QString translate_text_value(const QString& text, const QString& target_lang) {
    const QSettings settings(QString::fromLatin1(SETTINGS_ORGANIZATION),
                             QString::fromLatin1(SETTINGS_APPLICATION));
    return translate_text_value(text, target_lang, translation_options_from(settings));
}

} // namespace queldrax
