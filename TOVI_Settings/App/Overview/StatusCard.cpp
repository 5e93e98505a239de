/*
 * Turns plain state into the texts, symbol and dot of a status card, and lays that card out. The
 * three static functions map a frontend status, a deploy state or a list of schema ids to a
 * Content without touching a widget; setContent then spreads a Content over the labels and the
 * dot. The overview pane repeats both steps at each status refresh, so its cards are updated in
 * place rather than rebuilt. The constructor fills the card through setContent as well.
 */
#include "TOVI_Settings/App/Overview/StatusCard.h"

#include "TOVI_Settings/App/Shared/FrontendTexts.h"

#include "TOVI_Settings/Kit/ClampedLabel.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovi {
namespace {

// The 8 × 8 status dot, coloured while painting.
class StatusDot : public QWidget {
public:
    StatusDot() { setFixedSize(8, 8); }
    void setOk(bool ok) {
        // Only the flag is kept here; paintEvent picks the colour, so an appearance change needs
        // just a repaint.
        ok_ = ok;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ok_ ? Theme::success() : Theme::warning());
        painter.drawEllipse(rect());
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    bool ok_ = false;
};

// Joins at most the first `count` ids and drops the rest without a mark: four ids with a count of
// 3 give "a · b · c". No ids give an empty string, which schemaCard replaces with a space.
QString joined(const std::vector<std::string>& ids, size_t count) {
    QStringList parts;
    for (size_t index = 0; index < ids.size() && index < count; ++index) parts.append(QString::fromStdString(ids[index]));
    return parts.join(QStringLiteral(" · "));
}

// The text as the card draws it: a hyphen inside a word is the no-break
// hyphen, so that a package name such as "ibus-rime" never splits across lines.
QString keptWhole(QString text) {
    // Starts at 1 and stops one short of the end because both neighbours are read; texts under
    // three characters skip the loop. In "ibus-rime" the hyphen at index 4 stands between "s" and
    // "r" and is replaced, while one next to a space or another hyphen stays. One character
    // replaces one, so the indexes hold.
    for (qsizetype i = 1; i + 1 < text.size(); ++i)
        if (text[i] == u'-' && text[i - 1].isLetterOrNumber() && text[i + 1].isLetterOrNumber())
            text[i] = QChar(0x2011);
    return text;
}

} // namespace

StatusCard::Content StatusCard::inputMethodCard(const std::optional<FrontendStatus>& status) {
    using State = FrontendStatus::State;
    // The dot starts as not ok, and only engineEnabled below turns it on.
    Content content{QStringLiteral("输入法"), {}, {}, QStringLiteral("keyboard.badge.ellipsis"), false};
    if (!status) {
        content.value = QStringLiteral("正在检测…");
        content.detail = QStringLiteral(" ");
        return content;
    }
    // A status without a frontend counts as not installed whatever its state, which is what makes
    // the dereference below valid.
    if (status->state == State::notInstalled || !status->frontend) {
        content.value = QStringLiteral("未安装");
        content.detail = QStringLiteral("安装 ") + FrontendTexts::packages();
        return content;
    }
    const RimeFrontend& frontend = *status->frontend;
    const QString engine = FrontendTexts::engineName(*status);
    content.title += QStringLiteral(" · ") + FrontendTexts::frameworkName(frontend);
    content.toolTip = FrontendTexts::whyInUse(*status);
    switch (status->state) {
    // Has already returned above.
    case State::notInstalled: break;
    case State::notRunning:
        content.value = QStringLiteral("未运行");
        content.detail = QStringLiteral("已安装 %1，启动它或重新登录后即可输入").arg(FrontendTexts::frameworkName(frontend));
        break;
    case State::engineDisabled:
        content.value = QStringLiteral("未启用");
        content.detail = FrontendTexts::settingsPlace(InputMethodSettings::kindFor(frontend.kind)) +
                         QStringLiteral(" 中添加「%1」").arg(engine);
        break;
    case State::notAnswering:
        content.value = QStringLiteral("没有应答");
        content.detail = QStringLiteral("%1 在运行，但没有应答；请重启它").arg(FrontendTexts::frameworkName(frontend));
        break;
    case State::needsRestart:
        content.value = QStringLiteral("等待重启");
        // Both values go into one arg() call, which fills %1 and %2 in a single pass, so a percent
        // sign in the first value can't be taken for a placeholder.
        content.detail = QStringLiteral("重启 %1 后才能载入「%2」").arg(FrontendTexts::frameworkName(frontend), engine);
        break;
    case State::engineEnabled:
        content.value = QStringLiteral("已启用");
        content.detail =
            QStringLiteral("按 %1 切换到「%2」即可输入").arg(FrontendTexts::switchKey(frontend.kind), engine);
        content.ok = true;
        break;
    }
    return content;
}

