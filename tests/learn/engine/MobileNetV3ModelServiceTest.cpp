/*
 * Tests for MobileNetV3ModelService. They cover the 16 × 16 grey-level fallback used when no
 * usable network is installed, decode failures, and the cosine-to-percent similarity score. They
 * also cover embeddings from small ONNX networks generated at build time. Each fixture test gets
 * its own temporary data home with a resources folder; installNetwork copies a generated network
 * into that folder under the bundled model's name. The static modelLoadCount is checked in several
 * tests, and each check assumes the count starts at zero within that test.
 */
#include "learn/engine/MobileNetV3ModelService.h"

#include "catalog/StorageLayout.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace tavrin;
using tavrin::test::errorOf;
namespace fx = tavrin::fixtures;

namespace {

// Folder of generated test networks, set when the build is configured; empty when they could not
// be generated, which makes installNetwork fail and REQUIRE_NETWORK skip.
const QString kNetworks = QStringLiteral(TAVRIN_TEST_EMBEDDING_NETWORKS);

// Builds an opaque RGB888 picture of one colour, so tests control every channel value exactly.
QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// Members are initialised in declaration order: resourceFolder is built before the resources
// reference binds to its path, and the service is built last.
class MobileNetV3ModelServiceTest : public test::TempDataHomeTest {
protected:
    // Absolute path of a file directly inside the test's temporary home.
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // Installs a generated network as the application's model; false when none could be generated.
    bool installNetwork(const QString& generated) const {
        if (kNetworks.isEmpty()) {
            return false;
        }
        // QFile::copy does not overwrite an existing file, so the target is removed first; this
        // lets a test replace a broken model with a working one.
        const QString target = resources + QStringLiteral("/MobileNetV3Small.onnx");
        QFile::remove(target);
        return QFile::copy(kNetworks + QLatin1Char('/') + generated, target);
    }

    test::EmbeddingResources resourceFolder{home.path() + QStringLiteral("/resources")};
    const QString& resources = resourceFolder.path();
    MobileNetV3ModelService service;
};

// Skips the test when no networks were generated. Otherwise the test stops unless the named
// network could be installed; the check runs at the point of use, so later code in a test sees the
// new model.
#define REQUIRE_NETWORK(name)                                                                                      \
    if (kNetworks.isEmpty()) {                                                                                     \
        GTEST_SKIP() << "python3 with the onnx module (Debian python3-onnx) was not found when the build was "     \
                        "configured, so no test network was generated";                                            \
    }                                                                                                              \
    ASSERT_TRUE(installNetwork(QStringLiteral(name)))

} // namespace

// With no model file, the service must not load anything and instead returns the 256-value
// fallback; a white PNG gives 1.0 everywhere.
TEST_F(MobileNetV3ModelServiceTest, WithoutAModelFilesGetTheGreyLevelFallback) {
    ASSERT_TRUE(fx::writePNG(file(QStringLiteral("white.png")), solid(40, 30, Qt::white)));
    ASSERT_TRUE(fx::writeJPEG(file(QStringLiteral("black.jpg")), solid(30, 40, Qt::black)));

    const Embedding white = service.embedImageFile(file(QStringLiteral("white.png")));
    // 256 values are the 16 × 16 grey thumbnail.
    ASSERT_EQ(white.size(), 256u);
    for (float v : white) {
        EXPECT_NEAR(v, 1.0f, 1e-6f);
    }
    const Embedding black = service.embedImageFile(file(QStringLiteral("black.jpg")));
    ASSERT_EQ(black.size(), 256u);
    for (float v : black) {
        // 1/255 is one grey level, the slack allowed for JPEG compression.
        EXPECT_LE(v, 1.0f / 255);  // JPEG may leave a level of noise
    }
    // Embedding through the fallback leaves the load count at zero, and an explicit load reports
    // the missing resource.
    EXPECT_EQ(MobileNetV3ModelService::modelLoadCount(), 0);
    EXPECT_EQ(errorOf([] { MobileNetV3ModelService::loadModel(); })->description(),
              QStringLiteral("Missing bundled resource MobileNetV3Small.onnx."));
}

