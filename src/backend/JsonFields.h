#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace mimora::json {

// Strict readers for the back-end's records: a required field that is missing, null or
// of another type is a failure; an optional one may be missing or null, but a present
// value of another type is still a failure. Each reader reports failure through `ok`
// and leaves it untouched on success, so a whole record can be read before checking.

QString requiredString(const QJsonObject& o, const QString& key, bool& ok);
qint64 requiredInt(const QJsonObject& o, const QString& key, bool& ok);
bool requiredBool(const QJsonObject& o, const QString& key, bool& ok);
QStringList requiredStringList(const QJsonObject& o, const QString& key, bool& ok);

std::optional<QString> optionalString(const QJsonObject& o, const QString& key, bool& ok);
std::optional<qint64> optionalInt(const QJsonObject& o, const QString& key, bool& ok);
std::optional<double> optionalNumber(const QJsonObject& o, const QString& key, bool& ok);

// True for a JSON number written as an integer (no fraction, no exponent).
bool isInteger(const QJsonValue& v);

// Parses `data` as a JSON array; none when it is not one.
std::optional<QJsonArray> parseArray(const QByteArray& data);
std::optional<QJsonObject> parseObject(const QByteArray& data);

// Decodes every element of an array with `decode`; one failure fails the whole list.
template <typename T, typename Decode>
std::optional<std::vector<T>> decodeList(const QByteArray& data, Decode decode) {
    const auto array = parseArray(data);
    if (!array)
        return std::nullopt;
    std::vector<T> out;
    out.reserve(static_cast<size_t>(array->size()));
    for (const QJsonValue& element : *array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<T> item = decode(element.toObject());
        if (!item)
            return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

} // namespace mimora::json
