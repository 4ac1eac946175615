#pragma once

#include <QString>
#include <optional>

namespace mimora {

// What the application knows about its own package: where its resources are, its info
// keys (version strings, deployment settings) and the system it runs on.
class Bundle {
public:
    virtual ~Bundle() = default;

    // Empty when the package has no resource folder.
    virtual QString resourceFolder() const = 0;
    // Empty when the package has no path.
    virtual QString bundlePath() const = 0;
    // The value of an info key when it is present and text.
    virtual std::optional<QString> infoString(const QString& key) const = 0;
    // The operating system's version, as the process sees it.
    virtual QString osVersionString() const = 0;
};

// Info keys of the package.
inline const QString kShortVersionKey = QStringLiteral("CFBundleShortVersionString");
inline const QString kBuildVersionKey = QStringLiteral("CFBundleVersion");
inline const QString kProductSiteKey = QStringLiteral("MMProductSite");

} // namespace mimora
