#pragma once

#include "TOVI_Settings/App/Onboarding/OrbitScanner.h"

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tovi {

class SettingsModel;
class ThemeLabel;

// The assistant's step 4: scans the installed applications while their icons
// circle the brand mark, then lists the model's per-application suggestions
// for review under a summary. Starts a scan when shown unless the review is
// already there; the footer writes the selected suggestions.
class AppsStep : public QWidget {
public:
    AppsStep(SettingsModel& model, bool reduceMotion, QWidget* parent = nullptr);

    // "找到 3 个推荐（已勾选）、2 个可选（需要时勾选）；已设置过的 4 个应用保持不变。"
    static QString summary(int recommended, int optional, int existing);
    // How long the row at the index waits before it rises into place: a
    // cascade from the top, 45 ms a row, at most 0.54 s.
    static int rowTransitionDelay(int index);

    const std::vector<ScannedIcon>& seen() const { return seen_; }
    int scannedCount() const { return scannedCount_; }
    OrbitScanner* scanner() const { return scanner_; }
    bool showsReview() const;
    QLabel* headline() const;
    QLabel* caption() const;
    QLabel* summaryLabel() const;
    QLabel* emptyLabel() const;
    // The suggestion rows of the review, in order.
    QList<QWidget*> rows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void phaseChanged();
    void refresh();
    void showFace(QWidget* face);
    void rebuildRows();
    void updateSummary();

    SettingsModel& model_;
    bool reduceMotion_;
    std::vector<ScannedIcon> seen_;
    int scannedCount_ = 0;
    QStackedLayout* faces_;
    QWidget* scanning_;
    OrbitScanner* scanner_;
    ThemeLabel* headline_;
    ThemeLabel* caption_;
    QWidget* review_;
    ThemeLabel* summary_;
    QWidget* empty_;
    QLabel* emptyText_;
    QScrollArea* scroll_;
    QWidget* card_;
    QVBoxLayout* rowsLayout_;
    std::vector<std::string> rowIDs_;
};

} // namespace tovi