StatusCard::Content StatusCard::deployCard(bool built, bool pending, const SettingsModel::DeployState& state) {
    using Kind = SettingsModel::DeployState::Kind;
    // The value depends on `built` alone; the run's state only affects the detail and the dot.
    // With a built configuration and a failed run the card reads 已部署, gives the failure below it
    // and keeps the dot orange.
    Content content{QStringLiteral("部署"), built ? QStringLiteral("已部署") : QStringLiteral("等待首次部署"), {},
                    QStringLiteral("shippingbox"), false};
    // A failed run leaves its changes pending without retrying them, so the
    // failure is what the card says until the next run starts.
    if (state.kind == Kind::failed) {
        content.detail = state.message.empty() ? QStringLiteral("应用失败")
                                               : QStringLiteral("应用失败：") + QString::fromStdString(state.message);
    } else if (pending || state.kind == Kind::deploying) {
        content.detail = QStringLiteral("正在应用更改…");
    } else if (state.kind == Kind::succeeded && !state.loadsAtNextStart.empty()) {
        // The run succeeded, but part of it loads only at the next start, so the dot isn't green
        // yet. This has to be tested before `built`, which would otherwise report everything as in
        // step.
        content.detail = FrontendTexts::takesEffectAtNextStart(state.loadsAtNextStart);
    } else if (built) {
        content.detail = QStringLiteral("配置与输入法一致");
        content.ok = true;
    } else {
        // Nothing was deployed, and nothing is waiting to be.
        content.detail = QStringLiteral("更改任何设置后自动部署");
    }
    return content;
}

StatusCard::Content StatusCard::schemaCard(const std::vector<std::string>& schemaIDs) {
    const QString detail = joined(schemaIDs, 3);
    // The count covers all the ids while the detail names three at most: five schemas show "5 个启用"
    // above three ids. With none, the value is "0 个启用" and the dot is not ok.
    return {QStringLiteral("输入方案"), QStringLiteral("%1 个启用").arg(schemaIDs.size()),
            detail.isEmpty() ? QStringLiteral(" ") : detail, QStringLiteral("character.book.closed"),
            !schemaIDs.empty()};
}

StatusCard::StatusCard(const Content& content, QWidget* parent)
    : Card(parent),
      symbol_(new SymbolLabel(content.symbol, &Theme::accentText, 14)),
      title_(new ThemeLabel({}, Theme::font(TextStyle::callout, QFont::Medium), &Theme::secondaryText)),
      dot_(new StatusDot),
      value_(new ThemeLabel({}, Theme::font(TextStyle::title2, QFont::DemiBold), &Theme::text)),
      detail_(new ClampedLabel(2, Theme::font(TextStyle::caption), &Theme::secondaryText)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(symbol_);
    header->addWidget(title_);
    header->addStretch();
    header->addWidget(dot_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(value_);
    // Room for two lines in every card, so the cards keep one height.
    detail_->setFixedHeight(detail_->linesHeight(2));
    column->addWidget(detail_);
    column->addStretch();
    addWidget(body);
    // Comes last, since it writes to the labels and the dot created above.
    setContent(content);
}

void StatusCard::setContent(const Content& content) {
    // Keeps the text as given, so content() returns ordinary hyphens even where the label shows
    // no-break ones.
    content_ = content;
    symbol_->setSymbol(content.symbol);
    title_->setText(content.title);
    value_->setText(content.value);
    detail_->setText(keptWhole(content.detail));
    // The cast holds because dot_ is only ever set to a StatusDot, in the constructor; the header
    // knows it as a plain QWidget.
    static_cast<StatusDot*>(dot_)->setOk(content.ok);
    setToolTip(content.toolTip);
}

} // namespace tovi
