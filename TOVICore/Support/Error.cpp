/*
 * Stores the message by moving it, avoiding a second copy.
 */
#include "TOVICore/Support/Error.h"

namespace tovi {

Error::Error(std::string description) : description_(std::move(description)) {}

} // namespace tovi
