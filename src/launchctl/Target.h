#pragma once

#include <QString>
#include <optional>

namespace mimora::launchctl {

// One of launchd's target forms: a service (`gui/<uid>/<label>`), a domain (`gui/<uid>`)
// or the path of a service definition, which for us is a systemd unit file.
struct Target {
    enum class Kind { Service, Domain, File };
    Kind kind = Kind::Service;
    unsigned uid = 0;
    QString label; // Service, and File (from the file name)
    QString path;  // File, absolute

    bool operator==(const Target&) const = default;
};

// None when the text is none of the forms. A file must end in ".service" (or ".plist");
// a leading "~/" is the home folder and a relative path is taken from `workingDir`.
std::optional<Target> parseTarget(const QString& text, const QString& home,
                                  const QString& workingDir);

// "…/ai.mimora.capture.service" -> "ai.mimora.capture".
QString labelOfUnitFile(const QString& path);

} // namespace mimora::launchctl
