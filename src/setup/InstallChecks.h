#pragma once

#include <QString>
#include <optional>

namespace mimora {

struct InstallLocations;

// The tree hash of a build manifest: the non-empty text under "tree_hash". None for a
// missing file, text that is not a JSON object, a missing key or an empty value.
std::optional<QString> manifestTreeHash(const QString& manifestPath);

// Whether the installed helper can run: with a helper in the package only the installed
// helper counts; without one, the installed helper or the script entry.
bool isHelperRuntimeInstalled(const InstallLocations& loc);

// Whether the installed copy is older than the package's. The manifests' tree hashes
// decide when the package has one; otherwise file dates, with a second of slack for
// file systems that round them.
bool isInstallStale(const InstallLocations& loc);

} // namespace mimora
