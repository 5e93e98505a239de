#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tovi {

// One of the sixteen panes of the settings window. The raw value (the case's
// name) is the value of "--pane" and of the show-pane notification's "pane".
class Pane {
public:
    enum Value {
        overview, schemas, general, switching, spelling, keys, appearance, apps,
        dictionaries, phrases, snippets, sync, stats, ai, advanced, about
    };

    // A sidebar section: its title ("" for the first) and its panes in sidebar order.
    struct Section {
        QString title;
        std::vector<Pane> panes;
    };

    constexpr Pane(Value value) : value_(value) {}

    // The pane whose id equals the text exactly; nothing for any other text.
    static std::optional<Pane> fromRawValue(const QString& rawValue);
    // In declaration order.
    static const std::array<Pane, 16>& allCases();
    // The six sections of the sidebar, in its order.
    static const std::vector<Section>& sections();

    QString id() const;
    QString title() const;
    // The name of the kit symbol shown beside the title.
    QString symbol() const;

    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

private:
    Value value_;
};

} // namespace tovi
