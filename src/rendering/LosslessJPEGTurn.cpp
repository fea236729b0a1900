/*
 * Turns a JPEG upright without decoding its pixels. libjpeg reads the file's DCT coefficients;
 * each 8 × 8 block is then moved and re-signed for the orientation's transform and written out
 * again under the same quantisation. turnHere replaces libjpeg's virtual block array methods with
 * the workspace's own. The decoder's arrays land in one reusable mmap region, and accessTurned
 * fills the encoder's arrays a strip at a time from those source blocks. Layouts that isTurnedHere
 * rejects go to tjTransform instead. Buffers keeps the input, the region and the output between
 * calls, and turnUpright's result points into its output buffer, which the next turn overwrites or
 * reallocates.
 */
#include "rendering/LosslessJPEGTurn.h"

#include "rendering/ImageDecoding.h"

#include <QFile>
#include <QFileInfo>

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include <sys/mman.h>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

// libjpeg leaves its virtual block arrays opaque; the turn supplies arrays of its own: the
// source's blocks, held whole in the workspace, and the turned picture's, made a strip at a time
// as the encoder reads them.
struct jvirt_barray_control {
    // Marks an encoder-side array, which accessBlockArray serves through accessTurned instead of
    // accessSource.
    bool turned = false;
    JDIMENSION rows = 0;     // in blocks, padded to whole coding units
    JDIMENSION columns = 0;
    // The most rows a single access may ask for, as libjpeg declared when requesting the array.
    JDIMENSION maxAccess = 0;
    // Source arrays: the blocks, a pointer to each row, and the rows written so far.
    bool preZero = false;
    JBLOCK* blocks = nullptr;
    std::vector<JBLOCKROW> rowPointers;
    JDIMENSION firstUndefinedRow = 0;
    // Turned arrays: the source component they are made from, the sides a mirror flips about,
    // and the strip handed to the encoder.
    jvirt_barray_control* source = nullptr;
    // Whole coding units across, counted in this component's blocks; a mirror reflects about this
    // width.
    JDIMENSION mirrorColumns = 0;
    JDIMENSION mirrorRows = 0;
    std::vector<JCOEF> strip; // DCTSIZE2 coefficients a block
    // One pointer per strip row into `strip`; this is what accessTurned returns.
    std::vector<JBLOCKROW> stripRows;
};

