#include "TOVI_Settings/Kit/LabelMetrics.h"

#include <QLabel>

#include <map>
#include <tuple>
#include <typeindex>

namespace tovi {
namespace {

// Enough for every label of every pane at a few widths; a window resized
// at length measures at many more, so the sizes start over past it.
constexpr std::size_t capacity = 4096;

struct Key {
    std::type_index type;  // a subclass may measure in its own way
    LabelMetrics::Query query;
    std::array<int, 2> arguments;
    std::array<int, 18> layout;
    QString text;
    QFont font;

    bool operator<(const Key& other) const {
        return std::tie(type, query, arguments, layout, text, font) <
               std::tie(other.type, other.query, other.arguments, other.layout, other.text, other.font);
    }
};

// A picture has no text to measure; a mnemonic depends on the style.
bool measuresText(const QLabel& label) { return !label.buddy() && label.pixmap().isNull(); }

} // namespace

QSize LabelMetrics::remembered(const QLabel& label, Query query, std::array<int, 2> arguments,
                               const std::function<QSize()>& measure) {
    if (!measuresText(label)) return measure();
    label.ensurePolished();  // the style may still set the font
    const QMargins margins = label.contentsMargins();
    const Key key{typeid(label),
                  query,
                  arguments,
                  {label.logicalDpiX(), label.logicalDpiY(), static_cast<int>(label.alignment()), label.wordWrap(),
                   label.margin(), label.indent(), label.frameWidth(), margins.left(), margins.top(), margins.right(),
                   margins.bottom(), label.minimumWidth(), label.minimumHeight(), label.maximumWidth(),
                   label.maximumHeight(), static_cast<int>(label.layoutDirection()), static_cast<int>(label.textFormat()),
                   static_cast<int>(label.textInteractionFlags())},
                  label.text(),
                  label.font()};
    static std::map<Key, QSize> sizes;
    if (const auto known = sizes.find(key); known != sizes.end()) return known->second;
    const QSize size = measure();
    if (sizes.size() >= capacity) sizes.clear();
    sizes.emplace(key, size);
    return size;
}

} // namespace tovi
