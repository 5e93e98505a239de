/*
 * Checks a provider for an on-device model on a system that has none: it reports itself
 * unavailable, and a request throws an error with the same reason. The mapping from the system's
 * states to reasons is tested apart from that.
 */
#include "TOVIAI/AIError.h"
#include "TOVIAI/FoundationModelsProvider.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(FoundationModelsProvider, IsNotEligibleHereAndAnswersNothing) {
    const FoundationModelsProvider provider;
    EXPECT_EQ(provider.id(), "apple");
    EXPECT_EQ(provider.displayName(), "本机端侧模型");
    EXPECT_EQ(provider.availability(), AIAvailability::unavailable("这台电脑没有端侧模型"));
    try {
        provider.complete("指令", "提示");
        ADD_FAILURE() << "the on-device model answered";
    } catch (const AIError& error) {
        EXPECT_EQ(error, AIError::unavailable("这台电脑没有端侧模型"));
        // The error carries the bare reason, and its description adds the prefix.
        EXPECT_EQ(error.description(), "AI 不可用：这台电脑没有端侧模型");
    }
}

TEST(FoundationModelsProvider, TellsEachReasonOfTheSystemModel) {
    using enum SystemLanguageModel::Availability;
    struct Case { SystemLanguageModel::Availability availability; AIAvailability expected; };
    const Case cases[] = {
        {available, AIAvailability::available()},
        {deviceNotEligible, AIAvailability::unavailable("这台电脑没有端侧模型")},
        {appleIntelligenceNotEnabled, AIAvailability::unavailable("端侧模型尚未开启")},
        {modelNotReady, AIAvailability::unavailable("端侧模型尚未下载完成")},
        {otherReason, AIAvailability::unavailable("端侧模型不可用")},
    };
    // The mapping takes the state as an argument, so states that this computer would not report
    // can be tested too.
    for (const Case& c : cases)
        EXPECT_EQ(FoundationModelsProvider::availabilityFor(c.availability), c.expected) << c.expected.reason();
}