namespace tavrin {

namespace losslessturn {

// The transforms of the EXIF orientations 2…8, in the order turbojpeg numbers them.
enum class Turn { none, flipH, flipV, transpose, transverse, rot90, rot180, rot270 };

// Maps an EXIF orientation to the transform that makes the picture upright; 1 and anything outside
// 2…8 give none, which turnUpright answers with an empty result.
Turn turnForOrientation(int orientation) {
    switch (orientation) {
    case 2: return Turn::flipH;
    case 3: return Turn::rot180;
    case 4: return Turn::flipV;
    case 5: return Turn::transpose;
    case 6: return Turn::rot90;
    case 7: return Turn::transverse;
    case 8: return Turn::rot270;
    default: return Turn::none;
    }
}

// These four are the transforms of orientations 5…8, the ones that exchange the picture's axes.
bool swapsSides(Turn turn) {
    return turn == Turn::transpose || turn == Turn::transverse || turn == Turn::rot90 || turn == Turn::rot270;
}

int turboOperation(Turn turn) {
    switch (turn) {
    case Turn::flipH: return TJXOP_HFLIP;
    case Turn::flipV: return TJXOP_VFLIP;
    case Turn::transpose: return TJXOP_TRANSPOSE;
    case Turn::transverse: return TJXOP_TRANSVERSE;
    case Turn::rot90: return TJXOP_ROT90;
    case Turn::rot180: return TJXOP_ROT180;
    case Turn::rot270: return TJXOP_ROT270;
    case Turn::none: break;
    }
    return TJXOP_NONE;
}

// Where each coefficient of a turned block comes from, and its sign: a mirror negates the odd
// frequencies along its axis, a transpose swaps the two axes.
struct CoefficientMap {
    // Row-major index of the source coefficient.
    std::array<unsigned char, DCTSIZE2> from{};
    // +1 or −1 for each coefficient.
    std::array<signed char, DCTSIZE2> sign{};
};

CoefficientMap coefficientMap(Turn turn) {
    CoefficientMap map;
    for (int row = 0; row < DCTSIZE; ++row) {
        for (int column = 0; column < DCTSIZE; ++column) {
            const bool transposed = swapsSides(turn);
            // Example for rot90: entry 1 (row 0, column 1) takes source entry 8 (row 1, column 0),
            // and it is negated because column 1 is an odd frequency.
            const int from = transposed ? column * DCTSIZE + row : row * DCTSIZE + column;
            bool negate = false;
            switch (turn) {
            case Turn::flipH:
            case Turn::rot90: negate = (column & 1) != 0; break;
            case Turn::flipV:
            case Turn::rot270: negate = (row & 1) != 0; break;
            case Turn::rot180:
            case Turn::transverse: negate = ((row + column) & 1) != 0; break;
            case Turn::transpose:
            case Turn::none: break;
            }
            map.from[size_t(row * DCTSIZE + column)] = static_cast<unsigned char>(from);
            map.sign[size_t(row * DCTSIZE + column)] = negate ? -1 : 1;
        }
    }
    return map;
}

} // namespace losslessturn

namespace {

using Control = jvirt_barray_control;
using losslessturn::CoefficientMap;
using losslessturn::Turn;
using losslessturn::swapsSides;
using losslessturn::turnForOrientation;
using losslessturn::coefficientMap;
using losslessturn::turboOperation;

// 2 MiB. The region is rounded up to a multiple of this: a request for 5 MiB reserves 6 MiB.
constexpr size_t kHugePage = size_t(2) << 20;

// libjpeg-turbo's own transform: the road for layouts the workspace does not turn itself.
QByteArray turboTurn(const unsigned char* data, size_t size, Turn turn) {
    tjhandle handle = tjInitTransform();
    if (handle == nullptr) {
        return {};
    }
    tjtransform transform{};
    transform.op = turboOperation(turn);
    // PERFECT: refuse rather than drop the partial blocks at an edge; COPYNONE: the EXIF block
    // would still carry the orientation this turn applied.
    transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Warnings fail the transform too, so a damaged file gives no result rather than a partly
    // turned one.
    const int rc = tjTransform(handle, data, static_cast<unsigned long>(size), 1, &buffer, &length, &transform,
                               TJFLAG_STOPONWARNING);
    QByteArray result;
    // Any failure leaves the result empty, which turnUpright returns as no turn.
    if (rc == 0 && buffer != nullptr && length > 0) {
        result = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(length));
    }
    // The buffer belongs to turbojpeg and is freed only after its bytes have been copied.
    tjFree(buffer);
    tjDestroy(handle);
    return result;
}

} // namespace

// The workspace kept between files: the input bytes, the mmap region for source blocks, the
// encoder's output and the per-call turn state.
struct LosslessJPEGTurn::Buffers {
    ~Buffers() {
        releaseRegion();
        // The output comes from realloc, so it is released with free.
        std::free(output);
    }

    void releaseRegion() {
        if (region != nullptr) {
            ::munmap(region, regionBytes);
            region = nullptr;
            regionBytes = 0;
        }
    }

