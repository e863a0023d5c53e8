// The free-storage queue: first fit with splitting, release with merging and its refusals, the
// upper element prepared by the first request after load, and the trace points of both.
#include "storage/free_queue.h"

#include <utility>
#include <vector>

#include "machine_fixture.h"

namespace vmtest {
namespace {

using Elements = std::vector<std::pair<uint16_t, uint16_t>>;  // address, size

// Each test lays out a queue in machine storage, calls getStorage or freeStorage, and compares the
// whole chain with the expected one, so a damaged link shows up as well as a wrong return code.
class FreeQueueTest : public MachineTest {
 protected:
  // Lays `elements` (ascending) into storage as the queue; the upper element counts as
  // prepared.
  void lay(const Elements& elements) {
    // Without this, the first request would add the upper element to the queue, and the chains
    // expected by the cases would no longer match.
    machine->upperBlockPrepared = true;
    // The anchor has the layout of an element header, link at +0 and size at +2, so the first
    // element is linked in like any later one.
    uint16_t previous = vm::kQueueAnchor;
    for (auto [address, size] : elements) {
      vm::putLe16(s(), previous, address);
      vm::putLe16(s(), address + 2u, size);
      previous = address;
    }
    // Link 0 ends the chain. With no elements, `previous` is still the anchor, which makes the
    // queue empty.
    vm::putLe16(s(), previous, 0);
    vm::putLe16(s(), vm::kQueueAnchor + 2u, 0);
  }
  // The queue as storage holds it, at most 100 elements.
  Elements queue() {
    Elements e;
    // The limit keeps a chain that loops back on itself from hanging the test.
    for (uint16_t a = vm::fetchLe16(s(), vm::kQueueAnchor); a != 0 && e.size() < 100;
         a = vm::fetchLe16(s(), a))
      e.push_back({a, vm::fetchLe16(s(), a + 2u)});
    return e;
  }
};

// Lengths are rounded up to a multiple of 4, and a split takes the front of the element: 21
// becomes 24, the 8-byte element is too small, and 0x2000 gives up 24 of its 64 bytes, leaving 40
// at 0x2018. The exact fit at 0x3000 is not considered. Only the length is rounded, so an address
// may be odd.
TEST_F(FreeQueueTest, GetStorageTakesTheFirstElementLargeEnough) {
  struct Case {
    const char* what;
    Elements before;
    uint16_t length;
    vm::StorageRequest result;
    Elements after;
  } cases[] = {
      {"split, the length rounded up", {{0x4000, 100}}, 5, {0, 0x4000, 8}, {{0x4008, 92}}},
      {"exact fit unlinks", {{0x4008, 92}}, 92, {0, 0x4008, 92}, {}},
      {"too large: the largest size",
       {{0x1000, 100}, {0x2000, 60}},
       200,
       {1, 0, 100},
       {{0x1000, 100}, {0x2000, 60}}},
      {"first fit, not best fit",
       {{0x1000, 8}, {0x2000, 64}, {0x3000, 24}},
       21,
       {0, 0x2000, 24},
       {{0x1000, 8}, {0x2018, 40}, {0x3000, 24}}},
      {"exact fit in the middle keeps the chain",
       {{0x1000, 8}, {0x2000, 64}, {0x3000, 24}},
       64,
       {0, 0x2000, 64},
       {{0x1000, 8}, {0x3000, 24}}},
      {"length 0", {{0x1000, 100}}, 0, {1, 0, 0}, {{0x1000, 100}}},
      {"0xFFFD rounds to 0", {{0x1000, 100}}, 0xFFFD, {1, 0, 0}, {{0x1000, 100}}},
      {"empty queue", {}, 4, {1, 0, 0}, {}},
      {"an unaligned element", {{0x1201, 0x6E00}}, 0x10, {0, 0x1201, 0x10}, {{0x1211, 0x6DF0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay(c.before);
    vm::StorageRequest r = vm::getStorage(*machine, c.length);
    EXPECT_EQ(r.returnCode, c.result.returnCode);
    // A refusal has no address to compare. Its length is still checked: the largest free size, or
    // 0 when the request itself rounds to 0, as 0xFFFD does by wrapping past 16 bits.
    if (r.returnCode == 0) {
      EXPECT_EQ(r.address, c.result.address);
    }
    EXPECT_EQ(r.length, c.result.length);
    EXPECT_EQ(queue(), c.after);
  }
}

// `two` leaves a gap of 16 bytes at 0x1010, so filling it gives one element of 16 + 16 + 16 = 48.
// Touching must be exact: 0xFEBF + 0x100 is 0xFFBF, one byte short of 0xFFC0, so those two stay
// apart. A refusal returns 1 and leaves the chain as it was.
TEST_F(FreeQueueTest, FreeStorageMergesWithTheNeighboursItTouches) {
  const Elements two = {{0x1000, 16}, {0x1020, 16}};
  struct Case {
    const char* what;
    Elements before;
    uint16_t address, length;
    uint8_t result;
    Elements after;
  } cases[] = {
      {"fills the gap exactly", two, 0x1010, 16, 0, {{0x1000, 48}}},
      {"touches the element before", two, 0x1010, 8, 0, {{0x1000, 24}, {0x1020, 16}}},
      {"touches the element after", two, 0x1018, 8, 0, {{0x1000, 16}, {0x1018, 24}}},
      {"touches neither, length rounded",
       two,
       0x1012,
       6,
       0,
       {{0x1000, 16}, {0x1012, 8}, {0x1020, 16}}},
      {"in front of the first", two, 0x0800, 4, 0, {{0x0800, 4}, {0x1000, 16}, {0x1020, 16}}},
      {"in front of the first, touching it", two, 0x0FF0, 16, 0, {{0x0FF0, 32}, {0x1020, 16}}},
      {"behind the last", two, 0x2000, 8, 0, {{0x1000, 16}, {0x1020, 16}, {0x2000, 8}}},
      {"behind the last, touching it", two, 0x1030, 8, 0, {{0x1000, 16}, {0x1020, 24}}},
      {"into an empty queue: the only element", {}, 0x2000, 8, 0, {{0x2000, 8}}},
      {"in the upper area", {{0xFEBF, 0x100}}, 0xFFC0, 0x30, 0, {{0xFEBF, 0x100}, {0xFFC0, 0x30}}},
      {"ends past the next element's start", two, 0x1010, 20, 1, two},
      {"starts inside the element before", two, 0x100C, 4, 1, two},
      {"already free", two, 0x1000, 16, 1, two},
      {"behind the last, starting inside it", two, 0x102C, 8, 1, two},
      {"length 0", two, 0x1010, 0, 1, two},
      {"a length that rounds to 0", two, 0x1010, 0xFFFE, 1, two},
      {"inside the run-time", two, 0x9000, 16, 1, two},
      {"over the queue's anchor", {{0xFEBF, 0x100}}, 0xFEBB, 4, 1, {{0xFEBF, 0x100}}},
      {"the program segment prefix", two, 0x0080, 16, 1, two},
      {"past the end of the lower window", two, 0x8000, 0x80, 1, two},
      {"past the top of storage", {}, 0xFFE0, 0x20, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay(c.before);
    // Marks the four bytes where a header for 0x1010 would go. It is set again for each case,
    // because an earlier release may have written there.
    poke(0x1010, {0xAA, 0xAA, 0xAA, 0xAA});
    EXPECT_EQ(vm::freeStorage(*machine, c.address, c.length), c.result);
    EXPECT_EQ(queue(), c.after);
    if (c.result != 0 && c.address == 0x1010) {
      EXPECT_EQ(peekBe32(0x1010), 0xAAAAAAAAu);  // no header written
    }
  }
}

// The 10 bytes are rounded to 12 on both request and release, so the caller can give back the
// length it asked for.
TEST_F(FreeQueueTest, WhatIsTakenCanBeGivenBack) {
  lay({{0x2000, 0x100}});
  vm::StorageRequest a = vm::getStorage(*machine, 10);
  vm::StorageRequest b = vm::getStorage(*machine, 0x20);
  ASSERT_EQ(a.returnCode | b.returnCode, 0);
  EXPECT_EQ(b.address, 0x200C);
  EXPECT_EQ(vm::freeStorage(*machine, a.address, 10), 0);
  // 0x100 - 12 - 0x20 leaves 0xD4 at 0x202C. The first block does not reach that far, so it stays
  // an element of its own until the second release closes the gap.
  EXPECT_EQ(queue(), (Elements{{0x2000, 12}, {0x202C, 0xD4}}));
  EXPECT_EQ(vm::freeStorage(*machine, b.address, 0x20), 0);
  EXPECT_EQ(queue(), (Elements{{0x2000, 0x100}}));
}

TEST_F(FreeQueueTest, TheFirstRequestAfterLoadPreparesTheUpperElement) {
  // As start-up does it: a request that cannot be met.
  vm::StorageRequest r = vm::getStorage(*machine, 0x8000);
  EXPECT_EQ(r.returnCode, 1);
  EXPECT_EQ(r.length, 0x130);  // 0xFFF0 - 0xFEBF, rounded down to a multiple of 4
  EXPECT_EQ(queue(), (Elements{{0xFEBF, 0x130}}));
  EXPECT_TRUE(machine->upperBlockPrepared);

  // Taken whole, it is not prepared again.
  r = vm::getStorage(*machine, 0x130);
  EXPECT_EQ(r.returnCode, 0);
  EXPECT_EQ(r.address, 0xFEBF);
  EXPECT_EQ(queue(), Elements{});
  // The queue stays empty: preparing the element again would hand out storage that is already
  // taken.
  EXPECT_EQ(vm::getStorage(*machine, 4).returnCode, 1);
  EXPECT_EQ(queue(), Elements{});
}

TEST_F(FreeQueueTest, NoUpperElementWithoutRoomForOne) {
  // 0xFEC2 - 0xFEBF is 3, which rounds down to 0. It has to be set before the first request, which
  // prepares the element.
  vm::rawPutLe16(s() + vm::kPspTopOfStorage, 0xFEC2);
  EXPECT_EQ(vm::getStorage(*machine, 4).returnCode, 1);
  EXPECT_EQ(queue(), Elements{});
}

TEST_F(FreeQueueTest, ABrokenChainEndsTheWalk) {
  // A program has written over a header: the element links to itself.
  lay({{0x1000, 8}});
  vm::putLe16(s(), 0x1000, 0x1000);
  // The walk has to stop at the repeated element and still report its 8 bytes; following the link
  // would never end.
  vm::StorageRequest r = vm::getStorage(*machine, 16);
  EXPECT_EQ(r.returnCode, 1);
  EXPECT_EQ(r.length, 8);
  EXPECT_EQ(vm::freeStorage(*machine, 0x2000, 8), 0);
}

TEST_F(FreeQueueTest, TracePoints) {
  lay({{0x2000, 0x100}});
  struct Case {
    const char* what;
    bool get;
    uint16_t length;
    const char* trace;
  } cases[] = {
      {"granted", true, 8, "MG1@8A00 MG2@8A02"},
      {"refused", true, 0x200, "MG1@8A00 MG3@8A04"},
      {"taken back", false, 8, "MF1@8A06 MF2@8A08"},
      {"refused back", false, 8, "MF1@8A06 MF3@8A0A"},
  };
  // The cases share one queue, so their order matters: the grant takes 8 bytes at 0x2000, 0x200
  // exceeds the 0xF8 left, the release puts the 8 bytes back, and releasing them again is refused
  // because they are already free.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recordTrace();
    if (c.get) {
      vm::getStorage(*machine, c.length);
    } else {
      vm::freeStorage(*machine, 0x2000, c.length);
    }
    EXPECT_EQ(traceNames(tracePassed()), c.trace);
  }
}

}  // namespace
}  // namespace vmtest
