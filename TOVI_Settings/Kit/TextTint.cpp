/*
 * Keeps a widget's text in a colour that follows the appearance. tintText() hangs a TextTint under
 * the widget, which filters the widget's events and writes the colour into its palette; a later
 * call finds that child and gives it the new colour.
 */
#include "TOVI_Settings/Kit/TextTint.h"

#include <QEvent>

namespace tovi {

namespace {

// Lives as the widget's child and watches it.
class TextTint : public QObject {
public:
    TextTint(QWidget* widget, ThemeLabel::Color color) : QObject(widget), widget_(widget), color_(color) {
        widget->installEventFilter(this);
        apply();
    }

    void setColor(ThemeLabel::Color color) {
        color_ = color;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && Theme::isAppearanceChange(event)) apply();
        return false;
    }

private:
    void apply() {
        const QColor color = color_();
        QPalette palette = widget_->palette();
        // setPalette() sends a PaletteChange, which leads back here through eventFilter(); with
        // both roles already right, that second pass ends.
        if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color) return;
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        widget_->setPalette(palette);
    }

    QWidget* widget_;
    ThemeLabel::Color color_;
};

} // namespace

void tintText(QWidget* widget, ThemeLabel::Color color) {
    for (QObject* child : widget->children()) {
        // TextTint has no Q_OBJECT macro, which qobject_cast would need.
        if (auto* tint = dynamic_cast<TextTint*>(child)) {
            tint->setColor(color);
            return;
        }
    }
    new TextTint(widget, color);
}

} // namespace tovi
