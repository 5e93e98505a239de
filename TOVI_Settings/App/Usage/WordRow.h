#pragma once

#include "TOVICore/Features/UsageStatsStore.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace tovi {

// One frequent word: its rank, the word, a bar against the first word, the
// count, and the buttons to pin or unpin it and to stop counting it.
class WordRow : public QWidget {
public:
    WordRow(int rank, const UsageSummary::Word& word, double fraction, bool pinned, std::function<void()> pin,
            std::function<void()> unpin, std::function<void()> block, QWidget* parent = nullptr);

    // The bar's width in an area of that width: never below 4.
    static double barWidth(double fraction, double areaWidth);

    QAbstractButton* pinButton() const { return pin_; }
    QAbstractButton* blockButton() const { return block_; }
    QWidget* bar() const { return bar_; }

private:
    QAbstractButton* pin_;
    QAbstractButton* block_;
    QWidget* bar_;
};

} // namespace tovi
