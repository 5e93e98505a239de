#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace tovi {

// Layouts of `owner` without margins, for rows and columns inside cards,
// whose padding the card already gives.
QHBoxLayout* bareRow(QWidget* owner, int spacing);
QVBoxLayout* bareColumn(QWidget* owner, int spacing);

} // namespace tovi
