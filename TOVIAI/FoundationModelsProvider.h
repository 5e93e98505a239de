#pragma once

#include "TOVIAI/AIProvider.h"
#include "TOVIAI/SystemLanguageModel.h"

namespace tovi {

// The provider of the system's on-device model. It needs no network, key or
// settings; where the system has no model it reports why and answers nothing.
class FoundationModelsProvider : public AIProvider {
public:
    FoundationModelsProvider() = default;

    std::string id() const override { return "apple"; }
    std::string displayName() const override { return "本机端侧模型"; }
    AIAvailability availability() const override { return availabilityFor(SystemLanguageModel::availability()); }
    // Throws AIError::unavailable while the model is not available;
    // availability() gives the detailed reason.
    std::string complete(const std::string& instructions, const std::string& prompt) const override;

    // The user's sentence for each answer of the system model.
    static AIAvailability availabilityFor(SystemLanguageModel::Availability availability);
};

} // namespace tovi