    // Room for the source's blocks, kept for the next file when large enough. Huge pages where
    // the system offers them: the turn reads the blocks down their columns.
    bool reserveRegion(size_t bytes) {
        // The region only grows: a smaller file reuses the larger region already mapped.
        if (bytes <= regionBytes) {
            return true;
        }
        releaseRegion();
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* memory = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            return false;
        }
#ifdef MADV_HUGEPAGE
        ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
        region = memory;
        regionBytes = rounded;
        return true;
    }

    // realloc keeps the bytes already written, which growDestination relies on when the encoder
    // fills the buffer.
    bool reserveOutput(size_t bytes) {
        if (bytes <= outputCapacity) {
            return true;
        }
        auto* grown = static_cast<unsigned char*>(std::realloc(output, bytes));
        if (grown == nullptr) {
            // On failure realloc leaves the old buffer in place, so output and outputCapacity stay
            // valid.
            return false;
        }
        output = grown;
        outputCapacity = bytes;
        return true;
    }

    // readFile's buffer, reused for each file.
    QByteArray input;

    void* region = nullptr;
    size_t regionBytes = 0;
    // One control for each block array the decoder requests; sourceCount counts those in use for
    // the current file.
    std::array<jvirt_barray_control, MAX_COMPONENTS> source{};
    int sourceCount = 0;
    // The encoder's arrays, one for each component, each made from the source array of the same
    // index.
    std::array<jvirt_barray_control, MAX_COMPONENTS> turned{};

    unsigned char* output = nullptr;
    size_t outputCapacity = 0;
    size_t outputSize = 0;

    // Set by turnHere at the start of every call.
    losslessturn::Turn turn = losslessturn::Turn::none;
    losslessturn::CoefficientMap map;
    // libjpeg's own methods, for arrays that are not the workspace's.
    void (*sourceRealize)(j_common_ptr) = nullptr;
    JBLOCKARRAY (*sourceAccess)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean) = nullptr;
    JBLOCKARRAY (*targetAccess)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean) = nullptr;

    // A pointer-range test that tells the workspace's controls apart from arrays libjpeg allocated
    // itself.
    bool owns(const jvirt_barray_control* array) const {
        const auto inside = [array](const std::array<jvirt_barray_control, MAX_COMPONENTS>& set) {
            return array >= set.data() && array < set.data() + set.size();
        };
        return inside(source) || inside(turned);
    }
};

namespace {

using Buffers = LosslessJPEGTurn::Buffers;

// turnHere points client_data at the Buffers on both the decoder and the encoder.
Buffers& buffersOf(j_common_ptr info) { return *static_cast<Buffers*>(info->client_data); }

// The manager comes first, so the info->err pointer libjpeg holds can be cast back to TurnError.
struct TurnError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's error_exit must not return; this jumps back to turnHere's setjmp.
[[noreturn]] void turnErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<TurnError*>(info->err)->jump, 1); }

// Any warning (data that ends early, a corrupt segment) fails the turn: the file then takes the
// decoding road, which reports what it finds.
void turnEmitMessage(j_common_ptr info, int level) {
    // Level −1 is a libjpeg warning; trace messages (0 and above) are ignored.
    if (level < 0) {
        std::longjmp(reinterpret_cast<TurnError*>(info->err)->jump, 1);
    }
}

// Replaces request_virt_barray and only records the array's shape; memory is assigned later in
// realizeArrays. A request beyond MAX_COMPONENTS fails as out of memory.
jvirt_barray_ptr requestBlockArray(j_common_ptr info, int, boolean preZero, JDIMENSION columns, JDIMENSION rows,
                                   JDIMENSION maxAccess) {
    Buffers& buffers = buffersOf(info);
    if (buffers.sourceCount >= MAX_COMPONENTS) {
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    }
    Control& array = buffers.source[size_t(buffers.sourceCount++)];
    // Clears whatever a previous file left in this slot.
    array = Control{};
    array.rows = rows;
    array.columns = columns;
    array.maxAccess = maxAccess;
    array.preZero = preZero != FALSE;
    return &array;
}

