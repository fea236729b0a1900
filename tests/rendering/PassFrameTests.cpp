#include "PassTestImages.h"

#include "rendering/kernels/DevelopPassError.h"
#include "rendering/kernels/ImageBufferPool.h"

#include <algorithm>
#include "rendering/kernels/DevelopColorPass.h"
#include "rendering/DefaultLook.h"
#include "rendering/kernels/DevelopExposurePass.h"
#include "rendering/kernels/DevelopLevelsPass.h"
#include "rendering/kernels/DevelopNoisePass.h"
#include "rendering/kernels/DevelopPresencePass.h"
#include "rendering/kernels/DevelopSharpenPass.h"
#include "rendering/kernels/DevelopTonePass.h"
#include "rendering/kernels/ParallelRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <stdexcept>
#include <vector>

namespace tavrin {
namespace {

using test::makeImage;
using test::makeNoiseImage;
using test::Pixel;

TEST(PassFrame, NeutralValuesReturnTheInputItself) {
    RgbaImagePtr image = makeNoiseImage(7, 5, 1);
    EXPECT_EQ(DevelopExposurePass().apply(image, DefaultLook(0, 0.0).curve()).get(), image.get());
    EXPECT_EQ(DevelopExposurePass().apply(image, DefaultLook(0, -0.0).curve()).get(), image.get());
    EXPECT_EQ(DevelopLevelsPass().apply(image, 0, 0).get(), image.get());
    EXPECT_EQ(DevelopColorPass().apply(image, 0, 1).get(), image.get());
    EXPECT_EQ(DevelopNoisePass().apply(image, 0, 0).get(), image.get());
}

TEST(PassFrame, NeutralRenderTextureIsAPassthroughCopyAtTheOrigin) {
    RgbaImagePtr image = makeNoiseImage(6, 4, 2);
    const PassTexture copy = DevelopTonePass().renderTexture(image, 0, 0);
    ASSERT_NE(copy.texture.get(), image.get());
    EXPECT_EQ(copy.width, 6);
    EXPECT_EQ(copy.height, 4);
    EXPECT_EQ(test::maxDifference(*copy.texture, [&](int x, int y) { return test::pixelAt(*image, x, y); }), 0.0);
}

TEST(PassFrame, OffsetExtentComesBackAtTheOriginWithTheSameSize) {
    RgbaImagePtr image = makeImage(
        9, 3,
        [](int x, int y) {
            return Pixel{x / 10.0, y / 10.0, 0.25, 1};
        },
        40, -12);
    const std::vector<RgbaImagePtr> results = {
        DevelopExposurePass().apply(image, DefaultLook(0, 1).curve()),
        DevelopLevelsPass().apply(image, 5, 0),
        DevelopColorPass().apply(image, 20, 1.2),
        DevelopNoisePass().apply(image, 30, 30),
    };
    for (const auto& result : results) {
        EXPECT_EQ(result->extent(), (PixelRect{0, 0, 9, 3}));
    }
    // The picture is not shifted: pixel (2, 1) of the result comes from pixel (2, 1) of the input.
    EXPECT_FLOAT_EQ(results[0]->pixel(2, 1)[0], 0.4f);
    EXPECT_FLOAT_EQ(results[0]->pixel(2, 1)[1], 0.2f);
}

TEST(PassFrame, EmptyExtentGivesOneTransparentPixel) {
    for (const PixelRect extent : {PixelRect{3, 4, 0, 10}, PixelRect{0, 0, 10, 0}}) {
        RgbaImagePtr empty = RgbaImage::create(extent);
        const std::vector<RgbaImagePtr> results = {
            DevelopExposurePass().apply(empty, DefaultLook(0, 1).curve()),
            DevelopLevelsPass().apply(empty, 5, 5),
            DevelopColorPass().apply(empty, 50, 1),
            DevelopNoisePass().apply(empty, 50, 50),
        };
        for (const auto& result : results) {
            ASSERT_EQ(result->extent(), (PixelRect{0, 0, 1, 1}));
            EXPECT_EQ(test::pixelAt(*result, 0, 0), (Pixel{0, 0, 0, 0}));
        }
    }
}

TEST(PassFrame, ErrorTextsNameThePass) {
    const DevelopColorPassError unavailable(DevelopPassErrorCase::passUnavailable);
    EXPECT_EQ(unavailable.description(), QStringLiteral("CPU color processing is unavailable on this device."));
    EXPECT_EQ(unavailable.domain(), QStringLiteral("TavrinApp.DevelopColorPassError"));
    EXPECT_EQ(unavailable.code(), 0);
    const DevelopTonePassError encoder(DevelopPassErrorCase::computeEncoderUnavailable);
    EXPECT_EQ(encoder.description(), QStringLiteral("Unable to create the CPU tone compute encoder."));
    EXPECT_EQ(encoder.code(), 1);
    EXPECT_EQ(DevelopSharpenPassError(DevelopPassErrorCase::passUnavailable).description(),
              QStringLiteral("CPU sharpen processing is unavailable on this device."));
}

TEST(PassFrame, ImageTooLargeForMemoryIsReportedAsThePassBeingUnavailable) {
    // Nothing is allocated: the size itself cannot be represented.
    EXPECT_THROW(RgbaImage::create(PixelRect{0, 0, 2000000000, 2000000000}), std::bad_alloc);
    // A single row so wide that the kernels' int indices into it would overflow.
    EXPECT_THROW(RgbaImage::create(PixelRect{0, 0, RgbaImage::kMaximumWidth + 1, 1}), std::bad_alloc);
    RgbaImagePtr image = RgbaImage::create(PixelRect{0, 0, 1, 1});
    try {
        runDevelopPass<DevelopLevelsPassError>(image, 1, "DevelopLevelsPass",
                                                       [](ConstImageView, ImageView) { throw std::bad_alloc(); });
        FAIL() << "expected a pass error";
    } catch (const DevelopLevelsPassError& error) {
        EXPECT_EQ(error.errorCase(), DevelopPassErrorCase::passUnavailable);
    }
}

TEST(PassFrame, ParallelRowsCoverEveryRowOnceAndPassOnFailures) {
    for (const int threads : {1, 2, kAllPassThreads}) {
        std::vector<std::atomic<int>> seen(1001);
        parallelForRows(1001, threads, 7, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                seen[static_cast<size_t>(y)].fetch_add(1);
            }
        });
        for (const auto& count : seen) {
            ASSERT_EQ(count.load(), 1);
        }
    }
    EXPECT_THROW(parallelForRows(100, 4, 1,
                                 [](int first, int) {
                                     if (first > 50) {
                                         throw std::runtime_error("row failure");
                                     }
                                 }),
                 std::runtime_error);
}

