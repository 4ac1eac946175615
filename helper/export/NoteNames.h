#pragma once

#include <QString>

namespace mimora::helper {

// File and folder names for the vault. A name must be valid, and mean the same file, on
// every file system a vault is synced to (ext4, APFS, NTFS, exFAT, FAT32): no characters
// that any of them or Obsidian's links refuse, no leading dot (hidden), no trailing dot
// or blank, no device names, NFC, and short enough in bytes and characters.

// The longest stem (the name without ".md") in UTF-8 bytes, a disambiguating suffix
// included: well within every file system's 255-byte limit, and short enough for deep
// vault folders on systems that limit whole paths.
constexpr qsizetype kMaxStemBytes = 120;

// A safe file stem for a note titled `title`; "Untitled" when nothing usable is left.
QString safeFileStem(const QString& title);

// The stem with a suffix that tells two notes of the same title apart: a short stable
// hash of `key` (the session or pin id), and from the second try on a counter.
// safeFileStem("Plans") with key "s1" and attempt 1 gives "Plans (3b1f0a)". The stem is
// cut so that the result stays within kMaxStemBytes.
QString disambiguatedStem(const QString& stem, const QString& key, int attempt);

// The folder of an app's notes: the app's display name ("claude" -> "Claude"); "Other"
// for a source id it does not know.
QString appFolderName(const QString& sourceApp);

// Two names that only differ in letter case or Unicode normalisation are the same file
// on macOS and Windows; names are compared through this key.
QString nameKey(const QString& name);

} // namespace mimora::helper
