/*
 * Turns the declared settings into typed reads and writes on a QSettings store. The text, flag and
 * number readers start from the stored text and fall back to the declared default, while sizes go
 * back as the raw QVariant.
 */
#include "settings_table.h"

#include <QSettings>

namespace queldrax {

namespace {

QString key_of(const char* key) {
    return QString::fromLatin1(key);
}

} // namespace

QString TextSetting::read(const QSettings& store) const {
    QString value = store.value(key_of(key)).toString();
    if (trimmed)
        value = value.trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

void TextSetting::write(QSettings& store, const QString& value) const {
    store.setValue(key_of(key), value);
}

bool FlagSetting::read(const QSettings& store) const {
    const QString value = store.value(key_of(key)).toString().toLower();
    // Other text such as "1" or "yes" reads as false, not as the default.
    return value.isEmpty() ? fallback : value == QStringLiteral("true");
}

void FlagSetting::write(QSettings& store, bool value) const {
    // Kept as the texts "true" and "false".
    store.setValue(key_of(key), value ? QStringLiteral("true") : QStringLiteral("false"));
}

int NumberSetting::read(const QSettings& store) const {
    bool whole = false;
    const int value = store.value(key_of(key)).toString().toInt(&whole);
    // A number out of range is not clamped: `verify_parallel` takes 1 to 64, so a stored 65 reads
    // as its default, 16. Absent or empty text leaves `whole` false.
    return whole && value >= low && value <= high ? value : fallback;
}

void NumberSetting::write(QSettings& store, int value) const {
    store.setValue(key_of(key), value);
}

QVariant SizesSetting::read(const QSettings& store) const {
    return store.value(key_of(key));
}

void SizesSetting::write(QSettings& store, const QList<int>& sizes) const {
    // A list of numbers, which the settings file keeps as readable text.
    QVariantList values;
    for (int size : sizes)
        values << size;
    store.setValue(key_of(key), values);
}

} // namespace queldrax
