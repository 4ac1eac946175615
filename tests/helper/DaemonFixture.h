#pragma once

#include "HelperHome.h"
#include "HelperProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace mimora::test {

// A temporary HOME with a daemon started in it on demand.
class DaemonFixture : public ::testing::Test {
protected:
    void startDaemon(const QStringList& extraArgs = {}, const QStringList& extraEnv = {}) {
        daemon.emplace(h.home.path(), extraArgs, extraEnv);
        ASSERT_TRUE(daemon->waitUntilServing(socketPath()))
            << h.home.read(QStringLiteral("daemon.out")).toStdString();
    }
    const QString& socketPath() const { return h.profile.helperSocket; }

    HelperHome h;
    std::optional<DaemonProcess> daemon;
};

// Polls `condition` every few milliseconds, returning as soon as it holds; `timeoutMs` only
// ends a wait whose condition never comes, and is long enough for a daemon starting on two
// busy cores (a few seconds were not).
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QJsonObject parseObject(const QByteArray& line) {
    return QJsonDocument::fromJson(line).object();
}

} // namespace mimora::test
