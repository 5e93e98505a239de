/*
 * Lays out one schema row: a title line with optional markers over a smaller subtitle, and the
 * caller's control at the right. Everything is fixed at construction, so a changed schema needs a
 * new row.
 */
#include "TOVI_Settings/App/Input/SchemaRow.h"

#include "TOVI_Settings/Kit/Badge.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/TextTint.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovi {

SchemaRow::SchemaRow(const std::optional<SchemaInfo>& info, const std::string& id, bool isDefault,
                     QWidget* trailing, QWidget* parent)
    : QWidget(parent), id_(id), trailing_(trailing) {
    setObjectName(QString::fromStdString(id));

    // Without info the id stands in for the name.
    title_ = new ThemeLabel(QString::fromStdString(info ? info->name : id), Theme::font(TextStyle::body, QFont::Medium),
                            &Theme::text);
    // The name comes from a schema's data, so it must not be read as markup.
    title_->setTextFormat(Qt::PlainText);
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(6);
    titleLine->addWidget(title_);
    if (isDefault) {
        defaultBadge_ = new Badge(QStringLiteral("默认"));
        titleLine->addWidget(defaultBadge_);
    }
    if (info && info->fromUserDir) {
        userTag_ = new ThemeLabel(QStringLiteral("用户"), Theme::font(TextStyle::caption2), &Theme::secondaryText);
        titleLine->addWidget(userTag_);
    }
    // Takes up the spare width, which keeps the badge and the tag next to the name.
    titleLine->addStretch();

    subtitle_ = new ElidedLabel(subtitle(info, id), Qt::ElideRight);
    subtitle_->setFont(Theme::font(TextStyle::caption));
    tintText(subtitle_, &Theme::secondaryText);

    auto* leading = new QVBoxLayout;
    leading->setContentsMargins(0, 0, 0, 0);
    leading->setSpacing(2);
    leading->addLayout(titleLine);
    leading->addWidget(subtitle_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    layout->addLayout(leading, 1);
    // Adding the control to this widget's layout makes it a child of the row, which then deletes
    // it along with itself.
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
}

// An id luna with author Ann gives "luna · Ann"; without info or author it is just "luna", with no
// separator left over.
QString SchemaRow::subtitle(const std::optional<SchemaInfo>& info, const std::string& id) {
    QStringList parts;
    if (!id.empty()) parts.append(QString::fromStdString(id));
    if (info && !info->author.empty()) parts.append(QString::fromStdString(info->author));
    return parts.join(QStringLiteral(" · "));
}

} // namespace tovi
