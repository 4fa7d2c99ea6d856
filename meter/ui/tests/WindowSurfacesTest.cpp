// The surfaces kept between the windows of successive views.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "meter/resources/ProgramResources.h"
#include "meter/ui/WindowSurfaces.h"
#include "meter/ui/cegui/Bitmap.h"

namespace {

using Ui::WindowSurfaces;

// Each test on a thread of its own: it starts with nothing kept, and what it kept goes with it.
template <class Test>
void onFreshThread(Test test) {
    registerProgramResources();
    // The join holds the caller until the thread has ended, so the bodies of two tests run one
    // after the other.
    std::thread(test).join();
}

TEST(WindowSurfaces, ASurfaceGivenBackIsTakenAgainForItsSizeOnly) {
    onFreshThread([] {
        WindowSurfaces& surfaces = WindowSurfaces::ofThisThread();
        const HBITMAP view = surfaces.take(SIZE{320, 220});
        EXPECT_EQ(cegui::BitmapSize(view), (SIZE{320, 220}));
        surfaces.giveBack(view, SIZE{320, 220});
        // Same width, other height, while the 320 by 220 surface lies kept: a match takes both
        // dimensions.
        const HBITMAP panel = surfaces.take(SIZE{320, 20});
        EXPECT_NE(panel, view);
        EXPECT_EQ(cegui::BitmapSize(panel), (SIZE{320, 20}));
        EXPECT_EQ(surfaces.take(SIZE{320, 220}), view);
        // Taken, it is the caller's: the next of its size is a new one.
        const HBITMAP another = surfaces.take(SIZE{320, 220});
        EXPECT_NE(another, view);
        surfaces.giveBack(view, SIZE{320, 220});
        surfaces.giveBack(another, SIZE{320, 220});
        surfaces.giveBack(panel, SIZE{320, 20});
    });
}

TEST(WindowSurfaces, OnlyTheSurfacesGivenBackLastAreKept) {
    onFreshThread([] {
        WindowSurfaces& surfaces = WindowSurfaces::ofThisThread();
        const auto before = platform::gdi::liveObjectCount();
        std::vector<HBITMAP> taken;
        // One more than keptCount, each with its own height (10x1, 10x2 and so on), so that none
        // can stand in for another and a size names one surface.
        for (std::size_t i = 0; i <= WindowSurfaces::keptCount; ++i) {
            taken.push_back(surfaces.take(SIZE{10, static_cast<LONG>(i + 1)}));
        }
        for (std::size_t i = 0; i < taken.size(); ++i) {
            surfaces.giveBack(taken[i], SIZE{10, static_cast<LONG>(i + 1)});
        }
        // With n for keptCount: n + 1 surfaces were made, and giving back the last pushed out the
        // 10x1 one, which leaves n above the starting count.
        EXPECT_EQ(platform::gdi::liveObjectCount(), before + WindowSurfaces::keptCount)
            << "the one given back first is deleted";
        // 10x2 is now the oldest still kept; taking it makes no new bitmap, so the count stays.
        EXPECT_EQ(surfaces.take(SIZE{10, 2}), taken[1]);
        EXPECT_EQ(platform::gdi::liveObjectCount(), before + WindowSurfaces::keptCount);
        const HBITMAP made = surfaces.take(SIZE{10, 1});
        EXPECT_EQ(platform::gdi::liveObjectCount(), before + WindowSurfaces::keptCount + 1)
            << "none of its size is kept any more";
        // Both were taken and not given back, so the test deletes them itself.
        DeleteObject(made);
        DeleteObject(taken[1]);
    });
}

TEST(WindowSurfaces, EveryPaintBorrowsOneFrameThatGrowsToTheLargestPaint) {
    onFreshThread([] {
        WindowSurfaces& surfaces = WindowSurfaces::ofThisThread();
        const HBITMAP frame = surfaces.frame(SIZE{320, 220});
        EXPECT_EQ(surfaces.frame(SIZE{100, 20}), frame);
        EXPECT_EQ(surfaces.frame(SIZE{320, 220}), frame);
        // Each dimension grows by itself: max(320, 200) by max(220, 240) gives 320x240, and the
        // 320x220 paint after it fits without a new frame.
        const HBITMAP larger = surfaces.frame(SIZE{200, 240});
        EXPECT_EQ(cegui::BitmapSize(larger), (SIZE{320, 240}));
        EXPECT_EQ(surfaces.frame(SIZE{320, 220}), larger);
    });
}

TEST(WindowSurfaces, EachThreadKeepsItsOwn) {
    onFreshThread([] {
        WindowSurfaces& mine = WindowSurfaces::ofThisThread();
        const HBITMAP kept = mine.take(SIZE{4, 4});
        mine.giveBack(kept, SIZE{4, 4});
        HBITMAP other = nullptr;
        // The second thread takes the same size while the first's surface lies kept; since that
        // one still exists, an equal handle could only mean a shared store.
        std::thread([&] {
            other = WindowSurfaces::ofThisThread().take(SIZE{4, 4});
            DeleteObject(other);
        }).join();
        EXPECT_NE(other, kept);
        EXPECT_EQ(mine.take(SIZE{4, 4}), kept);
        DeleteObject(kept);
    });
}

}  // namespace
