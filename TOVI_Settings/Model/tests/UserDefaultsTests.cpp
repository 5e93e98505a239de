/*
 * Checks the shared user defaults object through its change signal and through a second QSettings
 * on the same store. A write is announced when it changes what is stored; an absent key differs
 * from a stored false or empty text, while repeating a stored value stays silent.
 */
#include "TOVI_Settings/Model/UserDefaults.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace tovi;

TEST(UserDefaultsTests, WritesAreStoredAndAnnouncedOnlyWhenTheyChangeSomething) {
    test::clearUserDefaults();
    UserDefaults& defaults = UserDefaults::standard();
    QStringList changed;
    const auto connection = QObject::connect(&defaults, &UserDefaults::changed, [&](const QString& key) { changed.append(key); });

    EXPECT_FALSE(defaults.boolValue("onboarding.completed"));
    // The fallback is returned and not stored, so the first write of false below still meets an
    // absent key.
    EXPECT_TRUE(defaults.boolValue("onboarding.completed", true));
    EXPECT_EQ(defaults.stringValue("ai.baseURL", "https://api.openai.com/v1"), "https://api.openai.com/v1");

    defaults.setBool("onboarding.completed", false);  // absent before: a write
    defaults.setBool("onboarding.completed", false);
    defaults.setBool("onboarding.completed", true);
    defaults.setString("ai.model", "");
    defaults.setString("ai.model", "");
    defaults.setString("ai.model", "gpt");

    // Six writes give four signals: false and true for the first key, empty text and gpt for the
    // second.
    EXPECT_EQ(changed, QStringList({"onboarding.completed", "onboarding.completed", "ai.model", "ai.model"}));
    // Another reader of the same file sees the values at once.
    QSettings store(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings"));
    EXPECT_TRUE(store.value("onboarding.completed").toBool());
    EXPECT_EQ(store.value("ai.model").toString(), "gpt");
    QObject::disconnect(connection);
    test::clearUserDefaults();
}
