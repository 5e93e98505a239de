#include "TOVIAI/FoundationModelsProvider.h"

#include "TOVIAI/AIError.h"

namespace tovi {

std::string FoundationModelsProvider::complete(const std::string&, const std::string&) const {
    // No system model can answer on this platform.
    throw AIError::unavailable("Apple Intelligence");
}

AIAvailability FoundationModelsProvider::availabilityFor(SystemLanguageModel::Availability availability) {
    using enum SystemLanguageModel::Availability;
    switch (availability) {
    case available:
        return AIAvailability::available();
    case deviceNotEligible:
        return AIAvailability::unavailable("此设备不支持 Apple Intelligence");
    case appleIntelligenceNotEnabled:
        return AIAvailability::unavailable("请在系统设置中开启 Apple Intelligence");
    case modelNotReady:
        return AIAvailability::unavailable("端侧模型尚未下载完成");
    case otherReason:
        break;
    }
    return AIAvailability::unavailable("端侧模型不可用");
}

} // namespace tovi