void realizeArrays(j_common_ptr info) {
    Buffers& buffers = buffersOf(info);
    buffers.sourceRealize(info); // anything libjpeg asked for itself
    size_t bytes = 0;
    for (int i = 0; i < buffers.sourceCount; ++i) {
        const Control& array = buffers.source[size_t(i)];
        // Example: a 4000 × 3000 4:2:0 file has 500 × 376 luma blocks and 250 × 188 blocks for
        // each chroma component, at 128 bytes a block. That is 36,096,000 bytes, which
        // reserveRegion rounds up to 37,748,736.
        bytes += size_t(array.rows) * array.columns * sizeof(JBLOCK);
    }
    if (!buffers.reserveRegion(bytes)) {
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    }
    // The components are laid end to end in the region, in the order they were requested.
    auto* next = static_cast<JBLOCK*>(buffers.region);
    for (int i = 0; i < buffers.sourceCount; ++i) {
        Control& array = buffers.source[size_t(i)];
        array.blocks = next;
        // No exception may cross libjpeg's frames: a failure is reported as libjpeg's own.
        bool allocated = true;
        try {
            array.rowPointers.resize(array.rows);
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
        if (!allocated) {
            ERREXIT(info, JERR_OUT_OF_MEMORY);
        }
        for (JDIMENSION row = 0; row < array.rows; ++row) {
            array.rowPointers[row] = next + size_t(row) * array.columns;
        }
        // No row has been written yet for this file, so the first access triggers zeroing or a
        // write.
        array.firstUndefinedRow = 0;
        next += size_t(array.rows) * array.columns;
    }
}

JBLOCKARRAY accessSource(j_common_ptr info, Control& array, JDIMENSION start, JDIMENSION count, bool writable) {
    const JDIMENSION end = start + count;
    // Follows libjpeg's own rules: an access must stay within the array and within maxAccess rows.
    if (end > array.rows || count > array.maxAccess || array.blocks == nullptr) {
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    }
    // Rows are zeroed as they are first reached, as libjpeg's own arrays are, so that the
    // decoder fills blocks that are still in the cache.
    if (array.firstUndefinedRow < end) {
        JDIMENSION undefined = array.firstUndefinedRow;
        // A write must not skip unwritten rows; a read may start past them, and only rows from
        // `start` onward are zeroed.
        if (undefined < start) {
            if (writable) {
                ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
            }
            undefined = start;
        }
        if (writable) {
            // Only a write moves the mark, so a read of rows never written zeroes them again on
            // every read.
            array.firstUndefinedRow = end;
        }
        if (array.preZero) {
            for (JDIMENSION row = undefined; row < end; ++row) {
                std::memset(array.rowPointers[row], 0, size_t(array.columns) * sizeof(JBLOCK));
            }
        } else if (!writable) {
            ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
        }
    }
    return array.rowPointers.data() + start;
}

// The rows [start, start + count) of a turned component, made from the source's blocks.
JBLOCKARRAY accessTurned(j_common_ptr info, const Buffers& buffers, Control& array, JDIMENSION start,
                         JDIMENSION count) {
    if (start + count > array.rows || count > array.maxAccess) {
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    }
    // turnHere sets this before the encoder makes its first access.
    const Control& source = *array.source;
    const Turn turn = buffers.turn;
    const CoefficientMap& map = buffers.map;
    const bool transposed = swapsSides(turn);
    const auto copyBlock = [&map](const JBLOCK& from, JBLOCK& to) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            // Example: a source coefficient of 12 with sign −1 lands as −12.
            to[k] = static_cast<JCOEF>(map.sign[size_t(k)] * from[map.from[size_t(k)]]);
        }
    };
    // The source block that lands at (column, row) of the turned component; none past the
    // source's edge (padding the encoder never reads).
    const auto sourceBlock = [&](JDIMENSION column, JDIMENSION row) -> const JBLOCK* {
        long x = 0;
        long y = 0;
        switch (turn) {
        // Example: with 500 mirror columns, turned column 0 reads source column 499.
        case Turn::flipH: x = long(source.mirrorColumns) - 1 - column; y = row; break;
        case Turn::flipV: x = column; y = long(source.mirrorRows) - 1 - row; break;
        case Turn::rot180:
            x = long(source.mirrorColumns) - 1 - column;
            y = long(source.mirrorRows) - 1 - row;
            break;
        case Turn::transpose: x = row; y = column; break;
        // Turned (column 0, row 0) reads source x 0, y mirrorRows − 1: the bottom-left block
        // becomes the top-left, as a clockwise turn requires.
        case Turn::rot90: x = row; y = long(source.mirrorRows) - 1 - column; break;
        case Turn::rot270: x = long(source.mirrorColumns) - 1 - row; y = column; break;
        case Turn::transverse:
            x = long(source.mirrorColumns) - 1 - row;
            y = long(source.mirrorRows) - 1 - column;
            break;
        case Turn::none: x = column; y = row; break;
        }
        if (x < 0 || y < 0 || x >= long(source.columns) || y >= long(source.rows)) {
            return nullptr;
        }
        return &source.rowPointers[size_t(y)][x];
    };
    // Without a swap, a turned row comes from one source row, so the strip is filled row by row.
    if (!transposed) {
        for (JDIMENSION i = 0; i < count; ++i) {
            JBLOCKROW target = array.stripRows[i];
            for (JDIMENSION column = 0; column < array.columns; ++column) {
                if (const JBLOCK* from = sourceBlock(column, start + i)) {
                    copyBlock(*from, target[column]);
                } else {
                    std::memset(target[column], 0, sizeof(JBLOCK));
                }
            }
        }
        // The strip is shared by every call, so each access overwrites the rows the previous call
        // returned.
        return array.stripRows.data();
    }
    // A turned row is a source column: going along the strip a column at a time reads the
    // strip's rows side by side in each source row.
    for (JDIMENSION column = 0; column < array.columns; ++column) {
        for (JDIMENSION i = 0; i < count; ++i) {
            JBLOCK& to = array.stripRows[i][column];
            if (const JBLOCK* from = sourceBlock(column, start + i)) {
                copyBlock(*from, to);
            } else {
                std::memset(to, 0, sizeof(JBLOCK));
            }
        }
    }
    return array.stripRows.data();
}

