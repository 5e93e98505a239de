#include "TOVI_Settings/App/Shell/SettingsInstance.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFuture>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace tovi;

namespace {

// A second start of the program: another client of the same session bus.
QDBusConnection laterStart() { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "later-start"); }

} // namespace

TEST(SettingsInstanceTests, ALaterStartHandsItsLinkToTheInstanceOwningTheName) {
    const QString link = QStringLiteral("tovi-ime://theme?v=1&d=abc");
    QDBusConnection later = laterStart();
    // No instance yet: the later start becomes the instance itself.
    EXPECT_FALSE(SettingsInstance::forward(link, later));

    QStringList received;
    {
        SettingsInstance instance;
        ASSERT_TRUE(instance.registerOn(QDBusConnection::sessionBus()));
        QObject::connect(&instance, &SettingsInstance::urlReceived, [&](const QString& url) { received.append(url); });
        // The instance answers on this thread's event loop, so the later start calls from its own thread.
        QFuture<bool> forwarded = QtConcurrent::run([&] { return SettingsInstance::forward(link, later); });
        WAIT_TRUE(forwarded.isFinished());
        EXPECT_TRUE(forwarded.result());
        EXPECT_EQ(received, QStringList{link});
    }
    // The name goes with the instance.
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(SettingsInstance::serviceName).value());
    EXPECT_FALSE(SettingsInstance::forward(link, later));
    QDBusConnection::disconnectFromBus(later.name());
}
