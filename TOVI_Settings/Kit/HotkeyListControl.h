#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace tovi {

class KeyRecorderAdd;

// An ordered list of hot keys: one chip per key with a button that removes
// every occurrence of that key, then a recorder that appends a new key unless
// the list holds it already.
class HotkeyListControl : public QWidget {
public:
    HotkeyListControl(QStringList values, std::function<void(const QStringList&)> commit, QWidget* parent = nullptr);

    const QStringList& values() const { return values_; }
    void setValues(const QStringList& values);
    KeyRecorderAdd* adder() const { return adder_; }
    // The chips, in list order.
    QList<QWidget*> chips() const { return chips_; }

private:
    void rebuildChips();
    void remove(const QString& value);
    void add(const QString& value);

    QStringList values_;
    std::function<void(const QStringList&)> commit_;
    QHBoxLayout* row_;
    QList<QWidget*> chips_;
    KeyRecorderAdd* adder_;
};

} // namespace tovi
