#pragma once

namespace tovi {

// The operating system's on-device language model. This platform has none, so
// the device always counts as not eligible.
class SystemLanguageModel {
public:
    enum class Availability { available, deviceNotEligible, appleIntelligenceNotEnabled, modelNotReady, otherReason };

    SystemLanguageModel() = delete;

    static Availability availability() { return Availability::deviceNotEligible; }
};

} // namespace tovi
