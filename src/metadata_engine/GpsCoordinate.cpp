#include "GpsCoordinate.h"

#include "EngineJsonWriter.h"
#include "ExifReading.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace tavrin::engine {
namespace {

// Splits the text into runs of digits and single dots; false when any other character than
// separators (blanks, commas, ';', the degree, minute and second marks, "deg") is present.
bool numberRuns(const std::string& text, std::vector<std::string>& runs, std::vector<char>& separators) {
    std::string current;
    const auto flush = [&](char separator) {
        if (!current.empty()) {
            runs.push_back(current);
            separators.push_back(separator);
            current.clear();
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            current += c;
        } else if (c == ',') {
            flush(',');
        } else if (c == ' ' || c == ';' || c == '\'' || c == '"') {
            flush(' ');
        } else if (text.compare(i, 3, "deg") == 0) {
            flush(' ');
            i += 2;
        } else if (text.compare(i, 2, "\xc2\xb0") == 0) {  // the degree sign in UTF-8
            flush(' ');
            i += 1;
        } else {
            return false;
        }
    }
    flush(' ');
    return true;
}

std::optional<double> number(const std::string& run) {
    if (run.empty() || run.front() == '.' || run.back() == '.' || run.find('.') != run.rfind('.')) {
        return std::nullopt;
    }
    return std::strtod(run.c_str(), nullptr);
}

std::optional<double> fromParts(double degrees, double minutes, double seconds) {
    if (minutes >= 60 || seconds >= 60) {
        return std::nullopt;
    }
    return degrees + minutes / 60 + seconds / 3600;
}

} // namespace

std::optional<double> degreesFromText(const std::string& text) {
    std::vector<std::string> runs;
    std::vector<char> separators;
    if (!numberRuns(text, runs, separators) || runs.empty()) {
        return std::nullopt;
    }
    // Six comma-joined groups where every second one is a fixed-width fraction: three numbers
    // with decimal commas.
    if (runs.size() == 6 && separators[0] == ',' && separators[2] == ',' && separators[4] == ',') {
        const size_t width = runs[1].size();
        bool decimalCommas = width >= 2;
        for (size_t i = 0; i < 6 && decimalCommas; ++i) {
            decimalCommas = runs[i].find('.') == std::string::npos && (i % 2 == 0 || runs[i].size() == width);
        }
        if (decimalCommas) {
            double parts[3];
            for (size_t i = 0; i < 3; ++i) {
                parts[i] = std::strtod((runs[2 * i] + "." + runs[2 * i + 1]).c_str(), nullptr);
            }
            return fromParts(parts[0], parts[1], parts[2]);
        }
        return std::nullopt;
    }
    std::vector<double> values;
    for (const auto& run : runs) {
        const auto v = number(run);
        if (!v) {
            return std::nullopt;
        }
        values.push_back(*v);
    }
    if (values.size() == 1) {
        return values[0];
    }
    if (values.size() == 2) {
        return fromParts(values[0], values[1], 0);
    }
    if (values.size() == 3) {
        return fromParts(values[0], values[1], values[2]);
    }
    return std::nullopt;
}

std::optional<double> gpsCoordinate(const Exiv2::ExifData& exif, const char* valueKey, const char* refKey,
                                    char negativeRef, double limit) {
    const auto* datum = findExif(exif, valueKey);
    if (!datum) {
        return std::nullopt;
    }
    std::optional<double> degrees;
    if (datum->typeId() == Exiv2::asciiString) {
        degrees = degreesFromText(cleanText(datum->toString()));
    } else if (datum->count() >= 1) {
        double sum = 0;
        double scale = 1;
        for (long i = 0; i < std::min<long>(datum->count(), 3); ++i) {
            const auto part = rationalValue(*datum, i);
            if (!part) {
                // Cameras write 0/0 for unknown minutes or seconds; a missing degree is no position.
                if (i == 0) {
                    return std::nullopt;
                }
            } else {
                sum += *part / scale;
            }
            scale *= 60;
        }
        degrees = sum;
    }
    if (!degrees) {
        return std::nullopt;
    }
    const std::string ref = exifText(exif, refKey);
    if (!ref.empty() && std::toupper(static_cast<unsigned char>(ref[0])) == negativeRef) {
        degrees = -*degrees;
    }
    if (!std::isfinite(*degrees) || std::fabs(*degrees) > limit) {
        return std::nullopt;
    }
    return degrees;
}

} // namespace tavrin::engine
