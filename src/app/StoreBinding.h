#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace tavrin {

// Calls `onChange` whenever a watched store field is assigned, for as long as `context` lives.
using ChangeWatch = std::function<void(QObject* context, std::function<void()> onChange)>;

// A watch on one notify signal of a store; the store is held weakly.
template <typename Store, typename Signal>
ChangeWatch watchSignal(Store* store, Signal signal) {
    return [weak = QPointer<Store>(store), signal](QObject* context, std::function<void()> onChange) {
        if (weak) {
            QObject::connect(weak.data(), signal, context, std::move(onChange));
        }
    };
}

// A published true/false field of a store, read and written by a view: a question the store
// raises by setting it, which the view lowers again when the question is dismissed.
struct FlagBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
    ChangeWatch changed;
};

} // namespace tavrin
