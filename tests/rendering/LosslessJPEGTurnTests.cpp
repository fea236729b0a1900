#include "fixtures/ImageFixtures.h"
#include "rendering/LosslessJPEGTurn.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <turbojpeg.h>

using namespace tavrin;
namespace fx = tavrin::fixtures;

namespace {

// libjpeg-turbo's own lossless transform with exact edges and no metadata: the bytes the turn
// must reproduce.
QByteArray turboTurned(const QByteArray& jpeg, int orientation) {
    static const int operations[] = {TJXOP_NONE,       TJXOP_NONE,  TJXOP_HFLIP,      TJXOP_ROT180, TJXOP_VFLIP,
                                     TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};
    tjhandle handle = tjInitTransform();
    tjtransform transform{};
    transform.op = operations[orientation];
    transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const int rc = tjTransform(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                               static_cast<unsigned long>(jpeg.size()), 1, &buffer, &length, &transform,
                               TJFLAG_STOPONWARNING);
    QByteArray result;
    if (rc == 0 && buffer != nullptr) {
        result = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(length));
    }
    tjFree(buffer);
    tjDestroy(handle);
    return result;
}

QByteArray compressedPattern(int width, int height, int subsampling, int quality) {
    const QImage picture = fx::makePhotoLikePattern(width, height).convertToFormat(QImage::Format_RGB888);
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    const int rc = tjCompress2(handle, picture.constBits(), width, static_cast<int>(picture.bytesPerLine()), height,
                               TJPF_RGB, &buffer, &length, subsampling, quality, 0);
    QByteArray result;
    if (rc == 0) {
        result = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(length));
    }
    tjFree(buffer);
    tjDestroy(handle);
    return result;
}

QByteArray bytesOf(const LosslessJPEGTurn::Bytes& bytes) { return QByteArray(bytes.data, bytes.size); }

class LosslessJPEGTurnFileTest : public test::TempDataHomeTest {};

} // namespace

// Every orientation of every layout and edge: the same bytes as libjpeg-turbo's transform, also
// when one workspace serves files of changing sizes one after the other.
TEST(LosslessJPEGTurnTest, TurnsToTheBytesOfTheLibraryTransform) {
    struct Layout {
        const char* name;
        int subsampling;
    };
    const Layout layouts[] = {{"4:4:4", TJSAMP_444}, {"4:2:2", TJSAMP_422}, {"4:2:0", TJSAMP_420},
                              {"4:4:0", TJSAMP_440}, {"4:1:1", TJSAMP_411}, {"grey", TJSAMP_GRAY}};
    // Whole coding units, partial ones on either side, and pictures smaller than one unit.
    const QSize sizes[] = {{64, 48}, {70, 50}, {48, 72}, {72, 40}, {40, 72}, {136, 88}, {8, 8}, {5, 3}, {250, 167}};
    LosslessJPEGTurn workspace;
    int turnedCount = 0;
    int refusedCount = 0;
    for (const Layout& layout : layouts) {
        for (const QSize& size : sizes) {
            const QByteArray jpeg = compressedPattern(size.width(), size.height(), layout.subsampling, 88);
            ASSERT_FALSE(jpeg.isEmpty());
            for (int orientation = 2; orientation <= 8; ++orientation) {
                SCOPED_TRACE(testing::Message() << layout.name << " " << size.width() << "x" << size.height()
                                                << " orientation " << orientation);
                const QByteArray expected = turboTurned(jpeg, orientation);
                const QByteArray actual = bytesOf(workspace.turnUpright(jpeg, orientation));
                EXPECT_EQ(actual.size(), expected.size());
                EXPECT_TRUE(actual == expected);
                (expected.isEmpty() ? refusedCount : turnedCount) += 1;
            }
        }
    }
    // Both kinds of outcome were met.
    EXPECT_GT(turnedCount, 100);
    EXPECT_GT(refusedCount, 20);
}

// Files as cameras and the fixtures write them (EXIF, JFIF density, a larger picture after a
// smaller one and back), and files the library refuses: a truncated one, one that is no JPEG.
TEST_F(LosslessJPEGTurnFileTest, MatchesOnCameraLikeFilesAndRefusesDamagedOnes) {
    LosslessJPEGTurn workspace;
    const QString path = home.path() + QStringLiteral("/camera.jpg");
    for (const QSize size : {QSize(320, 224), QSize(1024, 688), QSize(96, 64)}) {
        for (int orientation = 2; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << size.width() << " orientation " << orientation);
            ASSERT_TRUE(fx::writeJPEG(path, fx::makePhotoLikePattern(size.width(), size.height()), orientation, 92));
            const QByteArray jpeg = workspace.readFile(path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ASSERT_EQ(jpeg, file.readAll());
            const QByteArray expected = turboTurned(jpeg, orientation);
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_TRUE(bytesOf(workspace.turnUpright(jpeg, orientation)) == expected);
        }
    }
    EXPECT_GT(workspace.reservedBytes(), size_t(1024 * 688 * 3));

    const QByteArray whole = compressedPattern(128, 96, TJSAMP_420, 90);
    const QByteArray truncated = whole.left(whole.size() * 2 / 3);
    EXPECT_TRUE(turboTurned(truncated, 6).isEmpty());
    EXPECT_TRUE(workspace.turnUpright(truncated, 6).isEmpty());
    EXPECT_TRUE(workspace.turnUpright(QByteArray("not a picture at all"), 6).isEmpty());
    // Orientations that need no turn give nothing to write.
    EXPECT_TRUE(workspace.turnUpright(whole, 1).isEmpty());
    EXPECT_TRUE(workspace.turnUpright(whole, 9).isEmpty());
    // The workspace still turns after a failure.
    EXPECT_TRUE(bytesOf(workspace.turnUpright(whole, 6)) == turboTurned(whole, 6));
}