// A render nobody will see stops at the kernels' next checkpoint, on every thread that runs its
// rows, and a pass run under a flag never set is the pass as ever.
TEST(PassFrame, RowWorkUnderACancellationStopsOnceItIsSet) {
    auto flag = std::make_shared<std::atomic_bool>(false);
    const RowWorkCancellation cancellation(flag);
    std::atomic<int> rows{0};
    EXPECT_THROW(parallelForRows(1000, 2, 1,
                                 [&](int first, int end) {
                                     for (int y = first; y < end; ++y) {
                                         RowWorkCancellation::checkpoint();
                                         if (rows.fetch_add(1) == 10) {
                                             flag->store(true);
                                         }
                                     }
                                 }),
                 RowWorkCancelled);
    EXPECT_LT(rows.load(), 1000);

    flag->store(false);
    RgbaImagePtr image = test::makeNoiseImage(300, 200, 3);
    const RgbaImagePtr expected = DevelopNoisePass().apply(image, 40, 40, 1);
    EXPECT_EQ(test::maxDifference(*DevelopNoisePass().apply(image, 40, 40, 2),
                                  [&](int x, int y) { return test::pixelAt(*expected, x, y); }),
              0.0);
    flag->store(true);
    EXPECT_THROW(DevelopNoisePass().apply(image, 40, 40, 2), RowWorkCancelled);
    EXPECT_THROW(DevelopPresencePass().apply(image, 20, 20, 2), RowWorkCancelled);
}

TEST(PassFrame, ConcurrentRunsOfOnePassObjectGiveTheSameResults) {
    // Renders on several threads share the pass objects, the kernel threads and the buffer pool.
    RgbaImagePtr image = test::makeNoiseImage(97, 61, 17);
    const DevelopNoisePass noise;
    const DevelopSharpenPass sharpen;
    const DevelopTonePass tone;
    auto run = [&](int threads) {
        RgbaImagePtr result = noise.apply(image, 60, 40, threads);
        result = tone.apply(result, -50, 70, threads);
        return sharpen.renderTexture(result, 400, 1.5, 60, 30, threads).texture;
    };
    const RgbaImagePtr expected = run(1);
    std::vector<RgbaImagePtr> results(6);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < results.size(); ++i) {
        workers.emplace_back([&, i] { results[i] = run(i % 2 == 0 ? kAllPassThreads : 2); });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(test::maxDifference(*result, [&](int x, int y) { return test::pixelAt(*expected, x, y); }), 0.0);
    }
}

TEST(PassFrame, PooledBuffersAreReused) {
    ImageBufferPool pool;
    const size_t floats = ImageBufferPool::kMinPooledBytes / sizeof(float) * 2;
    float* first = nullptr;
    {
        PooledBuffer buffer = pool.acquire(floats);
        first = buffer.data();
    }
    EXPECT_EQ(pool.freeBufferCount(), 1u);
    PooledBuffer again = pool.acquire(floats - 100);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(pool.freeBufferCount(), 0u);
    // A buffer far larger than asked for is not handed out for a small request.
    PooledBuffer large = pool.acquire(floats * 4);
    large = PooledBuffer();
    PooledBuffer small = pool.acquire(floats);
    EXPECT_EQ(pool.freeBufferCount(), 1u);
    pool.setMaxFreeBytes(0);
    EXPECT_EQ(pool.freeBufferCount(), 0u);
}

