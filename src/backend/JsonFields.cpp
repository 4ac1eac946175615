/*
 * Implements the strict field readers and the two top-level parsers used by the record decoders.
 * Each reader looks up one key. On a type mismatch it returns a neutral value (empty, 0, false or
 * none) and clears ok. No reader ever sets ok back to true.
 */
#include "JsonFields.h"

#include <QJsonDocument>
#include <QVariant>

namespace mimora::json {

bool isInteger(const QJsonValue& v) {
    // A JSON number counts only when Qt holds it as a 64-bit integer: 3 passes, 2.5 fails.
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

QString requiredString(const QJsonObject& o, const QString& key, bool& ok) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) {
        ok = false;
        return {};
    }
    return v.toString();
}

qint64 requiredInt(const QJsonObject& o, const QString& key, bool& ok) {
    const QJsonValue v = o.value(key);
    if (!isInteger(v)) {
        ok = false;
        return 0;
    }
    return v.toInteger();
}

bool requiredBool(const QJsonObject& o, const QString& key, bool& ok) {
    const QJsonValue v = o.value(key);
    if (!v.isBool()) {
        ok = false;
        return false;
    }
    return v.toBool();
}

QStringList requiredStringList(const QJsonObject& o, const QString& key, bool& ok) {
    const QJsonValue v = o.value(key);
    if (!v.isArray()) {
        ok = false;
        return {};
    }
    QStringList out;
    for (const QJsonValue& element : v.toArray()) {
        // One non-string element fails the field and returns an empty list.
        if (!element.isString()) {
            ok = false;
            return {};
        }
        out << element.toString();
    }
    return out;
}

std::optional<QString> optionalString(const QJsonObject& o, const QString& key, bool& ok) {
    const QJsonValue v = o.value(key);
    // Missing and null both mean absent and leave ok untouched.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        ok = false;
        return std::nullopt;
    }
    return v.toString();
}

std::optional<qint64> optionalInt(const QJsonObject& o, const QString& key, bool& ok) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!isInteger(v)) {
        ok = false;
        return std::nullopt;
    }
    return v.toInteger();
}

std::optional<double> optionalNumber(const QJsonObject& o, const QString& key, bool& ok) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // Any JSON number passes here, integer or not.
    if (!v.isDouble()) {
        ok = false;
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<QJsonArray> parseArray(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // A parse error and a valid document of the wrong top-level kind both yield none.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

std::optional<QJsonObject> parseObject(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace mimora::json
