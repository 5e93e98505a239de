#include "TOVI_Settings/Kit/CardForm.h"

#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariant>

namespace tovi {

namespace {

const char* const plainProperty = "isPlain";
const char* const headerName = "sectionHeader";
constexpr int sectionSpacing = 22;
constexpr int partSpacing = 8;
// Room below each section for its card's shadow, taken from the spacing.
constexpr int shadowRoom = 8;

// A header or footer: its text inherits the secondary colour and the font.
class SectionPart : public QWidget {
public:
    SectionPart(QWidget* content, const QFont& font) {
        setFont(font);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(content);
        applyColor();
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) applyColor();
    }

private:
    void applyColor() {
        const QColor color = Theme::secondaryText();
        if (palette().color(QPalette::WindowText) == color) return;
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        setPalette(palette);
    }
};

QFont headerFont() { return Theme::font(TextStyle::subheadline, QFont::DemiBold); }
QFont footerFont() { return Theme::font(TextStyle::caption); }

// A header's or footer's text in the part's font and colour, its measures
// remembered: each layout of a new pane asks every such label for its
// height at the column's width again.
QLabel* partLabel(const QString& text, const QFont& font) {
    auto* label = new ThemeLabel(text, font, &Theme::secondaryText);
    label->setWordWrap(true);
    return label;
}

// The hairline between two rows of a card, inset 16 from the leading edge.
class Divider : public QWidget {
public:
    Divider() {
        setObjectName(QStringLiteral("cardDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect().adjusted(16, 0, 0, 0), Theme::divider()); }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }
};

QWidget* cardCell(QWidget* row) {
    auto* cell = new QWidget;
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(16, 11, 16, 11);
    layout->addWidget(row);
    return cell;
}

} // namespace

void setPlain(QWidget* row, bool plain) { row->setProperty(plainProperty, plain); }

bool isPlain(const QWidget* row) { return row->property(plainProperty).toBool(); }

CardForm::CardForm(QWidget* parent) : PaneColumn(true, new QWidget, parent) {
    sections_ = new QVBoxLayout(content());
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(sectionSpacing - shadowRoom);
}

QWidget* CardForm::addSection(const QString& header, const QList<QWidget*>& rows, const QString& footer) {
    return addSection(header.isEmpty() ? nullptr : partLabel(header, headerFont()), rows,
                      footer.isEmpty() ? nullptr : partLabel(footer, footerFont()));
}

QWidget* CardForm::addSection(QWidget* header, const QList<QWidget*>& rows, QWidget* footer) {
    auto* section = new QWidget;
    makeSection(section, header, rows, footer);
    addSection(section);
    return section;
}

void CardForm::makeSection(QWidget* section, QWidget* header, const QList<QWidget*>& rows, QWidget* footer) {
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, shadowRoom);
    stack->setSpacing(partSpacing);
    if (header) {
        auto* part = new SectionPart(header, headerFont());
        part->setObjectName(QString::fromLatin1(headerName));
        stack->addWidget(part);
    }
    addBody(section, header ? 1 : 0, rows);
    if (footer) stack->addWidget(new SectionPart(footer, footerFont()));
}

void CardForm::makeSection(QWidget* section, const QString& header, const QList<QWidget*>& rows, const QString& footer) {
    makeSection(section, header.isEmpty() ? nullptr : partLabel(header, headerFont()), rows,
                footer.isEmpty() ? nullptr : partLabel(footer, footerFont()));
}

void CardForm::addSection(QWidget* section) { sections_->addWidget(section); }

void CardForm::setRows(QWidget* section, const QList<QWidget*>& rows) {
    auto* stack = static_cast<QVBoxLayout*>(section->layout());
    int bodyIndex = 0;
    // Everything but the header and footer parts is the old body.
    for (int i = stack->count() - 1; i >= 0; --i) {
        QWidget* widget = stack->itemAt(i)->widget();
        if (dynamic_cast<SectionPart*>(widget)) {
            if (widget->objectName() == QLatin1String(headerName)) bodyIndex = 1;
            continue;
        }
        delete stack->takeAt(i);
        widget->hide();
        widget->deleteLater();
    }
    // Shown now rather than on the next turn of the event loop, as the layout
    // would: shown then, the new body lays the pane out and paints it again.
    // A row its maker hid stays hidden.
    const QList<QWidget*> body = addBody(section, bodyIndex, rows);
    if (!section->isVisible()) return;
    for (QWidget* widget : body)
        if (!(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))) widget->show();
}

QList<QWidget*> CardForm::addBody(QWidget* section, int index, const QList<QWidget*>& rows) {
    auto* stack = static_cast<QVBoxLayout*>(section->layout());
    if (!rows.isEmpty() && isPlain(rows.first())) {
        for (QWidget* row : rows) stack->insertWidget(index++, row);
        return rows;
    }
    auto* card = new Card(section);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) card->addWidget(new Divider);
        card->addWidget(cardCell(rows[i]));
    }
    stack->insertWidget(index, card);
    return {card};
}

} // namespace tovi