TEST_F(MobileNetV3ModelServiceTest, FallbackWeighsChannelsAndSqueezesWidePictures) {
    const struct {
        QColor color;
        float expected;
    } cases[] = {{QColor(255, 0, 0), 0.299f}, {QColor(0, 255, 0), 0.587f}, {QColor(0, 0, 255), 0.114f}};
    for (const auto& c : cases) {
        const Embedding e = MobileNetV3ModelService::fallbackEmbedding(solid(5, 7, c.color));
        ASSERT_EQ(e.size(), 256u);
        EXPECT_NEAR(e[0], c.expected, 1e-6f);
        EXPECT_NEAR(e[255], c.expected, 1e-6f);
    }

    // 160 × 4, white on the left half: every row of the 16 × 16 thumbnail is white then black.
    QImage wide = solid(160, 4, Qt::black);
    // The temporary QPainter ends painting when the statement finishes, before the image is
    // embedded.
    QPainter(&wide).fillRect(0, 0, 80, 4, Qt::white);
    const Embedding e = MobileNetV3ModelService::fallbackEmbedding(wide);
    ASSERT_EQ(e.size(), 256u);
    // Entries are row-major, index = row × 16 + column. Columns 0–7 come from the white half and
    // 8–15 from the black half; for example, row 2 checks indices 32, 39, 40 and 47.
    for (int row = 0; row < 16; ++row) {
        EXPECT_NEAR(e[size_t(row * 16)], 1.0f, 1e-6f);
        EXPECT_NEAR(e[size_t(row * 16 + 7)], 1.0f, 1e-6f);
        EXPECT_NEAR(e[size_t(row * 16 + 8)], 0.0f, 1e-6f);
        EXPECT_NEAR(e[size_t(row * 16 + 15)], 0.0f, 1e-6f);
    }
    // A null image yields an empty embedding rather than a thumbnail.
    EXPECT_TRUE(MobileNetV3ModelService::fallbackEmbedding(QImage()).empty());
}

TEST_F(MobileNetV3ModelServiceTest, UndecodableFilesFailWithCodeOne) {
    const QString text = file(QStringLiteral("notes.jpg"));
    QFile out(text);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not an image");
    out.close();
    // Three ways to fail decoding: text inside a .jpg name, a file that does not exist, and a
    // folder. All must report the same domain, code 1 and a message naming the path.
    for (const QString& path : {text, file(QStringLiteral("missing.png")), home.path()}) {
        const std::optional<Error> error = errorOf([&] { service.embedImageFile(path); });
        // The path is streamed so a failure shows which of the three cases broke.
        ASSERT_TRUE(error) << path.toStdString();
        EXPECT_EQ(error->domain(), QStringLiteral("TavrinApp.MobileNetV3Small"));
        EXPECT_EQ(error->code(), 1);
        EXPECT_EQ(error->description(), QStringLiteral("Unable to decode image at %1.").arg(path));
    }
}

