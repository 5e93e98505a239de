#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace tovi {

// The invitation to switch usage statistics on.
class EnableCard : public QWidget {
public:
    explicit EnableCard(std::function<void()> enable, QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }

private:
    QPushButton* button_;
};

} // namespace tovi