TEST(PassFrame, PoolKeepsThreeOfItsLargestBuffersAndPreparesBuffersAhead) {
    // A base limit of two buffers' worth: the chain's three must still all be kept.
    const size_t floats = ImageBufferPool::kMinPooledBytes / sizeof(float) * 4;
    ImageBufferPool pool(floats * sizeof(float) * 2);
    {
        std::vector<PooledBuffer> buffers;
        for (int i = 0; i < 4; ++i) {
            buffers.push_back(pool.acquire(floats));
        }
    }
    EXPECT_EQ(pool.freeBufferCount(), 3u);
    pool.trim();
    // Beside them a smaller one, as a render's 8-bit picture is.
    {
        std::vector<PooledBuffer> buffers;
        for (int i = 0; i < 3; ++i) {
            buffers.push_back(pool.acquire(floats));
        }
        buffers.push_back(pool.acquire(floats / 4));
    }
    EXPECT_EQ(pool.freeBufferCount(), 4u);
    pool.trim();

    pool.prepare(floats, 2);
    EXPECT_EQ(pool.freeBufferCount(), 1u);
    pool.prepare(floats - 10, 2); // the kept buffer fits: nothing new
    EXPECT_EQ(pool.freeBufferCount(), 1u);
    PooledBuffer taken = pool.acquire(floats);
    EXPECT_EQ(pool.freeBufferCount(), 0u);
    taken.data()[floats - 1] = 1.0f; // the whole size is there
    pool.prepare(16, 2); // small sizes are never kept
    EXPECT_EQ(pool.freeBufferCount(), 0u);
}

// The frames of a slider drag release many small buffers after a full-size render: the full-size
// ones stay for the render that follows the release, the small ones make way.
TEST(PassFrame, ManySmallBuffersNeverPushOutTheLargestOnes) {
    const size_t large = ImageBufferPool::kMinPooledBytes / sizeof(float) * 64;
    const size_t small = ImageBufferPool::kMinPooledBytes / sizeof(float) * 2;
    ImageBufferPool pool(large * sizeof(float) * 20);
    std::vector<float*> largeBuffers;
    {
        std::vector<PooledBuffer> buffers;
        for (int i = 0; i < 3; ++i) {
            buffers.push_back(pool.acquire(large));
            largeBuffers.push_back(buffers.back().data());
        }
    }
    double size = double(small);
    for (size_t i = 0; i < ImageBufferPool::kMaxFreeBuffers; ++i, size *= 1.3) {
        // Sizes too far apart to stand in for each other.
        std::vector<PooledBuffer> buffers;
        buffers.push_back(pool.acquire(size_t(size)));
    }
    EXPECT_EQ(pool.freeBufferCount(), ImageBufferPool::kMaxFreeBuffers);
    std::vector<PooledBuffer> again;
    for (int i = 0; i < 3; ++i) {
        again.push_back(pool.acquire(large));
        EXPECT_NE(std::find(largeBuffers.begin(), largeBuffers.end(), again.back().data()), largeBuffers.end())
            << "a large buffer was given back to the system";
    }
}

TEST(PassFrame, SizesNotMultipleOfAnyBlockAreProcessedToTheLastRowAndColumn) {
    // 131 × 67 is not a multiple of the kernels' pixel blocks or of any row chunking; 1 × 1 and
    // 1 × 5 leave the neighbourhood kernels nothing but repeated or mirrored edge pixels.
    for (const auto& size : {std::pair{131, 67}, std::pair{1, 1}, std::pair{1, 5}}) {
        const int w = size.first, h = size.second;
        RgbaImagePtr image = test::makeFlatImage(w, h, Pixel{0.3, 0.3, 0.3, 1});
        for (const int threads : {1, 3}) {
            const std::vector<RgbaImagePtr> results = {
                DevelopExposurePass().apply(image, DefaultLook(0, 1).curve(), threads),
                DevelopLevelsPass().apply(image, 1, 1, threads),
                DevelopColorPass().apply(image, 0, 1.5, threads),
                DevelopNoisePass().apply(image, 50, 50, threads),
                DevelopTonePass().apply(image, 40, 40, threads),
                DevelopSharpenPass().renderTexture(image, 200, 3, 80, 50, threads).texture,
                DevelopPresencePass().apply(image, 50, 50, threads),
            };
            for (const auto& result : results) {
                ASSERT_EQ(result->extent(), (PixelRect{0, 0, w, h}));
                const float* corner = result->pixel(w - 1, h - 1);
                const float* first = result->pixel(0, 0);
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(corner[c], first[c], 1e-6);
                }
            }
            EXPECT_FLOAT_EQ(results[0]->pixel(w - 1, h - 1)[0], DefaultLook(0, 1)(0.3f));
            // Flat grey: sharpen and presence leave it as it is.
            EXPECT_NEAR(results[5]->pixel(w - 1, h - 1)[0], 0.3f, 1e-6);
            EXPECT_NEAR(results[6]->pixel(w - 1, h - 1)[0], 0.3f, 1e-5);
        }
    }
}

} // namespace
} // namespace tavrin
