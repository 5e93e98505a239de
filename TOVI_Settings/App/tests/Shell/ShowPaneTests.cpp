/*
 * Sends D-Bus signals that ask the settings window for a pane, and checks when they may change the
 * selection and bring the window forward. The fixture starts each test on the overview pane with a
 * second widget active, so either effect shows up as a change. A Peer opens its own session bus
 * connection inside the test process and emits the signal, with or without owning the input
 * method's name. The tests therefore need a running session bus and a platform that activates
 * windows.
 */
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

// Another client of the session bus, optionally owning the input method's name.
class Peer {
public:
    Peer(const QString& name, bool ownsInputMethodName)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)), owns_(ownsInputMethodName) {
        if (owns_) {
            bus_.registerService(QStringLiteral("app.brelt.inputmethod.tovi"));
            // Waits until the bus itself lists the name, so that no signal is posted before its
            // sender counts as the owner.
            WAIT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("app.brelt.inputmethod.tovi")).value());
        }
    }
    ~Peer() {
        if (owns_) bus_.unregisterService(QStringLiteral("app.brelt.inputmethod.tovi"));
        QDBusConnection::disconnectFromBus(bus_.name());
    }

    void post(const QString& name, const QVariantMap& info) {
        QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/app/brelt/tovi"),
                                                          QStringLiteral("app.brelt.tovi.Notifications"),
                                                          QStringLiteral("Posted"));
        message << name << info;
        bus_.send(message);
    }

private:
    QDBusConnection bus_;
    bool owns_;
};

class ShowPaneTests : public ::testing::Test {
protected:
    void SetUp() override {
        window.setCentralWidget(new RootView(workspace.model(), state));
        window.resize(1080, 720);
        window.show();
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }

    // Posts and lets the bus deliver; a marker notification sent after it
    // proves that everything before it has arrived.
    void postAndSettle(Peer& peer, const QVariantMap& info) {
        peer.post(QStringLiteral("app.brelt.tovi.settings.showPane"), info);
        peer.post(QStringLiteral("app.brelt.tovi.settings.showPane"), {{"pane", "marker"}});
        QTest::qWait(200);
    }

    ModelWorkspace workspace;
    AppState state{Pane::overview};
    // Declared after the workspace and the state, so it is destroyed before them, together with
    // the RootView it owns, which was built from both.
    QMainWindow window;
    QWidget other;
};

TEST_F(ShowPaneTests, TheInputMethodSelectsAPaneAndActivatesTheWindow) {
    Peer inputMethod(QStringLiteral("input-method"), true);
    inputMethod.post(QStringLiteral("app.brelt.tovi.settings.showPane"), {{"pane", "ai"}});
    WAIT_EQ(state.selection(), Pane::ai);
    WAIT_EQ(QApplication::activeWindow(), &window);
}

TEST_F(ShowPaneTests, MalformedRequestsChangeNothing) {
    Peer inputMethod(QStringLiteral("input-method"), true);
    // In turn: an unknown pane name, an empty one, no entries, a wrong key, a number, and a valid
    // name wrapped in a list.
    const std::vector<QVariantMap> requests{
        {{"pane", "Stats"}}, {{"pane", ""}}, {}, {{"other", "ai"}}, {{"pane", 13}}, {{"pane", QStringList{"ai"}}},
    };
    for (const auto& info : requests) postAndSettle(inputMethod, info);
    // The payload is valid here and only the notification's name differs, so this fails if the
    // name goes unchecked.
    inputMethod.post(QStringLiteral("app.brelt.tovi.deploy.result"), {{"pane", "ai"}});
    QTest::qWait(100);
    EXPECT_EQ(state.selection(), Pane::overview);
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

TEST_F(ShowPaneTests, OnlyTheOwnerOfTheInputMethodsNameIsHeard) {
    // The name has an owner during this test, so the stranger is turned away for not being that
    // owner, not because the name is free.
    Peer inputMethod(QStringLiteral("input-method"), true);
    Peer stranger(QStringLiteral("stranger"), false);
    postAndSettle(stranger, {{"pane", "ai"}});
    EXPECT_EQ(state.selection(), Pane::overview);
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

} // namespace
} // namespace tovi::test
