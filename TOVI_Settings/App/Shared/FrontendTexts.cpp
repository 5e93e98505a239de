#include "TOVI_Settings/App/Shared/FrontendTexts.h"

namespace tovi::FrontendTexts {

QString packages() { return QStringLiteral("fcitx5 与 fcitx5-rime，或 ibus 与 ibus-rime"); }

QString engineName(const FrontendStatus& status) {
    return status.engineName.empty() ? QStringLiteral("RIME") : QString::fromStdString(status.engineName);
}

QString frameworkName(const RimeFrontend& frontend) {
    const std::string_view name = frontend.name();
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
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

QString takesEffectAtNextStart(const std::string& framework) {
    return QString::fromStdString(framework) + QStringLiteral(" 下次启动时生效");
}

} // namespace tovi::FrontendTexts
