/*
 * Serves the phrases to a table view from a vector of its own, which setPhrases() replaces whole.
 * A row is a position in that vector, so row numbers and indexes hold just until the next
 * replacement.
 */
#include "TOVI_Settings/App/Phrases/PhraseListModel.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QFontDatabase>

namespace tovi {

// A reset makes the view drop its selection and current cell; PhrasesView::showPhrases() puts both
// back by phrase id.
void PhraseListModel::setPhrases(std::vector<CustomPhrases::Phrase> phrases) {
    beginResetModel();
    phrases_ = std::move(phrases);
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int PhraseListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(phrases_.size());
}

int PhraseListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant PhraseListModel::data(const QModelIndex& index, int role) const {
    // Guards the vector access below against an index past the end.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CustomPhrases::Phrase& phrase = phrases_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case text: return QString::fromStdString(phrase.text);
        case code: return QString::fromStdString(phrase.code);
        default: return phrase.weight ? QString::number(*phrase.weight) : QStringLiteral("—");
        }
    case Qt::FontRole:
        if (index.column() == code) {
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // The system's fixed font comes in a size of its own, so it takes the body size to
            // line up with the other columns.
            font.setPixelSize(Theme::font(TextStyle::body).pixelSize());
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        if (index.column() == weight) return Theme::secondaryText();
        return {};
    default: return {};
    }
}

QVariant PhraseListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case text: return QStringLiteral("词条");
    case code: return QStringLiteral("编码");
    default: return QStringLiteral("权重");
    }
}

} // namespace tovi
