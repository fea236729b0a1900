/*
 * Builds small HEIF files in memory and checks what readHeifPrimaryProperties reports for the
 * primary item: its size after crops and turns, and its count of quarter turns. The helpers nest
 * boxes from the inside out. Property boxes go into an ipco container, and an ipma entry
 * associates them with one item. Both sit in iprp inside a meta box, which also holds a pitm box
 * naming item 1, and an ftyp box comes first. The first test runs a table of such files through
 * the reader. The second cuts and inflates a whole file and checks that the reader stays within
 * its bytes and reports only sizes the whole file could give.
 */
#include "core/HeifPrimaryProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tavrin;

namespace {

using HeifBytes = std::vector<unsigned char>;

// Writes the value big-endian, most significant byte first, so 0x01020304 becomes the bytes 1, 2,
// 3, 4.
void appendU32(HeifBytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// Prefixes the content with an 8-byte header: a 32-bit big-endian size that counts the header
// itself, then the first four characters of type, which must have at least four. An ispe box with
// 12 content bytes gets size 20.
HeifBytes heifBox(const char* type, const HeifBytes& content) {
    HeifBytes out(8 + content.size());
    const auto size = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(size >> (24 - 8 * i));
        out[4 + i] = static_cast<unsigned char>(type[i]);
    }
    std::copy(content.begin(), content.end(), out.begin() + 8);
    return out;
}

HeifBytes heifJoin(std::initializer_list<HeifBytes> parts) {
    HeifBytes out;
    for (const HeifBytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The four leading zeros are the full box's version and flags; width and height follow as 32-bit
// values.
HeifBytes ispeBox(uint32_t width, uint32_t height) {
    HeifBytes content{0, 0, 0, 0};
    appendU32(content, width);
    appendU32(content, height);
    return heifBox("ispe", content);
}

// A one-byte irot box whose value is the turn count; only values that fit in a byte survive the
// cast.
HeifBytes irotBox(int turns) { return heifBox("irot", {static_cast<unsigned char>(turns)}); }

// Each clap dimension and offset is written as a numerator over a denominator of 1, and both
// offsets are zero, so the crop is exactly width by height.
HeifBytes clapBox(uint32_t width, uint32_t height) {
    HeifBytes content;
    for (const uint32_t value : {width, 1u, height, 1u, 0u, 1u, 0u, 1u}) {
        appendU32(content, value);
    }
    return heifBox("clap", content);
}

// A file whose meta box names item 1 the primary picture and associates `properties` (1-based
// indices into the property container, in that order) with item `item`.
HeifBytes heifFile(const std::vector<HeifBytes>& properties, const std::vector<unsigned char>& associated,
                   uint16_t item = 1) {
    HeifBytes container;
    for (const HeifBytes& property : properties) {
        container.insert(container.end(), property.begin(), property.end());
    }
    // Version 0 with zero flags, then a count of one entry; in this layout the item ID takes 16
    // bits and each association a single byte.
    HeifBytes ipma{0, 0, 0, 0};
    appendU32(ipma, 1);
    ipma.push_back(static_cast<unsigned char>(item >> 8));
    ipma.push_back(static_cast<unsigned char>(item));
    ipma.push_back(static_cast<unsigned char>(associated.size()));
    for (const unsigned char index : associated) {
        ipma.push_back(index | 0x80);  // essential
    }
    // The meta box is itself a full box, so its content starts with four zero bytes of version and
    // flags; pitm names item 1 with a 16-bit ID.
    const HeifBytes meta = heifBox(
        "meta", heifJoin({HeifBytes{0, 0, 0, 0}, heifBox("pitm", {0, 0, 0, 0, 0, 1}),
                          heifBox("iprp", heifJoin({heifBox("ipco", container), heifBox("ipma", ipma)}))}));
    return heifJoin({heifBox("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0}), meta});
}

HeifPrimaryProperties readHeif(const HeifBytes& bytes) { return readHeifPrimaryProperties(bytes.data(), bytes.size()); }

} // namespace

TEST(HeifPrimaryProperties, SizeAndTurnsFollowTheTransformationsInTheirOrder) {
    struct Case {
        const char* name;
        HeifBytes file;
        bool hasSize;
        long long width, height;
        int quarterTurns;
    };
    // Turns add modulo four: irot 3 then irot 2 gives 5, read as 1, and an odd count swaps width
    // and height. In crop-then-turn, 64x48 crops to 40x30 and then turns to 30x40; in
    // turn-then-crop it turns to 48x64 and then crops to 40x30.
    const std::vector<Case> cases = {
        {"coded size only", heifFile({ispeBox(64, 48)}, {1}), true, 64, 48, 0},
        {"a quarter turn swaps the sides", heifFile({ispeBox(64, 48), irotBox(1)}, {1, 2}), true, 48, 64, 1},
        {"a half turn keeps them", heifFile({ispeBox(64, 48), irotBox(2)}, {1, 2}), true, 64, 48, 2},
        {"turns add up", heifFile({ispeBox(64, 48), irotBox(3), irotBox(2)}, {1, 2, 3}), true, 48, 64, 1},
        {"crop, then turn", heifFile({ispeBox(64, 48), clapBox(40, 30), irotBox(1)}, {1, 2, 3}), true, 30, 40, 1},
        {"turn, then crop", heifFile({ispeBox(64, 48), irotBox(1), clapBox(40, 30)}, {1, 2, 3}), true, 40, 30, 1},
        {"the coded size wherever it is associated", heifFile({irotBox(1), ispeBox(64, 48)}, {1, 2}), true, 48, 64, 1},
        {"another item's properties", heifFile({ispeBox(64, 48), irotBox(1)}, {1, 2}, 2), false, 0, 0, 0},
        {"an index past the properties", heifFile({ispeBox(64, 48)}, {1, 5}), true, 64, 48, 0},
        {"no meta box", heifBox("ftyp", {'h', 'e', 'i', 'c'}), false, 0, 0, 0},
        {"nothing", HeifBytes{}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeifPrimaryProperties read = readHeif(c.file);
        EXPECT_EQ(read.hasSize, c.hasSize);
        // Width and height are compared only when a size is expected, but the turn count is
        // checked in every case, including files with no size.
        if (c.hasSize) {
            EXPECT_EQ(read.width, c.width);
            EXPECT_EQ(read.height, c.height);
        }
        EXPECT_EQ(read.quarterTurns, c.quarterTurns);
    }
}

// Damaged files: every cut of a whole file, and box sizes that claim more than there is, read
// within the bytes (the sanitizer run sees any read past them) and never invent a size.
TEST(HeifPrimaryProperties, DamagedBoxesAreReadWithinTheirBytes) {
    const HeifBytes whole = heifFile({ispeBox(64, 48), clapBox(40, 30), irotBox(1)}, {1, 2, 3});
    // Tries every prefix, from empty to one byte short of the whole file. The allowed sizes are
    // the coded size, the crop, and each of those turned.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const HeifBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const HeifPrimaryProperties read = readHeif(cut);
        EXPECT_TRUE(!read.hasSize || (read.width == 30 && read.height == 40) || (read.width == 64 && read.height == 48) ||
                    (read.width == 48 && read.height == 64) || (read.width == 40 && read.height == 30));
    }
    // A 64-bit box size far past the end, and an association count past its box.
    HeifBytes huge = heifBox("ftyp", {});
    // A size field of 1 says a 64-bit size follows the type, and the eight bytes pushed next give
    // one far past the 16 bytes that exist.
    huge[3] = 1;
    for (const unsigned char byte : {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}) {
        huge.push_back(byte);
    }
    EXPECT_FALSE(readHeif(huge).hasSize);
    HeifBytes overcounted = heifFile({ispeBox(64, 48)}, {1});
    // The entry's association count, before its one index at the end of the file.
    overcounted[overcounted.size() - 2] = 200;
    const HeifPrimaryProperties read = readHeif(overcounted);
    // Whatever the reader makes of the overrun, the only size it may report is the coded 64x48.
    EXPECT_TRUE(!read.hasSize || (read.width == 64 && read.height == 48));
}
