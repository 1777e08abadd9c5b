// Replaces the global allocation functions for the whole test program; they
// count only while a test opens the window, and otherwise behave as usual.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "PuyoTestSupport.hpp"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* allocate(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counts the allocations made while it is alive.
class AllocationWindow {
public:
    AllocationWindow() {
        g_allocations = 0;
        g_counting = true;
    }
    ~AllocationWindow() { g_counting = false; }
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

    [[nodiscard]] long count() const { return g_allocations.load(); }
};

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// The standard library pairs these with the plain delete above, so they must
// come from the same allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

class HeapAllocationTest : public puyotest::BoardFixture {
protected:
    // A filled stage at rest that still has a move, so the frame has nothing
    // to report.
    void restingBoardWithAMove(int stage) {
        for (long seed = 1; seed <= 30; ++seed) {
            srand48(seed);
            board->initGameBoard(layer.get(), stage);
            ASSERT_TRUE(settle());
            if (board->findFirstCombination())
                return;
        }
        FAIL() << "no seed gave a board with a move";
    }
};

TEST_F(HeapAllocationTest, FramesAtRestAllocateNothing) {
    for (const int stage : {1, 31, 46}) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        restingBoardWithAMove(stage);
        // The next sparkle, which starts actions, is then 0.8 s away.
        ASSERT_TRUE(sparkleOnce());
        long allocations = 0;
        {
            AllocationWindow window;
            for (int n = 0; n < 40; ++n)
                board->update(puyotest::frameTime);
            allocations = window.count();
        }
        EXPECT_EQ(allocations, 0);
    }
}

TEST_F(HeapAllocationTest, BoardCheckWithoutNewGemsAllocatesNothing) {
    build(puyotest::cleanTiles, puyotest::quietGems);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j)
            board->getObject(i, j)->setNeedCheck(true);
    }
    long allocations = 0;
    {
        AllocationWindow window;
        board->processCheckCombination();
        allocations = window.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_FALSE(board->needCheckCombination());
}

} // namespace