// One access method serves both the decoder and the encoder. Arrays outside the workspace go back
// to libjpeg's method, saved separately for each of the two structs.
JBLOCKARRAY accessBlockArray(j_common_ptr info, jvirt_barray_ptr pointer, JDIMENSION start, JDIMENSION count,
                             boolean writable) {
    Buffers& buffers = buffersOf(info);
    if (!buffers.owns(pointer)) {
        auto* original = info->is_decompressor ? buffers.sourceAccess : buffers.targetAccess;
        return original(info, pointer, start, count, writable);
    }
    if (pointer->turned) {
        return accessTurned(info, buffers, *pointer, start, count);
    }
    return accessSource(info, *pointer, start, count, writable != FALSE);
}

// The manager comes first, so info->dest can be cast back to TurnDestination.
struct TurnDestination {
    jpeg_destination_mgr manager;
    Buffers* buffers;
};

// Writing starts at the beginning of the output buffer and may use its whole capacity.
void initDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<TurnDestination*>(info->dest);
    Buffers& buffers = *destination->buffers;
    destination->manager.next_output_byte = buffers.output;
    destination->manager.free_in_buffer = buffers.outputCapacity;
}

boolean growDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<TurnDestination*>(info->dest);
    Buffers& buffers = *destination->buffers;
    // libjpeg calls this only when the buffer is full, so the bytes used equal the capacity.
    const size_t used = buffers.outputCapacity;
    // Doubles the buffer, starting at 64 KiB at least. Example: a full 1 MiB buffer grows to 2
    // MiB, and writing resumes at offset 1 MiB.
    if (!buffers.reserveOutput(std::max<size_t>(used * 2, 1 << 16))) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    }
    destination->manager.next_output_byte = buffers.output + used;
    destination->manager.free_in_buffer = buffers.outputCapacity - used;
    return TRUE;
}

void termDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<TurnDestination*>(info->dest);
    Buffers& buffers = *destination->buffers;
    // The encoded size is the capacity minus the space left unwritten.
    buffers.outputSize = buffers.outputCapacity - destination->manager.free_in_buffer;
}

// The layouts turned here: 3-component YCbCr, 8-bit, Huffman-coded sequential, with the luma at
// full resolution over chroma at half or full resolution in each direction (4:4:4, 4:2:2,
// 4:4:0, 4:2:0).
bool isTurnedHere(const jpeg_decompress_struct& source) {
    if (source.num_components != 3 || source.jpeg_color_space != JCS_YCbCr || source.progressive_mode ||
        source.arith_code || source.data_precision != 8) {
        return false;
    }
    const jpeg_component_info& luma = source.comp_info[0];
    // Luma may use sampling factor 1 or 2 in each direction, and both chroma components must use
    // 1. Example: 4:2:0 is luma 2 × 2 over chroma 1 × 1.
    if (luma.h_samp_factor < 1 || luma.h_samp_factor > 2 || luma.v_samp_factor < 1 || luma.v_samp_factor > 2) {
        return false;
    }
    for (int i = 1; i < 3; ++i) {
        if (source.comp_info[i].h_samp_factor != 1 || source.comp_info[i].v_samp_factor != 1) {
            return false;
        }
    }
    return true;
}

// Whether the turn keeps every block: a mirror needs whole coding units along its axis.
bool isExact(const jpeg_decompress_struct& source, Turn turn) {
    // The coding unit is 16 × 16 pixels for 4:2:0 and 8 × 8 for 4:4:4.
    const JDIMENSION unitWidth = JDIMENSION(source.max_h_samp_factor * DCTSIZE);
    const JDIMENSION unitHeight = JDIMENSION(source.max_v_samp_factor * DCTSIZE);
    const bool wholeWidth = source.image_width % unitWidth == 0;
    const bool wholeHeight = source.image_height % unitHeight == 0;
    switch (turn) {
    case Turn::flipH:
    case Turn::rot270: return wholeWidth;
    case Turn::flipV:
    // rot90 mirrors the source vertically. Example: a 4000 × 3000 4:2:0 file has 3000 % 16 = 8, so
    // rot90 is refused, while rot270 is accepted because 4000 % 16 = 0.
    case Turn::rot90: return wholeHeight;
    case Turn::transverse:
    case Turn::rot180: return wholeWidth && wholeHeight;
    case Turn::transpose:
    case Turn::none: return true;
    }
    return true;
}

// turned: the result is in buffers.output. refused: no lossless turn is given. elsewhere: the
// layout is handed to turbojpeg's transform.
enum class Outcome { turned, refused, elsewhere };

