#include "IdleMemory.h"

#include <QFile>
#include <malloc.h>
#include <sys/mman.h>

namespace mimora {

QList<MemoryMapping> parseMemoryMaps(const QByteArray& maps) {
    QList<MemoryMapping> out;
    for (const QByteArray& line : maps.split('\n')) {
        // start-end perms offset dev inode [path]
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const qsizetype dash = fields[0].indexOf('-');
        if (dash < 0 || fields[1].size() < 4)
            continue;
        bool okStart = false, okEnd = false;
        MemoryMapping m;
        m.start = fields[0].left(dash).toULongLong(&okStart, 16);
        m.end = fields[0].mid(dash + 1).toULongLong(&okEnd, 16);
        if (!okStart || !okEnd || m.end <= m.start)
            continue;
        m.writable = fields[1][1] == 'w';
        m.fileBacked = fields[4] != "0" && fields.size() >= 6 && fields[5].startsWith('/');
        out << m;
    }
    return out;
}

int releaseIdleMemory() {
    ::malloc_trim(0);
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    int advised = 0;
    for (const MemoryMapping& m : parseMemoryMaps(maps.readAll())) {
        // Only clean file pages: private writable ones may hold changes no file has.
        if (!m.fileBacked || m.writable)
            continue;
        // Kernels before 5.4 refuse the advice (EINVAL), which leaves the pages as they were.
        if (::madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_PAGEOUT) == 0)
            ++advised;
    }
    return advised;
}

} // namespace mimora
