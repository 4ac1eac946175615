// The Memory Brief on MimoraManager: the cache read at start, the fetch through the
// back-end, and the timer's due check. The rules live in memory/MemoryBrief.

#include "MimoraManager.h"
#include "memory/MemoryBrief.h"
#include "platform/Clock.h"
#include "platform/Profile.h"

#include <QPointer>

namespace mimora {

void MimoraManager::loadBriefCache() {
    BriefCache cache = readBriefCache(services_.profile.briefCacheFile);
    if (cache.modifiedAt)
        lastBriefGeneratedAt = cache.modifiedAt;
    if (cache.entries)
        setBriefEntries(*cache.entries);
}

void MimoraManager::generateBrief() {
    fetchBrief(true);
}

void MimoraManager::fetchBrief(bool shown) {
    // The observable flag is set a moment later, on the main queue; two calls in one turn
    // of the event loop must still start one fetch.
    if (isGeneratingBrief_ || briefFetchInFlight_)
        return;
    briefFetchInFlight_ = true;
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->main([self, shown] {
        if (!self)
            return;
        if (shown)
            self->setIsGeneratingBrief(true);
        self->lastBriefGeneratedAt = self->services_.clock.now();
    });
    const BackendRunner runner = runner_;
    dispatcher->global(Qos::userInitiated, [self, runner, dispatcher] {
        if (!self)
            return;
        const QString output = runner.runBackend(
            {QStringLiteral("brief"), QStringLiteral("--proactive"), QStringLiteral("--json")});
        BriefList list = parseBriefOutput(output);
        dispatcher->main([self, list = std::move(list)] {
            if (self)
                self->applyBriefResult(list);
        });
    });
}

void MimoraManager::applyBriefResult(const BriefList& list) {
    if (auto shown = briefAfterFetch(list, sessionCount_))
        setBriefEntries(*shown);
    briefFetchInFlight_ = false;
    setIsGeneratingBrief(false);
    lastBriefGeneratedAt = services_.clock.now();
}

void MimoraManager::setPopoverShown(bool shown) {
    if (shown == popoverShown_)
        return;
    popoverShown_ = shown;
    if (shown)
        refreshBriefWhileShown();
}

void MimoraManager::refreshBriefWhileShown() {
    // What is on screen keeps up with new sessions and their ages; a hidden popover
    // costs nothing beyond the usual due check.
    if (popoverShown_ && hasCompletedOnboarding_ && sessionCount_ > 0)
        fetchBrief(false);
}

void MimoraManager::autoRefreshBriefIfDue() {
    const BriefRefreshInputs in{hasCompletedOnboarding_, sessionCount_, isGeneratingBrief_ || briefFetchInFlight_,
                                !briefEntries_.empty(), lastBriefGeneratedAt};
    if (briefRefreshDue(in, services_.clock.now(), briefAutoRefreshMinInterval))
        generateBrief();
}

} // namespace mimora
