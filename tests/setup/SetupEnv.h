#pragma once

#include "setup/BootstrapManager.h"
#include "support/DeterministicDispatcher.h"
#include "support/FakeSeams.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>

namespace mimora::test {

// A temporary home with an application package in it (resources under `pkg/`), the real
// /bin/bash, a manual clock and a deterministic dispatcher. Which recall apps run is a set
// the workspace's list of bundle identifiers.
struct SetupEnv {
    TempHome home;
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    Profile profile = home.linuxProfile();
    FakeBundle bundle;
    RecordingWorkspace workspace;
    int kickstarts = 0;

    SetupEnv() {
        bundle.resources = home.path() + "/pkg/resources";
        bundle.path = home.path() + "/pkg";
        workspace.openableSchemes << "file";
    }

    BootstrapServices services() {
        return {dispatcher, profile, bundle, workspace, [this] { ++kickstarts; }};
    }
    std::unique_ptr<BootstrapManager> make() {
        return std::make_unique<BootstrapManager>(services());
    }

    QString resources() const { return bundle.resources; }
    QString backend() const { return bundle.resources + "/backend"; }
    QString data() const { return profile.dataFolder; }

    // The package's installer: a bash script with this body (written without the exec bit,
    // as an unpacking tool may leave it).
    QString shipInstaller(const QString& body) {
        return writeAbs(resources() + "/bootstrap.sh", ("#!/bin/bash\n" + body + "\n").toUtf8());
    }
    // Every file a complete install leaves behind.
    void installComplete() {
        writeAbs(profile.helperExecutable, "#!/bin/sh\n");
        writeAbs(profile.packageMarker, "");
        writeAbs(profile.captureAgentFile, "[Unit]\n");
    }
    void shipManifest(const QByteArray& json) {
        writeAbs(backend() + "/build_manifest.json", json);
    }
    void installManifest(const QByteArray& json) { writeAbs(profile.installedManifest, json); }

    static QString writeAbs(const QString& path, const QByteArray& content);
    static void setDate(const QString& path, const QDateTime& when);
};

inline QByteArray manifestWithHash(const QString& hash) {
    return QStringLiteral("{\"tree_hash\": \"%1\", \"built\": \"2026-11-30\"}").arg(hash).toUtf8();
}

} // namespace mimora::test

namespace mimora {
inline void PrintTo(const BootstrapPhase& phase, std::ostream* os) {
    *os << phase.describe().toStdString();
}
} // namespace mimora

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join("|").toStdString() << ']';
}
