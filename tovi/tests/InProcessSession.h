#pragma once

#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "TOVICore/tests/TestSupport.h"
#include "tovi/WorkspaceOptions.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovi::test {

// A librime session of the test process on a schema of a workspace the tool
// deployed, with the tool's own traits. librime keeps the schema's user
// dictionary open until RimeEngine::shared().finalize().
inline std::shared_ptr<RimeSession> sessionOn(const std::filesystem::path& userDir, const std::string& schema) {
    WorkspaceOptions options;
    options.userDir = userDir.string();
    options.sharedDir = sharedSupport().string();
    RimeEngine::shared().initialize(options.traits(std::nullopt));
    auto session = RimeEngine::shared().createSession();
    if (!session->selectSchema(schema)) throw std::runtime_error(schema + " is not deployed");
    return session;
}

inline void type(RimeSession& session, const std::string& keys) {
    for (char key : keys) session.processKey(RimeKey::keysymForCharacter(static_cast<unsigned char>(key)), 0);
}

// The texts of the first candidate page for the keys; the composition is cleared after.
inline std::vector<std::string> firstPage(RimeSession& session, const std::string& keys) {
    type(session, keys);
    std::vector<std::string> texts;
    for (const RimeCandidate& candidate : session.context().candidates) texts.push_back(candidate.text);
    session.clearComposition();
    return texts;
}

} // namespace tovi::test
