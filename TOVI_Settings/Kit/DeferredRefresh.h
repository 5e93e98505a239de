#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace tovi {

// A pane's refresh, run once on the next turn of the event loop however often
// it is asked for in this one, so that model signals fired from a button's own
// click never rebuild that button while it runs. Nothing runs once the owner
// is gone.
class DeferredRefresh {
public:
    DeferredRefresh(QObject* owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh)) {}

    void request() {
        if (scheduled_) return;
        scheduled_ = true;
        QTimer::singleShot(0, owner_, [this] {
            scheduled_ = false;
            refresh_();
        });
    }

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool scheduled_ = false;
};

} // namespace tovi
