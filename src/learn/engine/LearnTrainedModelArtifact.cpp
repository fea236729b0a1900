#include "learn/engine/LearnTrainedModelArtifact.h"

#include "core/Error.h"
#include "core/Hashing.h"
#include "core/Identifiers.h"
#include "core/Json.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace tavrin {

namespace {

using EstimateMember = double LearnInterpretationAdjustmentEstimate::*;

// The estimate's keys in ascending order, as the file writes them.
const std::array<std::pair<const char*, EstimateMember>, 9> kSortedEstimateKeys{{
    {"confidence", &LearnInterpretationAdjustmentEstimate::confidence},
    {"contrast", &LearnInterpretationAdjustmentEstimate::contrast},
    {"exposure", &LearnInterpretationAdjustmentEstimate::exposure},
    {"highlights", &LearnInterpretationAdjustmentEstimate::highlights},
    {"saturation", &LearnInterpretationAdjustmentEstimate::saturation},
    {"shadows", &LearnInterpretationAdjustmentEstimate::shadows},
    {"sharpening", &LearnInterpretationAdjustmentEstimate::sharpening},
    {"temperature", &LearnInterpretationAdjustmentEstimate::temperature},
    {"tint", &LearnInterpretationAdjustmentEstimate::tint},
}};

[[noreturn]] void throwNonFinite(const char* key) {
    throw Error(QStringLiteral("TavrinApp.Encoding"), 1,
                QStringLiteral("Cannot write the non-finite value of \"%1\" as JSON").arg(QLatin1String(key)));
}

// A pretty-printed JSON writer for the artifact's fixed shape. The caller gives the keys of each
// object in ascending order. Numbers are written in their shortest form that reads back exactly:
// a float as a float (so an embedding value does not grow to seventeen digits).
class JsonText {
public:
    QByteArray take() { return std::move(out_); }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // A list of numbers on one line: an embedding holds hundreds of values, and a line each
    // would more than double the file.
    template <typename Real>
    void numberLine(const std::vector<Real>& values, const char* what) {
        separate();
        out_.append('[');
        out_.reserve(out_.size() + static_cast<qsizetype>(values.size()) * 16 + 2);
        bool first = true;
        for (const Real value : values) {
            if (!first) {
                out_.append(", ");
            }
            first = false;
            appendNumber(value, what);
        }
        out_.append(']');
    }

    void key(const char* name) {
        separate();
        appendString(QString::fromLatin1(name));
        out_.append(" : ");
        afterKey_ = true;
    }

    void string(const QString& text) {
        separate();
        appendString(text);
    }

    void integer(qint64 value) {
        separate();
        out_.append(QByteArray::number(value));
    }

    template <typename Real>
    void number(Real value, const char* what) {
        separate();
        appendNumber(value, what);
    }

private:
    template <typename Real>
    void appendNumber(Real value, const char* what) {
        if (!std::isfinite(value)) {
            throwNonFinite(what);
        }
        char buffer[64];
        const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, result.ptr - buffer);
    }

    void open(char bracket) {
        separate();
        out_.append(bracket);
        ++depth_;
        first_ = true;
    }

    void close(char bracket) {
        --depth_;
        if (!first_) {
            newline();
        }
        out_.append(bracket);
        first_ = false;
    }

    // Before a value or a key: the comma and line break, except right after a key.
    void separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (depth_ == 0) {
            return;
        }
        if (!first_) {
            out_.append(',');
        }
        newline();
        first_ = false;
    }

    void newline() {
        out_.append('\n');
        out_.append(depth_ * 2, ' ');
    }

    void appendString(const QString& text) {
        out_.append('"');
        const QByteArray utf8 = text.toUtf8();
        for (const char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
            case '"': out_.append("\\\""); break;
            case '\\': out_.append("\\\\"); break;
            case '\n': out_.append("\\n"); break;
            case '\r': out_.append("\\r"); break;
            case '\t': out_.append("\\t"); break;
            case '\b': out_.append("\\b"); break;
            case '\f': out_.append("\\f"); break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out_.append(escaped);
                } else {
                    out_.append(c);
                }
            }
        }
        out_.append('"');
    }

    QByteArray out_;
    int depth_ = 0;
    bool first_ = true;
    bool afterKey_ = false;
};

