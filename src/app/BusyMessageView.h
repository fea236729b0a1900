#pragma once

#include <QWidget>

namespace tavrin {

// A busy indicator over one line of text, centred on the window background: what the window
// shows while it starts or while quitting waits for work to end. `name` prefixes the object
// names of the indicator (`<name>Progress`) and the text (`<name>Text`).
class BusyMessageView : public QWidget {
    Q_OBJECT
public:
    BusyMessageView(const QString& text, const QString& name, QWidget* parent = nullptr);
};

} // namespace tavrin
