#pragma once

#include "verify/link_probe.h"

#include <QSettings>
#include <QString>
#include <QUrl>

namespace queldrax {

struct TranslationOptions {
    // The service's base address; the request's path and query are appended to it.
    QString service_url;
    // Waits, extra trusted certificates and the stop flag, as for link checks.
    ProbeOptions http;
    // An answer not complete this long after its head counts as a failure.
    int answer_ms = 10000;
};

// The options the program's settings store names (the service's address).
TranslationOptions translation_options_from(const QSettings& settings);

// Plain http only to this machine; anywhere else the texts travel over https.
bool translation_service_allowed(const QUrl& base);

// The translation of a text into a target language, or the trimmed text itself whenever it cannot
// be had. Blocks for the request; callable from any thread, keeps nothing between calls.
QString translate_text_value(const QString& text, const QString& target_lang,
                             const TranslationOptions& options);
// The same through a client the caller keeps for many texts (made with options.http on this thread).
QString translate_text_value(const QString& text, const QString& target_lang,
                             const TranslationOptions& options, LinkProbe& client);
// The same with the service the settings store names.
QString translate_text_value(const QString& text, const QString& target_lang = QStringLiteral("en"));

} // namespace queldrax
