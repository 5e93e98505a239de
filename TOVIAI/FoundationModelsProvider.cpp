/*
 * Maps each availability state of the system model to a sentence for the user, while a completion
 * request throws unavailable whatever its arguments.
 */
#include "TOVIAI/FoundationModelsProvider.h"

#include "TOVIAI/AIError.h"

namespace tovi {

std::string FoundationModelsProvider::complete(const std::string&, const std::string&) const {
    // No system model can answer on this platform.
    throw AIError::unavailable("这台电脑没有端侧模型");
}

AIAvailability FoundationModelsProvider::availabilityFor(SystemLanguageModel::Availability availability) {
    using enum SystemLanguageModel::Availability;
    switch (availability) {
    case available:
        return AIAvailability::available();
    case deviceNotEligible:
        return AIAvailability::unavailable("这台电脑没有端侧模型");
    case appleIntelligenceNotEnabled:
        return AIAvailability::unavailable("端侧模型尚未开启");
    case modelNotReady:
        return AIAvailability::unavailable("端侧模型尚未下载完成");
    case otherReason:
        // Shares the general sentence below with values outside the enumerators; having no default
        // lets compilers warn about an unhandled new state.
        break;
    }
    return AIAvailability::unavailable("端侧模型不可用");
}

} // namespace tovi
