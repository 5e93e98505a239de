#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"

#include "TOVICore/Vocabulary/VocabularyCatalog.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace tovi {

class BorderlessButton;
class LinkLabel;
class SettingsModel;
class ThemeLabel;

// The dictionaries pane's section of catalogue feeds not yet subscribed, each
// with one-click "添加"; its header shows the catalogue's date, refreshes it
// online and links to its home page; its footer explains the catalogue or
// says that the online refresh failed. Feed rows are named after the feed id.
class RecommendedFeedsSection : public QWidget {
public:
    explicit RecommendedFeedsSection(SettingsModel& model, QWidget* parent = nullptr);

    // The symbol of a feed's row: "sparkles" for the category "ai" exactly.
    static QString feedSymbol(const std::optional<std::string>& category);

    void refresh();

    // The feeds offered now, in catalogue order.
    const std::vector<VocabularyCatalog::Feed>& offered() const { return offered_; }
    BorderlessButton* refreshButton() const { return refresh_; }
    LinkLabel* homepageLink() const { return homepage_; }
    // The texts as shown; empty when hidden.
    QString updatedText() const;
    QString emptyText() const;
    QString footerText() const;
    bool footerIsWarning() const { return warning_; }
    // The "添加" buttons of the feed rows, in order.
    std::vector<QPushButton*> addButtons() const;

private:
    QWidget* feedRow(const VocabularyCatalog::Feed& feed, bool canAdd);

    SettingsModel& model_;
    DeferredRefresh refreshSoon_;
    std::vector<VocabularyCatalog::Feed> offered_;
    ThemeLabel* updated_;
    BorderlessButton* refresh_;
    LinkLabel* homepage_;
    ThemeLabel* empty_;
    ThemeLabel* footer_;
    bool warning_ = false;
    std::vector<QPushButton*> addButtons_;
};

} // namespace tovi
