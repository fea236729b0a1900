#include "rendering/kernels/DevelopPassError.h"

namespace tavrin {

namespace {

QString describe(const QString& word, DevelopPassErrorCase errorCase) {
    switch (errorCase) {
    case DevelopPassErrorCase::passUnavailable:
        return QStringLiteral("CPU %1 processing is unavailable on this device.").arg(word);
    case DevelopPassErrorCase::computeEncoderUnavailable:
        return QStringLiteral("Unable to create the CPU %1 compute encoder.").arg(word);
    }
    return QString();
}

} // namespace

// Domain and code follow the usual bridging of an error enumeration: the type's name and the
// case's position.
DevelopPassError::DevelopPassError(const QString& typeName, const QString& word, DevelopPassErrorCase errorCase)
    : Error(QStringLiteral("TavrinApp.") + typeName, static_cast<int>(errorCase), describe(word, errorCase)),
      case_(errorCase) {}

} // namespace tavrin
