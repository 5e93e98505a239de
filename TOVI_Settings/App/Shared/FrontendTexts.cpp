/*
 * Turns the detected frontend and the kind of input method settings into Chinese text for the
 * interface. The functions keep no state here, so they can be called in any order. Longer
 * sentences are put together from shorter ones: whyInUse takes its name from frameworkName and
 * whereToAdd its place from settingsPlace, so a menu's wording is changed in one spot.
 */
#include "TOVI_Settings/App/Shared/FrontendTexts.h"

namespace tovi::FrontendTexts {

QString packages() { return QStringLiteral("fcitx5 与 fcitx5-rime，或 ibus 与 ibus-rime"); }

QString engineName(const FrontendStatus& status) {
    return status.engineName.empty() ? QStringLiteral("RIME") : QString::fromStdString(status.engineName);
}

QString frameworkName(const RimeFrontend& frontend) {
    const std::string_view name = frontend.name();
    // A string_view need not end in a null byte, so the length goes along with the pointer.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString whyInUse(const FrontendStatus& status) {
    using Reason = FrontendStatus::Reason;
    // The frontend is dereferenced just below, so this check comes first; a missing frontend and a
    // missing reason both give an empty text.
    if (!status.frontend) return {};
    const QString framework = frameworkName(*status.frontend);
    QString why;
    switch (status.reason) {
    case Reason::none: return {};
    case Reason::session:
        why = QStringLiteral("桌面的应用通过它输入（%1）")
                  .arg(QString::fromStdString(RimeFrontend::sessionVariablesText()));
        break;
    case Reason::onlyOneRuns: why = QStringLiteral("它是正在运行的输入法框架"); break;
    case Reason::bothRun: why = QStringLiteral("Fcitx 5 和 IBus 都在运行，会话的输入法变量没有指明哪一个，先用 Fcitx 5"); break;
    case Reason::installed: why = QStringLiteral("没有输入法框架在运行，用已安装的，先 Fcitx 5 后 IBus"); break;
    case Reason::fcitxAnswersForIBus:
        why = QStringLiteral("桌面的应用通过 IBus 输入（%1），接应 IBus 的是 Fcitx 5 的 IBus 前端，IBus 本身没有运行")
                  .arg(QString::fromStdString(RimeFrontend::sessionVariablesText()));
        break;
    case Reason::namedBoth:
        why = QStringLiteral("Fcitx 5 和 IBus 都在运行，会话的输入法变量两个都指了（%1），先用 Fcitx 5")
                  .arg(QString::fromStdString(RimeFrontend::sessionVariablesText()));
        break;
    }
    // Both arguments go in at once, so a "%1" inside why, which can carry the session's variables,
    // isn't taken for a place to fill.
    return QStringLiteral("托维配置的是 %1：%2。").arg(framework, why);
}

QString switchKey(RimeFrontend::Kind framework) {
    return framework == RimeFrontend::Kind::fcitx5 ? QStringLiteral("Ctrl+空格") : QStringLiteral("Super+空格");
}

QString settingsPlace(InputMethodSettings::Kind settings) {
    using Kind = InputMethodSettings::Kind;
    switch (settings) {
    case Kind::gnome: return QStringLiteral("设置 › 键盘 › 输入源");
    case Kind::fcitx5: return QStringLiteral("Fcitx 5 配置 › 输入法");
    case Kind::ibus: return QStringLiteral("IBus 首选项 › 输入法");
    }
    // A value with no case above gives an empty text.
    return {};
}

QString whereToAdd(InputMethodSettings::Kind settings, const QString& engine) {
    using Kind = InputMethodSettings::Kind;
    const QString open = QStringLiteral("打开 ") + settingsPlace(settings);
    switch (settings) {
    case Kind::gnome:
        return open + QStringLiteral("，点「添加输入源…」，在「汉语（中国）」里选「%1」。").arg(engine);
    case Kind::fcitx5:
        return open + QStringLiteral("，取消勾选「仅显示当前语言」，在「可用输入法」里找到「%1」，"
                                     "添加到「当前输入法」。")
                          .arg(engine);
    case Kind::ibus: return open + QStringLiteral("，点「添加」，在「汉语」里选「%1」。").arg(engine);
    }
    return {};
}

QString nameBetweenWords(const std::string& name) {
    const QString text = QString::fromStdString(name);
    // front() and back() below need at least one character.
    if (text.isEmpty()) return text;
    // Only ASCII counts, so "x" asks for a space and "é" doesn't. "RIME 输入法" gets one in front and
    // none behind, "IBus" one on each side.
    const auto latin = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    return (latin(text.front()) ? QStringLiteral(" ") : QString()) + text +
           (latin(text.back()) ? QStringLiteral(" ") : QString());
}

QString takesEffectAtNextStart(const std::string& framework) {
    return QString::fromStdString(framework) + QStringLiteral(" 下次启动时生效");
}

} // namespace tovi::FrontendTexts
