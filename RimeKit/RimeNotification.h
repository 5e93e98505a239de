/*
 * Carries one librime message as a variant with a struct for each kind of event, so a reader tests
 * the kind first and then takes the fields of the matching alternative. A notification comes
 * either from a ready-made case or from librime's raw type and value strings, and both end up in
 * the same variant.
 */
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tovi {

// A message librime reported (deploy progress, schema, option or property change).
struct RimeNotification {
    struct SchemaChanged {
        std::string id;
        std::string name;
        bool operator==(const SchemaChanged&) const = default;
    };
    struct OptionChanged {
        std::string name;
        bool enabled = false;
        bool operator==(const OptionChanged&) const = default;
    };
    struct PropertyChanged {
        std::string name;
        std::string value;
        bool operator==(const PropertyChanged&) const = default;
    };
    struct Other {
        std::string type;
        std::string value;
        bool operator==(const Other&) const = default;
    };
    // The deploy cases hold no data, so two of the same kind compare equal and the alternative
    // itself is the message.
    struct DeployStarted {
        bool operator==(const DeployStarted&) const = default;
    };
    struct DeploySucceeded {
        bool operator==(const DeploySucceeded&) const = default;
    };
    struct DeployFailed {
        bool operator==(const DeployFailed&) const = default;
    };

    using Value = std::variant<SchemaChanged, OptionChanged, PropertyChanged, Other,
                               DeployStarted, DeploySucceeded, DeployFailed>;

    // Not explicit, so a case struct converts to a notification by itself; the constraint keeps
    // out types the variant cannot be built from.
    template <class Case>
        requires std::is_constructible_v<Value, Case>
    RimeNotification(Case notification) : value(std::move(notification)) {}

    // Classifies librime's message type and value.
    RimeNotification(std::string_view type, std::string_view value);

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }

    bool operator==(const RimeNotification&) const = default;

    Value value;
};

} // namespace tovi
