/*
 * Posts notifications on a private session bus and reads their names back in order, then posts to
 * an address where no bus listens, which must not throw.
 */
#include "TOVICore/Support/DistributedNotification.h"
#include "TOVICore/tests/SessionBus.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(DistributedNotification, ReachesObserversOnThePrivateSessionBus) {
    // Must come before the observer, which connects to the address set here. Destruction in
    // reverse order also closes the observer before the daemon stops.
    test::PrivateSessionBus bus;
    test::NotificationObserver observer;
    postDistributedNotification("app.brelt.tovi.reload");
    postDistributedNotification("app.brelt.tovi.deploy.result",
                                {{"request", std::string("42")}, {"ok", true}, {"total", int64_t{3}}});
    // Only the names are compared; the observer doesn't collect the values sent along.
    EXPECT_EQ(observer.names(), (std::vector<std::string>{"app.brelt.tovi.reload", "app.brelt.tovi.deploy.result"}));
}

TEST(DistributedNotification, PostingWithoutASessionBusIsSilent) {
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tovi-test-bus");
    EXPECT_NO_THROW(postDistributedNotification("app.brelt.tovi.reload"));
}
