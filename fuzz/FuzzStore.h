#pragma once

// A small memory database in memory, for the targets whose parser answers from it:
// a few sessions, messages and a pin, so that valid requests reach real queries.

#include "store/Records.h"
#include "store/Store.h"

#include <memory>

namespace mimora::fuzz {

inline helper::Store& fuzzStore() {
    static std::unique_ptr<helper::Store> store = [] {
        auto s = std::make_unique<helper::Store>(QStringLiteral(":memory:"));
        const qint64 t0 = 1735689600; // 2025-01-01
        for (int i = 0; i < 3; ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            s->putSession({id, i ? QStringLiteral("claude") : QStringLiteral("codex"),
                           QStringLiteral("Talk about sqlite %1").arg(i), t0 + i * 3600, t0 + i * 3600 + 60, 0});
            for (int seq = 1; seq <= 3; ++seq)
                s->addMessage({id, seq, seq % 2 ? QStringLiteral("user") : QStringLiteral("assistant"),
                               QStringLiteral("message %1 about sqlite and fuzzing").arg(seq), t0 + i * 3600 + seq});
        }
        s->putPin({QStringLiteral("p1"), QStringLiteral("s1"), QStringLiteral("claude"),
                   QStringLiteral("A pin"), QStringLiteral("What was decided"), {QStringLiteral("db")},
                   QStringLiteral("2025-01-01T10:00:00Z"), std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt});
        return s;
    }();
    return *store;
}

} // namespace mimora::fuzz
