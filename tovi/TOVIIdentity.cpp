/*
 * Resolves the input method's bundle path by letting TOVIInstallations choose between the per-user
 * and system places.
 */
#include "tovi/TOVIIdentity.h"

#include "TOVICore/Maintenance/TOVIInstallations.h"
#include "TOVICore/Workspace/TOVIPaths.h"

namespace tovi {

std::filesystem::path TOVIIdentity::installedApp() {
    // Used twice: as a candidate and as the fallback.
    const auto userPlace = TOVIInstallations::userURL(TOVIPaths::homeDirectory());
    const auto preferred = TOVIInstallations(userPlace, TOVIInstallations::systemURL()).preferred();
    return preferred ? preferred->url : userPlace;
}

} // namespace tovi
