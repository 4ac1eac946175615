#pragma once

#include "LocalAiLimits.h"

#include <QString>
#include <QStringList>

namespace mimora {

struct Profile;

enum class ArchiveInstall {
    installed,
    downloadFailed,
    checksumUnavailable, // nothing to check the download against: not even downloaded
    checksumMismatch,    // downloaded, refused, deleted unopened
    unpackFailed,
};

// Whether the download may be fetched from that address: HTTPS, or plain HTTP only to
// this machine's loopback.
bool isAcceptableDownloadUrl(const QString& url);

// The curl arguments that fetch `url` into `file`, refusing a redirect to anything but
// HTTPS and giving up on a transfer slower than 1 KB/s for `stallSeconds`.
QStringList downloadArguments(const QString& url, const QString& file, int stallSeconds);

// Fetches Ollama's published checksums, then its archive, both into a private temporary
// folder; checks the archive against its sum and only then unpacks it under the profile's
// install prefix. Nothing is left behind in the temporary folder.
ArchiveInstall installOllamaFromArchive(const Profile& profile, const LocalAiLimits& limits);

// Moves everything unpacked in `staging` into `prefix`. The prefix's own top folders
// (bin, lib) are shared with other programs and only receive entries; what lies deeper
// belongs to the archive and replaces the older copy whole. Replaced entries are moved
// into `trash`, on the same file system.
bool placeUnpacked(const QString& staging, const QString& prefix, const QString& trash);

} // namespace mimora
