#pragma once

#include <QByteArray>
#include <QList>

namespace mimora {

// One line of /proc/<pid>/maps, as far as giving memory back needs it.
struct MemoryMapping {
    quintptr start = 0;
    quintptr end = 0;
    bool writable = false;
    bool fileBacked = false;
};

// The mappings of a /proc/<pid>/maps text.
QList<MemoryMapping> parseMemoryMaps(const QByteArray& maps);

// Gives back what a process that has just closed its windows no longer needs: freed heap
// pages go back to the system, and the read-only pages of the libraries the scenes ran
// (code and constant data, which the kernel can always read again from their files) are
// paged out instead of staying resident all day. Returns how many mappings were advised.
int releaseIdleMemory();

} // namespace mimora
