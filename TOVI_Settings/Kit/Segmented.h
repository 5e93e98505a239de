#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace tovi {

// A segmented control: one checkable segment per choice, at most one chosen,
// as wide as its segments. Only a click announces a choice.
class Segmented : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString text;
        QString symbol;  // a kit symbol shown before the text; empty for none
    };

    explicit Segmented(const QList<Segment>& segments = {}, QWidget* parent = nullptr);

    // Replaces the segments; the first is chosen.
    void setSegments(const QList<Segment>& segments);
    int count() const;
    QString text(int index) const;
    // The segment's button (a QToolButton), for its name and help; nullptr
    // for an index of no segment.
    QAbstractButton* segment(int index) const;
    // The chosen segment's index; -1 without segments.
    int value() const;
    // Chooses a segment without announcing it; an index of no segment (-1)
    // chooses none.
    void setValue(int index);

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QButtonGroup* group_;
    QHBoxLayout* row_;
};

} // namespace tovi
