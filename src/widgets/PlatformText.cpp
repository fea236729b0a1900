#include "widgets/PlatformText.h"

namespace tavrin {

QString shortcutText(const QKeySequence& sequence) { return sequence.toString(QKeySequence::NativeText); }

} // namespace tavrin
