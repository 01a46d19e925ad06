// A callable kept in room of its own: captures live exactly as long as the callable holding
// them, inside or (when too large) on the heap, through copies, moves and reassignment.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/inline_function.h"

namespace {

using Small = engine::InlineFunction<int(int), 32>;

// A capture that counts the copies of itself alive.
struct Tally {
  explicit Tally(int* alive) : alive(alive) { ++*alive; }
  Tally(const Tally& o) noexcept : alive(o.alive) { ++*alive; }
  Tally(Tally&& o) noexcept : alive(o.alive) { ++*alive; }
  Tally& operator=(const Tally&) = delete;
  ~Tally() { --*alive; }
  int* alive;
};

TEST(InlineFunction, CapturesLiveAsLongAsTheirCallableInsideAndOnTheHeap) {
  struct Case {
    const char* name;
    bool large;
  };
  for (const Case c : {Case{"kept inside", false}, Case{"on the heap", true}}) {
    SCOPED_TRACE(c.name);
    int alive = 0;
    {
      Small f;
      if (c.large) {
        std::array<int, 16> pad{};
        pad[3] = 3;
        f = [t = Tally(&alive), pad](int x) { return x + pad[3] + (*t.alive > 0); };
      } else {
        f = [t = Tally(&alive)](int x) { return x + 3 + (*t.alive > 0); };
      }
      EXPECT_EQ(alive, 1);
      Small copy = f;
      EXPECT_EQ(alive, 2);
      Small moved = std::move(f);
      EXPECT_EQ(alive, 2) << "a move takes the capture over";
      EXPECT_FALSE(f);  // NOLINT(bugprone-use-after-move)
      EXPECT_EQ(moved(1), 5);
      EXPECT_EQ(copy(2), 6);
      copy = moved;  // the old capture goes, a copy of the other comes
      EXPECT_EQ(alive, 2);
      copy = nullptr;
      EXPECT_EQ(alive, 1);
      EXPECT_EQ(moved(0), 4);
    }
    EXPECT_EQ(alive, 0) << "every capture destroyed once";
  }
}

TEST(InlineFunction, EmptyOnesReadEmptyAndThrowWhenCalled) {
  const Small none;
  const Small fromEmpty = std::function<int(int)>();
  int (*nullFunction)(int) = nullptr;
  const Small fromNull = nullFunction;
  for (const Small* f : {&none, &fromEmpty, &fromNull}) {
    EXPECT_FALSE(*f);
    EXPECT_THROW((*f)(1), std::bad_function_call);
  }
  const Small fromFunction = std::function<int(int)>([](int x) { return -x; });
  EXPECT_EQ(fromFunction(5), -5);
  static_assert(Small::FitsInside<std::array<char, 32>>());
  static_assert(!Small::FitsInside<std::array<char, 33>>());
}

}  // namespace
