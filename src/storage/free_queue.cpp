#include "storage/free_queue.h"

#include "trace/trace.h"

namespace vm {

namespace {

// An element's header: the next element's address, then the element's size (header included).
uint16_t nextOf(const uint8_t* s, uint16_t e) { return fetchLe16(s, e); }
uint16_t sizeOf(const uint8_t* s, uint16_t e) { return fetchLe16(s, uint32_t(e) + 2); }
void setNext(uint8_t* s, uint16_t e, uint16_t next) { putLe16(s, e, next); }
void setSize(uint8_t* s, uint16_t e, uint16_t size) { putLe16(s, uint32_t(e) + 2, size); }
void setHeader(uint8_t* s, uint16_t e, uint16_t next, uint16_t size) {
  setNext(s, e, next);
  setSize(s, e, size);
}

uint16_t roundUp(uint16_t length) { return uint16_t((length + 3u) & ~3u); }

// Free storage lies in the program area up to the end of the lower writable window, or above
// the anchor up to the top of storage. A block released anywhere else (over the anchor, the
// run-time's data, the prefix, or across the end of storage) would be handed out again and
// written over by whoever took it.
bool insideFreeArea(const uint8_t* s, uint16_t address, uint32_t end) {
  if (address >= kLowerWindowStart && end <= uint32_t(kLowerWindowEnd) + 1) return true;
  return address >= kUpperBlock && end <= rawLe16(s + kPspTopOfStorage);
}

// The headers lie in writable storage, so a program can break the chain. Elements must follow
// in ascending address order: a link that does not lead upward ends the walk, so no chain can
// make it loop.
uint16_t following(const uint8_t* s, uint16_t e) {
  uint16_t next = nextOf(s, e);
  return e != kQueueAnchor && next <= e ? 0 : next;
}

// The upper element at 0xFEBF up to the top of storage, linked behind the last element.
void prepareUpperElement(Machine& m) {
  uint8_t* s = m.s();
  m.upperBlockPrepared = true;
  uint16_t top = rawLe16(s + kPspTopOfStorage);
  if (top < kUpperBlock + 4) return;  // no room for an element
  uint16_t last = kQueueAnchor;
  for (uint16_t e = nextOf(s, kQueueAnchor); e != 0 && e < kUpperBlock; e = following(s, e))
    last = e;
  setHeader(s, kUpperBlock, 0, uint16_t((top - kUpperBlock) & ~3u));
  setNext(s, last, kUpperBlock);
}

}  // namespace

StorageRequest getStorage(Machine& m, uint16_t length) {
  uint8_t* s = m.s();
  trace(m, tpMG1);
  if (!m.upperBlockPrepared) prepareUpperElement(m);
  uint16_t wanted = roundUp(length);
  uint16_t largest = 0;
  if (wanted != 0) {
    for (uint16_t previous = kQueueAnchor, e = nextOf(s, kQueueAnchor); e != 0;
         previous = e, e = following(s, e)) {
      uint16_t size = sizeOf(s, e);
      if (size >= wanted) {
        if (size == wanted) {
          setNext(s, previous, following(s, e));
        } else {
          uint16_t rest = uint16_t(e + wanted);
          setHeader(s, rest, following(s, e), uint16_t(size - wanted));
          setNext(s, previous, rest);
        }
        trace(m, tpMG2);
        return {0, e, wanted};
      }
      if (size > largest) largest = size;
    }
  }
  trace(m, tpMG3);
  return {1, 0, largest};
}

uint8_t freeStorage(Machine& m, uint16_t address, uint16_t length) {
  uint8_t* s = m.s();
  trace(m, tpMF1);
  uint32_t size = roundUp(length);
  uint32_t end = uint32_t(address) + size;
  // A block of no bytes has no room for the header it would be given.
  if (size == 0 || !insideFreeArea(s, address, end)) {
    trace(m, tpMF3);
    return 1;
  }

  // P, the element before the block (or the anchor), and N, the first element at or above it.
  uint16_t p = kQueueAnchor, n = nextOf(s, kQueueAnchor);
  while (n != 0 && n < address) {
    p = n;
    n = following(s, n);
  }
  bool pIsElement = p != kQueueAnchor;
  uint32_t pEnd = pIsElement ? uint32_t(p) + sizeOf(s, p) : 0;

  // Nothing changes unless the block overlaps no free element. The anchor has no extent, so a
  // release into an empty queue links the block as its only element.
  if ((n != 0 && end > n) || (pIsElement && pEnd > address)) {
    trace(m, tpMF3);
    return 1;
  }

  bool joinsP = pIsElement && pEnd == address;
  bool joinsN = n != 0 && end == n;
  if (joinsP && joinsN) {
    setHeader(s, p, following(s, n), uint16_t(sizeOf(s, p) + size + sizeOf(s, n)));
  } else if (joinsP) {
    setSize(s, p, uint16_t(sizeOf(s, p) + size));
  } else if (joinsN) {
    setHeader(s, address, following(s, n), uint16_t(size + sizeOf(s, n)));
    setNext(s, p, address);
  } else {
    setHeader(s, address, n, uint16_t(size));
    setNext(s, p, address);
  }
  trace(m, tpMF2);
  return 0;
}

}  // namespace vm
