#pragma once

#include "TOVICore/Workspace/SchemaDiscovery.h"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace tovi {

class Badge;
class ElidedLabel;

// One schema of the schemas pane: its name with the "默认" badge and the "用户"
// tag, under it the id and the author, and the trailing control at the end. A
// schema without a file (no info) shows its id as name and subtitle.
class SchemaRow : public QWidget {
public:
    SchemaRow(const std::optional<SchemaInfo>& info, const std::string& id, bool isDefault, QWidget* trailing,
              QWidget* parent = nullptr);

    // [id, author] without empty parts, joined with " · ".
    static QString subtitle(const std::optional<SchemaInfo>& info, const std::string& id);

    const std::string& id() const { return id_; }
    QLabel* title() const { return title_; }
    Badge* defaultBadge() const { return defaultBadge_; }
    QLabel* userTag() const { return userTag_; }
    ElidedLabel* subtitleLabel() const { return subtitle_; }
    QWidget* trailing() const { return trailing_; }

private:
    std::string id_;
    QLabel* title_;
    Badge* defaultBadge_ = nullptr;
    QLabel* userTag_ = nullptr;
    ElidedLabel* subtitle_;
    QWidget* trailing_;
};

} // namespace tovi