// The score maps cosine similarity from [-1, 1] onto [0, 100]: parallel vectors give 100, opposite
// ones 0, and orthogonal {1,0} and {0,1} give 50. Empty vectors, vectors of different lengths and
// a zero vector on either side all score 0.
TEST(MobileNetV3SimilarityTest, CosineMappedToPercent) {
    const Embedding a{1, 2, 3};
    const Embedding opposite{-1, -2, -3};
    const struct {
        Embedding a;
        Embedding b;
        double expected;
    } cases[] = {
        {a, a, 100},
        {a, Embedding{2, 4, 6}, 100},
        {a, opposite, 0},
        {Embedding{1, 0}, Embedding{0, 1}, 50},
        {Embedding{}, Embedding{}, 0},
        {a, Embedding{1, 2}, 0},
        {Embedding{0, 0, 0}, a, 0},
        {a, Embedding{0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MobileNetV3ModelService::similarityScore(c.a, c.b), c.expected, 1e-9);
    }
}

// The generated network's output for a solid red picture is stored beside it as eight numbers, one
// per line.
TEST_F(MobileNetV3ModelServiceTest, NetworkEmbedsRedGreenBluePlanesOfTheStretchedPicture) {
    REQUIRE_NETWORK("embedding.onnx");
    QFile expectedFile(kNetworks + QStringLiteral("/embedding-red.txt"));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<float> expected;
    for (const QByteArray& line : expectedFile.readAll().split('\n')) {
        // Blank lines, such as the one left by a trailing newline, are skipped.
        if (!line.trimmed().isEmpty()) {
            expected.push_back(line.trimmed().toFloat());
        }
    }
    ASSERT_EQ(expected.size(), 8u);

    // A 300 × 20 picture, far from square, must still give the stored output.
    ASSERT_TRUE(fx::writePNG(file(QStringLiteral("red.png")), solid(300, 20, QColor(255, 0, 0))));
    const Embedding red = service.embedImageFile(file(QStringLiteral("red.png")));
    ASSERT_EQ(red.size(), expected.size());
    for (size_t i = 0; i < red.size(); ++i) {
        EXPECT_NEAR(red[i], expected[i], 1e-5f) << i;
    }
    // embedding() takes an image directly rather than a file.
    const Embedding blue = service.embedding(solid(10, 10, QColor(0, 0, 255)));
    EXPECT_NE(blue, red);
    // The model loads once for both embeddings, and a later loadModel returns it from the
    // installed path without loading again.
    EXPECT_EQ(MobileNetV3ModelService::modelLoadCount(), 1);
    EXPECT_EQ(MobileNetV3ModelService::loadModel()->filePath(), resources + QStringLiteral("/MobileNetV3Small.onnx"));
    EXPECT_EQ(MobileNetV3ModelService::modelLoadCount(), 1);
}

TEST_F(MobileNetV3ModelServiceTest, NetworkWithoutAnEmbeddingOutputFailsWithCodeTwo) {
    REQUIRE_NETWORK("misnamed-output.onnx");
    // Two calls each fail with code 2 while the count stays at 1: a model whose output has the
    // wrong name is still loaded only once.
    for (int i = 0; i < 2; ++i) {
        const std::optional<Error> error = errorOf([&] { service.embedding(solid(8, 8, Qt::gray)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QStringLiteral("TavrinApp.MobileNetV3Small"));
        EXPECT_EQ(error->code(), 2);
        EXPECT_EQ(error->description(), QStringLiteral("MobileNetV3-Small did not return an embedding."));
    }
    EXPECT_EQ(MobileNetV3ModelService::modelLoadCount(), 1);
}

TEST_F(MobileNetV3ModelServiceTest, UnreadableNetworkFallsBackAndIsRetriedLater) {
    QFile broken(resources + QStringLiteral("/MobileNetV3Small.onnx"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a network");
    broken.close();

    // An unreadable model does not make embedding fail; it falls back to the 256-value thumbnail.
    EXPECT_EQ(service.embedding(solid(8, 8, Qt::white)).size(), 256u);
    const std::optional<Error> error = errorOf([] { MobileNetV3ModelService::loadModel(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("OpenCV"));
    // A failed load is not counted and not remembered, so the next call tries again.
    EXPECT_EQ(MobileNetV3ModelService::modelLoadCount(), 0);

    REQUIRE_NETWORK("embedding.onnx");
    // Once a working network is installed, the same service loads it and returns its 8 outputs.
    EXPECT_EQ(service.embedding(solid(8, 8, Qt::white)).size(), 8u);
    EXPECT_EQ(MobileNetV3ModelService::modelLoadCount(), 1);
}

TEST_F(MobileNetV3ModelServiceTest, ConcurrentFirstCallsLoadTheNetworkOnce) {
    REQUIRE_NETWORK("embedding.onnx");
    constexpr int kThreads = 8;
    std::vector<Embedding> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread writes only its own slot in results, and each round builds a new service
        // instance, so a single load shows the model is shared across instances and threads.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                results[size_t(i)] = MobileNetV3ModelService().embedding(solid(64, 48, QColor(200, 120, 40)));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Eight threads making three rounds each still cause exactly one load, and all results match.
    EXPECT_EQ(MobileNetV3ModelService::modelLoadCount(), 1);
    for (const Embedding& e : results) {
        EXPECT_EQ(e.size(), 8u);
        EXPECT_EQ(e, results[0]);
    }
}