Outcome turnHere(Buffers& buffers, const unsigned char* data, size_t size, Turn turn) {
    jpeg_decompress_struct source{};
    jpeg_compress_struct target{};
    TurnError error{};
    TurnDestination destination{};
    jvirt_barray_ptr turnedArrays[MAX_COMPONENTS] = {};
    source.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = turnErrorExit;
    error.manager.emit_message = turnEmitMessage;
    // Both structs share one error manager, so a failure in either one jumps to the same setjmp.
    target.err = &error.manager;
    jpeg_create_decompress(&source);
    jpeg_create_compress(&target);
    // Set before any libjpeg call that can fail. A longjmp lands here, and both structs are
    // destroyed before the turn is refused.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        return Outcome::refused;
    }
    buffers.turn = turn;
    buffers.map = coefficientMap(turn);
    buffers.sourceCount = 0;
    buffers.outputSize = 0;
    source.client_data = &buffers;
    // libjpeg's own methods are saved before the replacements are installed, so arrays outside the
    // workspace can still reach them.
    buffers.sourceRealize = source.mem->realize_virt_arrays;
    buffers.sourceAccess = source.mem->access_virt_barray;
    source.mem->request_virt_barray = requestBlockArray;
    source.mem->realize_virt_arrays = realizeArrays;
    source.mem->access_virt_barray = accessBlockArray;
    jpeg_mem_src(&source, data, static_cast<unsigned long>(size));
    // TRUE makes a tables-only stream an error rather than an accepted header.
    jpeg_read_header(&source, TRUE);
    if (!isTurnedHere(source)) {
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        return Outcome::elsewhere;
    }
    if (!isExact(source, turn)) {
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        return Outcome::refused;
    }
    // Calls requestBlockArray, realizeArrays and accessSource; the arrays it returns are the
    // workspace's source controls.
    jvirt_barray_ptr* sourceArrays = jpeg_read_coefficients(&source);

    // About the size of the source: the blocks are the same, the tables the standard ones.
    if (!buffers.reserveOutput(size + size / 8 + 65536)) {
        ERREXIT1(&target, JERR_OUT_OF_MEMORY, 11);
    }
    destination.buffers = &buffers;
    destination.manager.init_destination = initDestination;
    destination.manager.empty_output_buffer = growDestination;
    destination.manager.term_destination = termDestination;
    target.dest = &destination.manager;
    // Copies the sampling factors and quantisation tables, so the coefficients are written under
    // the same quantisation they were read with.
    jpeg_copy_critical_parameters(&source, &target);
    if (swapsSides(turn)) {
        std::swap(target.image_width, target.image_height);
        for (int i = 0; i < target.num_components; ++i) {
            std::swap(target.comp_info[i].h_samp_factor, target.comp_info[i].v_samp_factor);
        }
        // A coefficient swap needs a matching swap of each quantisation table's entries about its
        // diagonal.
        for (JQUANT_TBL* table : target.quant_tbl_ptrs) {
            if (table == nullptr) {
                continue;
            }
            for (int i = 0; i < DCTSIZE; ++i) {
                for (int j = 0; j < i; ++j) {
                    std::swap(table->quantval[i * DCTSIZE + j], table->quantval[j * DCTSIZE + i]);
                }
            }
        }
    }
    for (int i = 0; i < source.num_components; ++i) {
        Control& from = *sourceArrays[i];
        const jpeg_component_info& component = source.comp_info[i];
        // Example: 4000 pixels wide at 4:2:0 gives 4000 / 16 = 250 units, so 500 luma columns and
        // 250 for each chroma component.
        from.mirrorColumns =
            JDIMENSION(source.image_width / JDIMENSION(source.max_h_samp_factor * DCTSIZE)) * component.h_samp_factor;
        from.mirrorRows =
            JDIMENSION(source.image_height / JDIMENSION(source.max_v_samp_factor * DCTSIZE)) * component.v_samp_factor;
        Control& to = buffers.turned[size_t(i)];
        to.turned = true;
        to.source = &from;
        to.rows = swapsSides(turn) ? from.columns : from.rows;
        to.columns = swapsSides(turn) ? from.rows : from.columns;
        // One coding unit's rows of this component in the turned picture: after a swap, that is
        // its horizontal factor.
        to.maxAccess = JDIMENSION(swapsSides(turn) ? component.h_samp_factor : component.v_samp_factor);
        bool allocated = true;
        try {
            // The strip holds maxAccess rows of the turned width, at DCTSIZE2 coefficients a
            // block.
            to.strip.resize(size_t(to.maxAccess) * to.columns * DCTSIZE2);
            to.stripRows.resize(to.maxAccess);
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
        if (!allocated) {
            ERREXIT(&target, JERR_OUT_OF_MEMORY);
        }
        for (JDIMENSION row = 0; row < to.maxAccess; ++row) {
            to.stripRows[row] = reinterpret_cast<JBLOCKROW>(to.strip.data()) + size_t(row) * to.columns;
        }
        turnedArrays[i] = &to;
    }
    target.client_data = &buffers;
    // Saved before the replacement is installed, for encoder arrays outside the workspace.
    buffers.targetAccess = target.mem->access_virt_barray;
    target.mem->access_virt_barray = accessBlockArray;
    // The encoder then reads its rows through accessBlockArray, which builds them in accessTurned
    // from the source blocks.
    jpeg_write_coefficients(&target, turnedArrays);
    jpeg_finish_compress(&target);
    // The decoder is finished only after the encoder, because the encoder reads the source blocks
    // until jpeg_finish_compress returns.
    jpeg_finish_decompress(&source);
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    return Outcome::turned;
}

} // namespace

