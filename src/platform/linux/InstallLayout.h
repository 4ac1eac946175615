#pragma once

#include <QString>

namespace mimora {

// Where the parts of this copy of Mimora are, found from the folder of its executables.
// Three layouts exist, tried in this order:
// - a build, or an unpacked archive: `<bin>/resources`, support programs beside `mimora`;
// - the system package: `<prefix>/bin/mimora`, support programs and resources in
//   `<prefix>/lib/mimora` (the package manager owns these files, so they are never moved);
// - a tree installed by hand: `<prefix>/bin`, resources in `<prefix>/share/mimora`.
struct InstallLayout {
    QString supportPrograms; // the folder holding mimora-launchctl
    QString resources;       // empty when no layout matches
    // What the user could move elsewhere as a whole; empty for a build (run from its
    // source tree) and for the system package.
    QString packagePath;
};

InstallLayout installLayout(const QString& appDir);

} // namespace mimora
