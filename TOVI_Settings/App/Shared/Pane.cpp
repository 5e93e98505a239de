/*
 * Keeps the panes' ids, titles and symbols in one table and the sidebar's grouping in another. A
 * Pane is just an enum value, and id, title and symbol use it as the index into entries, so the
 * rows must stand in the enum's order: ai is 13 and finds row 13. A new pane needs a place in the
 * enum, entries, allCases and sections, and larger array sizes.
 */
#include "TOVI_Settings/App/Shared/Pane.h"

namespace tovi {
namespace {

struct Entry {
    const char* id;
    const char* title;
    const char* symbol;
};

// In declaration order.
constexpr std::array<Entry, 16> entries{{
    {"overview", "概览", "sparkles.rectangle.stack"},
    {"schemas", "输入方案", "character.book.closed"},
    {"general", "输入习惯", "keyboard"},
    {"switching", "中英切换", "globe"},
    {"spelling", "模糊音与拼写", "ear.badge.waveform"},
    {"keys", "快捷键", "keycap"},
    {"appearance", "外观", "paintpalette"},
    {"apps", "应用", "square.grid.2x2"},
    {"dictionaries", "词库", "books.vertical"},
    {"phrases", "自定义短语", "text.quote"},
    {"snippets", "常用语", "list.bullet.rectangle"},
    {"sync", "同步与备份", "arrow.triangle.2.circlepath"},
    {"stats", "输入统计", "chart.bar.xaxis"},
    {"ai", "AI 助手", "wand.and.sparkles"},
    {"advanced", "高级", "wrench.and.screwdriver"},
    {"about", "关于", "info.circle"},
}};

} // namespace

std::optional<Pane> Pane::fromRawValue(const QString& rawValue) {
    // Compares with the table's ids, case included: "ai" finds its pane, "AI" finds nothing.
    for (const Pane pane : allCases())
        if (pane.id() == rawValue) return pane;
    return std::nullopt;
}

const std::array<Pane, 16>& Pane::allCases() {
    static const std::array<Pane, 16> cases{overview, schemas, general, switching, spelling, keys, appearance, apps,
                                            dictionaries, phrases, snippets, sync, stats, ai, advanced, about};
    return cases;
}

const std::vector<Pane::Section>& Pane::sections() {
    // Nothing ties this list to the enum at compile time: a pane left out still builds, but stands
    // in no section.
    static const std::vector<Section> sections{
        {QString(), {overview}},
        {QStringLiteral("智能"), {ai, stats}},
        {QStringLiteral("输入"), {schemas, general, switching, spelling, keys}},
        {QStringLiteral("个性化"), {appearance, apps}},
        {QStringLiteral("词库"), {dictionaries, phrases, snippets, sync}},
        {QStringLiteral("系统"), {advanced, about}},
    };
    return sections;
}

QString Pane::id() const { return QString::fromLatin1(entries[value_].id); }
QString Pane::title() const { return QString::fromUtf8(entries[value_].title); }
QString Pane::symbol() const { return QString::fromLatin1(entries[value_].symbol); }

} // namespace tovi