LosslessJPEGTurn::LosslessJPEGTurn() : buffers_(std::make_unique<Buffers>()) {}

// Defined here, where Buffers is a complete type, so that std::unique_ptr can delete it.
LosslessJPEGTurn::~LosslessJPEGTurn() = default;

QByteArray LosslessJPEGTurn::readFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        throw ImageDecodingError(QStringLiteral("No image file at %1.").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw ImageDecodingError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    QByteArray& input = buffers_->input;
    const qint64 expected = file.size();
    qint64 filled = 0;
    try {
        // Room for one byte more than the file claims, so that a file that grew is noticed.
        input.resize(qsizetype(expected) + 1);
        for (;;) {
            // Reads until read() returns 0, so the bytes kept are what the file holds now, not
            // what its size first claimed.
            const qint64 read = file.read(input.data() + filled, input.size() - filled);
            if (read < 0) {
                throw ImageDecodingError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
            }
            if (read == 0) {
                break;
            }
            filled += read;
            if (filled == input.size()) {
                // Example: a file claiming 1000 bytes gets 1001 bytes of room; if all 1001 are
                // filled, the buffer grows to 2002 and reading continues.
                input.resize(input.size() * 2);
            }
        }
    } catch (const std::bad_alloc&) {
        throw ImageDecodingError(QStringLiteral("Not enough memory to read %1.").arg(path));
    }
    // Trimmed to the bytes actually read.
    input.resize(qsizetype(filled));
    return input;
}

LosslessJPEGTurn::Bytes LosslessJPEGTurn::turnUpright(const QByteArray& jpeg, int orientation) {
    const Turn turn = turnForOrientation(orientation);
    // Nothing is turned for orientation 1, for values outside 2…8, or for empty input.
    if (turn == Turn::none || jpeg.isEmpty()) {
        return {};
    }
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto size = static_cast<size_t>(jpeg.size());
    Buffers& buffers = *buffers_;
    switch (turnHere(buffers, data, size, turn)) {
    case Outcome::turned:
        return {reinterpret_cast<const char*>(buffers.output), qsizetype(buffers.outputSize)};
    case Outcome::refused:
        // A refused turn is not retried with turbojpeg; the caller gets an empty result.
        return {};
    case Outcome::elsewhere:
        break;
    }
    // Other layouts, such as progressive, greyscale or arithmetic-coded files, go to turbojpeg's
    // lossless transform.
    const QByteArray turned = turboTurn(data, size, turn);
    if (turned.isEmpty() || !buffers.reserveOutput(size_t(turned.size()))) {
        return {};
    }
    // The result is copied into the output buffer, so both routes return bytes that live in the
    // same place.
    std::memcpy(buffers.output, turned.constData(), size_t(turned.size()));
    buffers.outputSize = size_t(turned.size());
    return {reinterpret_cast<const char*>(buffers.output), qsizetype(buffers.outputSize)};
}

size_t LosslessJPEGTurn::reservedBytes() const {
    // The capacity of the three buffers kept between files: the region, the output and the input.
    return buffers_->regionBytes + buffers_->outputCapacity + size_t(buffers_->input.capacity());
}

} // namespace tavrin
