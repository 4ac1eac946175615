#pragma once

#include <QString>

namespace mimora {

// Where the import of one source stands. `message` is set for `done` and `error` only.
struct ImportStatus {
    enum class Kind { idle, queued, importing, done, error };

    Kind kind = Kind::idle;
    QString message;

    static ImportStatus idle() { return {Kind::idle, {}}; }
    static ImportStatus queued() { return {Kind::queued, {}}; }
    static ImportStatus importing() { return {Kind::importing, {}}; }
    static ImportStatus done(QString message) { return {Kind::done, std::move(message)}; }
    static ImportStatus error(QString message) { return {Kind::error, std::move(message)}; }

    bool operator==(const ImportStatus&) const = default;
};

} // namespace mimora
