/*
 * Gives an action its display label, taken from the kind or the stored name.
 */
#include "TOVIAI/TextAction.h"

namespace tovi {

std::string TextAction::title() const {
    switch (kind_) {
    case Kind::custom:
        return name_;
    case Kind::polish:
        return "润色";
    case Kind::translate:
        return "翻译";
    }
    return name_;
}

} // namespace tovi
