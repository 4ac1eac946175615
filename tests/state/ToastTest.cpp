/*
 * Tests the toast through MimoraManager: showToast sets toastMessage, and a delayed main-thread
 * task clears it two seconds later. A newer toast keeps its message for its own full two seconds,
 * because the older toast's timer leaves it in place. An empty message schedules nothing, and a
 * dismissal that fires after its manager is gone does nothing.
 */
#include "state/MimoraManager.h"
#include "support/ManagerEnv.h"

#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::ManagerEnv;

TEST(Toast, DismissesAfterTwoSeconds) {
    ManagerEnv env;
    MimoraManager m(env.services());
    m.showToast("Recall prompt copied");
    EXPECT_EQ(m.toastMessage(), "Recall prompt copied");
    // The message is cleared at exactly 2.0 s, not before.
    env.dispatcher.advance(1.9);
    EXPECT_EQ(m.toastMessage(), "Recall prompt copied");
    env.dispatcher.advance(0.1);
    EXPECT_EQ(m.toastMessage(), "");
}

TEST(Toast, ANewerToastGetsItsOwnFullTwoSeconds) {
    ManagerEnv env;
    MimoraManager m(env.services());
    m.showToast("first");
    env.dispatcher.advance(1.0);
    m.showToast("second");
    // The first toast's timer fired at 2.0 s without clearing "second", which lasts until 3.0 s.
    env.dispatcher.advance(1.5); // the first toast's timer has fired by now
    EXPECT_EQ(m.toastMessage(), "second");
    env.dispatcher.advance(0.4);
    EXPECT_EQ(m.toastMessage(), "second");
    env.dispatcher.advance(0.1);
    EXPECT_EQ(m.toastMessage(), "");
    // Two toasts were shown, and toastRevision stands at 2.
    EXPECT_EQ(m.toastRevision, 2);
}

TEST(Toast, EmptyMessageSchedulesNothingAndAGoneManagerIsSafe) {
    ManagerEnv env;
    {
        MimoraManager m(env.services());
        // The count of already-scheduled delayed tasks includes the refresh timer.
        const size_t before = env.dispatcher.pendingDelayed(); // the refresh timer
        m.showToast("");
        EXPECT_EQ(env.dispatcher.pendingDelayed(), before);
        // The manager leaves scope with this dismissal still queued.
        m.showToast("bye");
    }
    env.dispatcher.advance(3.0); // the dismissal finds no manager and does nothing
    SUCCEED();
}
