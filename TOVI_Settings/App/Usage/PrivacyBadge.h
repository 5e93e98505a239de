#pragma once

#include <QPointer>
#include <QStringList>
#include <QToolButton>

#include <filesystem>

namespace tovi {

// The "仅本机" capsule of the usage pane; pressing it shows, above it, what
// the statistics keep and where, until a click elsewhere.
class PrivacyBadge : public QToolButton {
public:
    // `statsFolder`: where the statistics are kept, as the explanation says.
    explicit PrivacyBadge(std::filesystem::path statsFolder, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The explanation while it is shown.
    QWidget* popover() const { return popover_; }

    static QStringList bullets(const std::filesystem::path& statsFolder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPopover();

    std::filesystem::path statsFolder_;
    QPointer<QWidget> popover_;
};

} // namespace tovi
