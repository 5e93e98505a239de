#include "TOVIAI/AIError.h"
#include "TOVIAI/FoundationModelsProvider.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(FoundationModelsProvider, IsNotEligibleHereAndAnswersNothing) {
    const FoundationModelsProvider provider;
    EXPECT_EQ(provider.id(), "apple");
    EXPECT_EQ(provider.displayName(), "Apple 端侧模型");
    EXPECT_EQ(provider.availability(), AIAvailability::unavailable("此设备不支持 Apple Intelligence"));
    try {
        provider.complete("指令", "提示");
        ADD_FAILURE() << "the on-device model answered";
    } catch (const AIError& error) {
        EXPECT_EQ(error, AIError::unavailable("Apple Intelligence"));
        EXPECT_EQ(error.description(), "AI 不可用：Apple Intelligence");
    }
}

TEST(FoundationModelsProvider, TellsEachReasonOfTheSystemModel) {
    using enum SystemLanguageModel::Availability;
    struct Case { SystemLanguageModel::Availability availability; AIAvailability expected; };
    const Case cases[] = {
        {available, AIAvailability::available()},
        {deviceNotEligible, AIAvailability::unavailable("此设备不支持 Apple Intelligence")},
        {appleIntelligenceNotEnabled, AIAvailability::unavailable("请在系统设置中开启 Apple Intelligence")},
        {modelNotReady, AIAvailability::unavailable("端侧模型尚未下载完成")},
        {otherReason, AIAvailability::unavailable("端侧模型不可用")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoundationModelsProvider::availabilityFor(c.availability), c.expected) << c.expected.reason();
}
