#pragma once

#include <QPointer>
#include <QStringList>
#include <QToolButton>

namespace tovi {

// The "仅本机" capsule of the usage pane; pressing it shows, above it, what
// the statistics keep and where, until a click elsewhere.
class PrivacyBadge : public QToolButton {
public:
    explicit PrivacyBadge(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The explanation while it is shown.
    QWidget* popover() const { return popover_; }

    static const QStringList& bullets();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPopover();

    QPointer<QWidget> popover_;
};

} // namespace tovi
