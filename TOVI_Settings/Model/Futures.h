#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <memory>
#include <utility>

namespace tovi {

// Runs the action from the event loop of the calling thread once the future has
// finished, cancelled or not, and never before this call returns. The action is
// dropped when the context goes away first, so a task bound to a model ends
// quietly with it.
template <typename T, typename Action>
void whenFinished(const QFuture<T>& future, QObject* context, Action action) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, action = std::move(action)]() mutable {
        watcher->deleteLater();
        action();
    });
    watcher->setFuture(future);
}

// A started promise that the continuations of one operation share; its future
// is what the operation returns.
template <typename T = void>
std::shared_ptr<QPromise<T>> startedPromise() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

} // namespace tovi
