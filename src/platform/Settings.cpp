/*
 * Turns whatever the store returns for a key into a typed value, so a value kept as a bool, a
 * number or plain text reads the same. Each reader fetches object(key) once and branches on the
 * QVariant's type id. Anything it does not recognise, an absent key included, falls through to
 * false, 0 or none.
 */
#include "Settings.h"

#include <cmath>

namespace mimora {

namespace {

// Counts the six integer and floating types as numbers; Bool is not among them, so each reader
// tests it on its own.
bool isNumberType(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

bool Settings::boolValue(const QString& key) const {
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumberType(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        // After trimming and lowering, "true" and "yes" count, as does any text whose whole
        // integer parse is nonzero: " 2 " gives true, while "1.5" and "on" fail the parse, get 0
        // and give false.
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toLongLong() != 0;
    }
    return false;
}

qint64 Settings::integerValue(const QString& key) const {
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isNumberType(v)) {
        const double d = v.toDouble();
        // A stored NaN or infinity gives 0 rather than whatever the integer conversion would make
        // of it.
        return std::isfinite(d) ? v.toLongLong() : 0;
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        // The text must be a whole integer: "42" gives 42, while "4.2" or "x" give 0.
        return ok ? n : 0;
    }
    return 0;
}

std::optional<QString> Settings::stringValue(const QString& key) const {
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // A number comes back as its text form; a stored Bool gives none.
    if (isNumberType(v))
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> Settings::dataValue(const QString& key) const {
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<double> Settings::numberValue(const QString& key) const {
    const QVariant v = object(key);
    double d = 0.0;
    bool ok = false;
    if (isNumberType(v)) {
        d = v.toDouble();
        ok = true;
    } else if (v.typeId() == QMetaType::QString) {
        d = v.toString().trimmed().toDouble(&ok);
    }
    // Both routes end here, so a non-finite value is refused whether it was stored as a number or
    // parsed from text.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace mimora
