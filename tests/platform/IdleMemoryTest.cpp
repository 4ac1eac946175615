// Giving memory back when every window is closed: which mappings count as clean file
// pages, and a real release in this process that leaves its memory intact.

#include "platform/linux/IdleMemory.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace mimora;

TEST(IdleMemory, OnlyReadOnlyFileMappingsAreClean) {
    const QByteArray maps =
        "55d0c0000000-55d0c0010000 r--p 00000000 08:01 1234   /usr/bin/mimora\n"
        "55d0c0010000-55d0c0020000 r-xp 00010000 08:01 1234   /usr/bin/mimora\n"
        "55d0c0020000-55d0c0021000 rw-p 00020000 08:01 1234   /usr/bin/mimora\n"
        "7f0000000000-7f0000100000 rw-p 00000000 00:00 0 \n"
        "7f0000100000-7f0000200000 rw-s 00000000 00:01 77     /memfd:JSGCHeap:QtQml (deleted)\n"
        "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0      [stack]\n"
        "garbage line\n"
        "7f0000300000-7f0000200000 r--p 00000000 08:01 9 /backwards\n";
    const QList<MemoryMapping> m = parseMemoryMaps(maps);
    ASSERT_EQ(m.size(), 6);
    EXPECT_EQ(m[0].start, 0x55d0c0000000u);
    EXPECT_EQ(m[0].end, 0x55d0c0010000u);
    const std::vector<std::pair<bool, bool>> expected = {
        {false, true}, {false, true}, {true, true}, {true, false}, {true, true}, {true, false}};
    for (int i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].writable, expected[i].first) << i;
        EXPECT_EQ(m[i].fileBacked, expected[i].second) << i;
    }
}

TEST(IdleMemory, ReleasingKeepsWhatTheProcessHolds) {
    std::vector<char> data(1 << 20, 'x'); // private writable memory: untouched
    EXPECT_GT(releaseIdleMemory(), 0);
    EXPECT_EQ(std::count(data.begin(), data.end(), 'x'), 1 << 20);
    // Code paged out comes back as it was.
    QFile self("/proc/self/maps");
    EXPECT_TRUE(self.open(QIODevice::ReadOnly));
    EXPECT_FALSE(parseMemoryMaps(self.readAll()).isEmpty());
}
