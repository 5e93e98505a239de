#pragma once

#include <QWidget>

class QAbstractButton;

namespace tovi {

class SymbolLabel;

// A group that opens and closes under its header: a button with a chevron and
// the group's title, the content below it while open. Closed at first.
class Collapsible : public QWidget {
public:
    Collapsible(const QString& title, QWidget* content, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    QAbstractButton* header() const { return header_; }
    QWidget* content() const { return content_; }

private:
    QAbstractButton* header_;
    SymbolLabel* chevron_;
    QWidget* content_;
    bool expanded_ = false;
};

} // namespace tovi
