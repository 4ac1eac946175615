/*
 * Probes folders relative to the cleaned executable folder and takes the first layout that
 * matches. For example, appDir /usr/bin with /usr/lib/mimora/resources present gives support
 * programs and resources under /usr/lib/mimora and no package path.
 */
#include "InstallLayout.h"

#include <QDir>
#include <QFileInfo>

namespace mimora {

InstallLayout installLayout(const QString& appDir) {
    const QString bin = QDir::cleanPath(appDir);
    const auto isDir = [](const QString& path) { return QFileInfo(path).isDir(); };
    if (isDir(bin + QStringLiteral("/resources")))
        return {bin, bin + QStringLiteral("/resources"), {}};
    const QString prefix = QDir::cleanPath(bin + QStringLiteral("/.."));
    const QString lib = prefix + QStringLiteral("/lib/mimora");
    if (isDir(lib + QStringLiteral("/resources")))
        return {lib, lib + QStringLiteral("/resources"), {}};
    if (isDir(prefix + QStringLiteral("/share/mimora")))
        return {bin, prefix + QStringLiteral("/share/mimora"), prefix};
    // When no layout matches, the support programs are assumed to sit beside the executable.
    return {bin, {}, {}};
}

} // namespace mimora