void writeEstimate(JsonText& json, const LearnInterpretationAdjustmentEstimate& estimate) {
    json.beginObject();
    for (const auto& [key, member] : kSortedEstimateKeys) {
        json.key(key);
        json.number(estimate.*member, key);
    }
    json.endObject();
}

void writeExample(JsonText& json, const LearnTrainingArtifactExample& example) {
    json.beginObject();
    json.key("adjustmentEstimate");
    writeEstimate(json, example.adjustmentEstimate);
    json.key("rawEmbedding");
    json.numberLine(example.rawEmbedding, "rawEmbedding");
    json.key("rawFileID");
    json.string(uuidText(example.rawFileID));
    json.key("rawFilePath");
    json.string(example.rawFilePath);
    json.key("sourceInterpretationID");
    json.string(uuidText(example.sourceInterpretationID));
    json.endObject();
}

QDateTime wholeSecondsUTC(const QDateTime& date) {
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc;
}

QDateTime requireDate(const QJsonObject& object, const QString& key) {
    const QString text = json::requireString(object, key);
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        date = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!date.isValid()) {
        throw DecodingError(QStringLiteral("Expected an ISO 8601 date for \"%1\"").arg(key));
    }
    return date.toUTC();
}

QUuid uuidValue(const QJsonValue& value, const QString& what) {
    const std::optional<QUuid> id = parseUuid(json::stringValue(value, what));
    if (!id) {
        throw DecodingError(QStringLiteral("Expected a UUID for \"%1\"").arg(what));
    }
    return *id;
}

} // namespace

LearnTrainingArtifactExample LearnTrainingArtifactExample::fromJson(const QJsonObject& object) {
    LearnTrainingArtifactExample example;
    example.sourceInterpretationID = json::requireUuid(object, QStringLiteral("sourceInterpretationID"));
    example.rawFileID = json::requireUuid(object, QStringLiteral("rawFileID"));
    example.rawFilePath = json::requireString(object, QStringLiteral("rawFilePath"));
    const QString embeddingKey = QStringLiteral("rawEmbedding");
    const QJsonArray values = json::requireArray(object, embeddingKey);
    example.rawEmbedding.reserve(static_cast<std::size_t>(values.size()));
    for (const QJsonValue& value : values) {
        const double number = json::doubleValue(value, embeddingKey);
        // A value a 32-bit float cannot hold is as unreadable as a missing one. Below 2^128 − 2^103
        // a value rounds to a finite float (the largest float's shortest text lies above it).
        if (!(std::abs(number) < 0x1.ffffffp+127)) {
            throw DecodingError(QStringLiteral("Expected a 32-bit float for \"rawEmbedding\""));
        }
        example.rawEmbedding.push_back(static_cast<float>(number));
    }
    example.adjustmentEstimate =
        LearnInterpretationAdjustmentEstimate::fromJson(json::requireObject(object, QStringLiteral("adjustmentEstimate")));
    return example;
}

size_t hashValue(const LearnTrainingArtifactExample& example) noexcept {
    size_t seed = hashFields(example.sourceInterpretationID, example.rawFileID, example.rawFilePath);
    seed = hashCombine(seed, qHash(example.rawEmbedding.size()));
    for (const float value : example.rawEmbedding) {
        seed = hashCombine(seed, hashValue(static_cast<double>(value)));
    }
    return hashCombine(seed, hashValue(example.adjustmentEstimate));
}

size_t hashValue(const LearnTrainedModelArtifact& a) noexcept {
    return hashFields(a.profileID, a.profileName, a.trainedAt, a.trainedExampleCount, a.skippedExampleCount,
                      a.sourceInterpretationIDs, a.trainingExamples, a.averageAdjustmentEstimate);
}

