// Registers a vault in one registry folder over and over, with a new time each round,
// until it is killed: the other end of the registry's kill test.

#include "obsidian/VaultRegistry.h"

#include <QDateTime>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: obsidian_registry_writer REGISTRY_FOLDER VAULT\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString vault = QString::fromLocal8Bit(argv[2]);
    for (qint64 round = 0;; ++round) {
        if (mimora::registerVault({folder}, vault, round, QStringLiteral("FRESHFRESHFRESH0")).failed)
            return 1;
    }
}
