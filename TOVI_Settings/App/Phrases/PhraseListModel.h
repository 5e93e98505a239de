#pragma once

#include "TOVICore/Packages/CustomPhrases.h"

#include <QAbstractTableModel>

#include <vector>

namespace tovi {

// The shown phrases of the phrases pane as three read-only columns: "词条",
// "编码" and "权重" ("—" without a weight).
class PhraseListModel : public QAbstractTableModel {
public:
    enum Column { text, code, weight };

    using QAbstractTableModel::QAbstractTableModel;

    void setPhrases(std::vector<CustomPhrases::Phrase> phrases);
    const std::vector<CustomPhrases::Phrase>& phrases() const { return phrases_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<CustomPhrases::Phrase> phrases_;
};

} // namespace tovi