LearnInterpretationAdjustmentEstimate LearnTrainedModelArtifact::estimateAdjustments(const Embedding& embedding) const {
    if (trainingExamples.isEmpty() || embedding.empty()) {
        return averageAdjustmentEstimate;
    }
    const std::size_t length = embedding.size();
    double querySquares = 0;
    for (const float value : embedding) {
        querySquares += static_cast<double>(value) * static_cast<double>(value);
    }
    const double queryNorm = std::sqrt(querySquares);

    struct Neighbour {
        double similarity;
        const LearnInterpretationAdjustmentEstimate* estimate;
    };
    std::vector<Neighbour> kept;
    for (const LearnTrainingArtifactExample& example : trainingExamples) {
        if (example.rawEmbedding.size() != length) {
            continue;
        }
        const float* other = example.rawEmbedding.data();
        double squares = 0;
        double dot = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const double o = other[i];
            squares += o * o;
            dot += static_cast<double>(embedding[i]) * o;
        }
        const double norm = std::sqrt(squares);
        if (!(queryNorm > 0) || !(norm > 0)) {
            continue;
        }
        const double similarity = dot / (queryNorm * norm);
        if (similarity > 0) {
            kept.push_back({similarity, &example.adjustmentEstimate});
        }
    }
    if (kept.empty()) {
        return averageAdjustmentEstimate;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Neighbour& a, const Neighbour& b) { return a.similarity > b.similarity; });
    if (kept.size() > 8) {
        kept.resize(8);
    }
    double weight = 0;
    for (const Neighbour& n : kept) {
        weight += n.similarity;
    }
    LearnInterpretationAdjustmentEstimate result;
    for (const auto& [key, member] : kSortedEstimateKeys) {
        double sum = 0;
        for (const Neighbour& n : kept) {
            sum += n.similarity * (n.estimate->*member);
        }
        result.*member = sum / weight;
    }
    return result;
}

QByteArray LearnTrainedModelArtifact::encoded() const {
    JsonText json;
    json.beginObject();
    json.key("averageAdjustmentEstimate");
    writeEstimate(json, averageAdjustmentEstimate);
    json.key("profileID");
    json.string(uuidText(profileID));
    json.key("profileName");
    json.string(profileName);
    json.key("skippedExampleCount");
    json.integer(skippedExampleCount);
    json.key("sourceInterpretationIDs");
    json.beginArray();
    for (const QUuid& id : sourceInterpretationIDs) {
        json.string(uuidText(id));
    }
    json.endArray();
    json.key("trainedAt");
    if (!trainedAt.isValid()) {
        throw Error(QStringLiteral("TavrinApp.Encoding"), 2, QStringLiteral("Cannot write an invalid date as JSON"));
    }
    json.string(wholeSecondsUTC(trainedAt).toString(Qt::ISODate));
    json.key("trainedExampleCount");
    json.integer(trainedExampleCount);
    json.key("trainingExamples");
    json.beginArray();
    for (const LearnTrainingArtifactExample& example : trainingExamples) {
        writeExample(json, example);
    }
    json.endArray();
    json.endObject();
    QByteArray text = json.take();
    text.append('\n');
    return text;
}

LearnTrainedModelArtifact LearnTrainedModelArtifact::decode(const QByteArray& data) {
    const QJsonObject object = json::parseObject(data);
    LearnTrainedModelArtifact artifact;
    artifact.profileID = json::requireUuid(object, QStringLiteral("profileID"));
    artifact.profileName = json::requireString(object, QStringLiteral("profileName"));
    artifact.trainedAt = requireDate(object, QStringLiteral("trainedAt"));
    artifact.trainedExampleCount = json::requireInt(object, QStringLiteral("trainedExampleCount"));
    artifact.skippedExampleCount = json::requireInt(object, QStringLiteral("skippedExampleCount"));
    const QString idsKey = QStringLiteral("sourceInterpretationIDs");
    for (const QJsonValue& value : json::requireArray(object, idsKey)) {
        artifact.sourceInterpretationIDs.append(uuidValue(value, idsKey));
    }
    const QString examplesKey = QStringLiteral("trainingExamples");
    const QJsonArray examples = json::requireArray(object, examplesKey);
    artifact.trainingExamples.reserve(examples.size());
    for (const QJsonValue& value : examples) {
        artifact.trainingExamples.append(LearnTrainingArtifactExample::fromJson(json::objectValue(value, examplesKey)));
    }
    artifact.averageAdjustmentEstimate = LearnInterpretationAdjustmentEstimate::fromJson(
        json::requireObject(object, QStringLiteral("averageAdjustmentEstimate")));
    return artifact;
}

LearnTrainedModelArtifact LearnTrainedModelArtifact::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError::fromErrno(QStringLiteral("Unable to read"), path, errno);
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError::fromErrno(QStringLiteral("Unable to read"), path, errno);
    }
    return decode(data);
}

} // namespace tavrin
