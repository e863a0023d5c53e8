// The 8086 interpreter. Flags are computed as each instruction sets them, including the
// undefined ones where a real 8086's are known (the decimal adjusts, the shifts by CL). One
// instruction is a switch on its opcode after its prefixes.
#include "i8086/processor.h"

#include <array>

namespace vm::i8086 {

namespace {

// Executes 8086 instructions against the registers and memory of a Processor. step() and run()
// wrap it in a Cpu, whose execute() consumes prefixes, switches on the opcode and uses helpers
// that decode operands, compute results and set flags. What must outlive an instruction is kept in
// the Processor; the Cpu adds prefixes, decoded operand and repetition count, which run() resets
// where they could leak into the next instruction. Instruction bytes are taken through the moving
// IP, so decodeModRm() has to come before an immediate is fetched. Software interrupts and divide
// errors both go through interrupt(), which pushes the state that IRET pops.
constexpr uint16_t CF = flag::kCarry, PF = flag::kParity, AF = flag::kAuxiliaryCarry,
                   ZF = flag::kZero, SF = flag::kSign, TF = flag::kTrap, IF = flag::kInterrupt,
                   DF = flag::kDirection, OF = flag::kOverflow;
// The six flags setArithmetic() replaces as a group. TF, IF and DF are left out, so arithmetic
// cannot disturb them.
constexpr uint16_t kArithmeticFlags = CF | PF | AF | ZF | SF | OF;

// Built at compile time. An entry is PF when the byte has an even number of one bits: 0x03 has two
// and gives PF, 0x07 has three and gives 0, and 0x00 counts as even.
constexpr std::array<uint8_t, 256> makeParity() {
  std::array<uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned bits = 0;
    for (unsigned b = v; b; b >>= 1) bits += b & 1;
    t[v] = bits % 2 == 0 ? PF : 0;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kParity = makeParity();

// The flags as FLAGS holds them: the fixed bits set, 3 and 5 clear.
constexpr uint16_t normalFlags(uint16_t v) { return uint16_t((v & 0x0FD5) | 0xF002); }

// One instruction's context: its prefixes and the processor.
struct Cpu {
  Processor& p;
  uint8_t* mem;
  // An index into sregs. Zero cannot mean none, because it is the number of ES.
  int segmentOverride = -1;  // -1: none
  uint8_t repeat = 0;        // 0, 0xF2 or 0xF3
  // Added up by the string instructions and read by run(), so that a long REP uses up the limit by
  // its repetitions.
  uint64_t extraCount = 0;   // repetitions beyond the first of a string instruction

  // Memory.
  uint8_t& byteAt(uint16_t seg, uint16_t off) { return mem[linear(seg, off)]; }
  uint8_t read8(uint16_t seg, uint16_t off) { return byteAt(seg, off); }
  // The offset of the high byte wraps within the segment: a word at offset 0xFFFF takes its high
  // byte from offset 0 of the same segment, not from the next linear address.
  uint16_t read16(uint16_t seg, uint16_t off) {
    return uint16_t(byteAt(seg, off) | byteAt(seg, uint16_t(off + 1)) << 8);
  }
  void write8(uint16_t seg, uint16_t off, uint8_t v) { byteAt(seg, off) = v; }
  // Low byte first, with the same wrap at the end of the segment as read16().
  void write16(uint16_t seg, uint16_t off, uint16_t v) {
    byteAt(seg, off) = uint8_t(v);
    byteAt(seg, uint16_t(off + 1)) = uint8_t(v >> 8);
  }

  // The instruction stream.
  uint8_t fetch8() { return read8(p.sregs[CS], p.ip++); }
  uint16_t fetch16() {
    uint16_t v = read16(p.sregs[CS], p.ip);
    p.ip = uint16_t(p.ip + 2);
    return v;
  }

  // Registers.
  uint16_t& r16(unsigned n) { return p.regs[n & 7]; }
  // Numbers 0-3 are AL CL DL BL, 4-7 are AH CH DH BH: the low two bits choose the word, bit 2 its
  // high byte. This relies on a little-endian host. The masking lets an opcode be passed as it is:
  // 0xB5 gives word 1, byte 1, which is CH.
  uint8_t& r8(unsigned n) { return reinterpret_cast<uint8_t*>(&p.regs[n & 3])[(n >> 2) & 1]; }

  // The stack.
  void push(uint16_t v) {
    // SP moves first, so it points at the word last pushed. From 0 it wraps to 0xFFFE.
    p.regs[SP] = uint16_t(p.regs[SP] - 2);
    write16(p.sregs[SS], p.regs[SP], v);
  }
  uint16_t pop() {
    uint16_t v = read16(p.sregs[SS], p.regs[SP]);
    p.regs[SP] = uint16_t(p.regs[SP] + 2);
    return v;
  }

  // Flags.
  bool flag(uint16_t f) const { return p.flags & f; }
  // Changes a single flag, for instructions that must leave the others alone, such as the rotates.
  void setFlag(uint16_t f, bool on) { p.flags = uint16_t(on ? p.flags | f : p.flags & ~f); }
  // A flag of the group that is missing from `f` ends up clear. The logical operations depend on
  // this to clear CF, OF and AF.
  void setArithmetic(uint16_t f) { p.flags = uint16_t((p.flags & ~kArithmeticFlags) | f); }
  // Sign, zero and parity of a result. Bits above the operand width are ignored, so callers may
  // pass an unmasked sum. Parity looks at the low byte even for words: 0x0100 sets PF although it
  // is not zero.
  template <bool W>
  static uint16_t szp(uint32_t v) {
    uint16_t f = kParity[v & 0xFF];
    if constexpr (W) {
      if ((v & 0xFFFF) == 0) f |= ZF;
      if (v & 0x8000) f |= SF;
    } else {
      if ((v & 0xFF) == 0) f |= ZF;
      if (v & 0x80) f |= SF;
    }
    return f;
  }

  // The ModRM operand.
  uint8_t modrm = 0;
  bool isRegister = false;
  // Set only for a memory operand, and computed once per decode. A read and a later write
  // therefore hit the same place even when the instruction changes a register the address was
  // built from.
  uint16_t eaSegment = 0, eaOffset = 0;

  // An override prefix replaces the default segment. The ES destination of string instructions
  // does not pass through here, as no prefix can move it.
  uint16_t segmentFor(Segment def) { return p.sregs[segmentOverride >= 0 ? segmentOverride : def]; }

  // Reads the ModRM byte and its displacement, leaving IP at the immediate if there is one. It
  // must run once, right after the opcode. Offset sums wrap at 16 bits, so an address never leaves
  // its segment.
  void decodeModRm() {
    modrm = fetch8();
    unsigned mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3) {
      isRegister = true;
      return;
    }
    isRegister = false;
    uint16_t off = 0;
    Segment def = DS;
    switch (rm) {
      case 0: off = uint16_t(p.regs[BX] + p.regs[SI]); break;
      case 1: off = uint16_t(p.regs[BX] + p.regs[DI]); break;
      // Addresses based on BP default to the stack segment; the others default to DS.
      case 2: off = uint16_t(p.regs[BP] + p.regs[SI]), def = SS; break;
      case 3: off = uint16_t(p.regs[BP] + p.regs[DI]), def = SS; break;
      case 4: off = p.regs[SI]; break;
      case 5: off = p.regs[DI]; break;
      case 6:
        // Mod 0 with rm 6 is a plain 16-bit address in DS. [BP] itself has to be encoded as mod 1
        // with a zero displacement.
        if (mod == 0) {
          off = fetch16();
        } else {
          off = p.regs[BP];
          def = SS;
        }
        break;
      case 7: off = p.regs[BX]; break;
    }
    // A byte displacement is signed: 0xFE on a base of 0x0010 gives 0x000E.
    if (mod == 1) off = uint16_t(off + int8_t(fetch8()));
    if (mod == 2) off = uint16_t(off + fetch16());
    eaOffset = off;
    eaSegment = segmentFor(def);
  }
  unsigned regField() const { return (modrm >> 3) & 7; }

  // Byte operands come back zero-extended. Signed users have to convert them, as IMUL and IDIV do.
  template <bool W>
  uint16_t readRm() {
    if (isRegister) return W ? r16(modrm & 7) : r8(modrm & 7);
    return W ? read16(eaSegment, eaOffset) : read8(eaSegment, eaOffset);
  }
  // Writes to the operand decoded last; the byte form drops the high byte of `v`.
  template <bool W>
  void writeRm(uint16_t v) {
    if (isRegister) {
      if (W)
        r16(modrm & 7) = v;
      else
        r8(modrm & 7) = uint8_t(v);
    } else if (W) {
      write16(eaSegment, eaOffset, v);
    } else {
      write8(eaSegment, eaOffset, uint8_t(v));
    }
  }
  template <bool W>
  uint16_t readReg(unsigned n) {
    return W ? r16(n) : r8(n);
  }
  template <bool W>
  void writeReg(unsigned n, uint16_t v) {
    if (W)
      r16(n) = v;
    else
      r8(n) = uint8_t(v);
  }

  // Arithmetic: op 0-7 is ADD OR ADC SBB AND SUB XOR CMP.
  template <bool W>
  uint16_t alu(unsigned op, uint16_t a, uint16_t b) {
    constexpr uint32_t mask = W ? 0xFFFF : 0xFF, sign = W ? 0x8000 : 0x80;
    uint32_t r = 0, carry = 0;
    switch (op) {
      // ADC and SBB differ from ADD and SUB only in loading the old CF, which must happen before
      // setArithmetic() replaces it.
      case 2: carry = flag(CF); [[fallthrough]];
      case 0: {
        r = uint32_t(a) + b + carry;
        uint16_t f = szp<W>(r);
        // The sum is kept in 32 bits so that a carry shows above the mask: as bytes, 0xFF + 0x01
        // is 0x100, which sets CF and returns 0.
        if (r > mask) f |= CF;
        // Signed overflow: both operands have the sign the result lacks. For 0x7F + 0x01 = 0x80
        // both XORs have bit 7 set.
        if ((a ^ r) & (b ^ r) & sign) f |= OF;
        // The XOR of operands and result leaves the carry into bit 4: 0x0F ^ 0x01 ^ 0x10 is 0x1E,
        // so AF is set.
        if ((a ^ b ^ r) & 0x10) f |= AF;
        setArithmetic(f);
        break;
      }
      case 3: carry = flag(CF); [[fallthrough]];
      case 5:
      // CMP computes and returns the same difference as SUB. Leaving the destination unwritten is
      // up to the caller.
      case 7: {
        r = uint32_t(a) - b - carry;
        uint16_t f = szp<W>(r);
        // A borrow wraps the 32-bit difference to a huge value: 0 - 1 is 0xFFFFFFFF, above either
        // mask, so CF is set.
        if (r > mask) f |= CF;
        // A subtraction overflows when the operands differ in sign and the result differs from the
        // first: 0x80 - 0x01 = 0x7F sets OF.
        if ((a ^ b) & (a ^ r) & sign) f |= OF;
        if ((a ^ b ^ r) & 0x10) f |= AF;
        setArithmetic(f);
        break;
      }
      case 1: r = a | b, setArithmetic(szp<W>(r)); break;
      case 4: r = a & b, setArithmetic(szp<W>(r)); break;
      case 6: r = a ^ b, setArithmetic(szp<W>(r)); break;
    }
    return uint16_t(r & mask);
  }

  template <bool W>
  uint16_t incDec(uint16_t a, bool dec) {
    // INC and DEC leave CF alone, but alu() rewrites it, so it is saved and put back. INC of
    // 0xFFFF gives 0 with ZF set and CF as it was.
    bool carry = flag(CF);
    uint16_t r = alu<W>(dec ? 5 : 0, a, 1);
    setFlag(CF, carry);
    return r;
  }

  // Shifts and rotates by `count`: op 0-7 is ROL ROR RCL RCR SHL SHR SETMO SAR.
  template <bool W>
  uint16_t shift(unsigned op, uint16_t v, unsigned count) {
    constexpr uint32_t mask = W ? 0xFFFF : 0xFF, sign = W ? 0x8000 : 0x80;
    constexpr unsigned bits = W ? 16 : 8;
    // A zero count changes neither the value nor the flags.
    if (count == 0) return v;
    uint32_t r = v;
    // The incoming CF matters to RCL and RCR, which rotate it into the operand; the other loops
    // overwrite it on their first pass.
    bool cf = flag(CF);
    switch (op) {
      case 0:
        for (unsigned k = 0; k < count; ++k) {
          cf = r & sign;
          r = ((r << 1) | cf) & mask;
        }
        // Rotates touch CF and OF alone, hence setFlag() rather than setArithmetic().
        setFlag(CF, cf);
        setFlag(OF, bool(r & sign) != cf);
        return uint16_t(r);
      case 1:
        for (unsigned k = 0; k < count; ++k) {
          cf = r & 1;
          r = (r >> 1) | (cf ? sign : 0);
        }
        setFlag(CF, cf);
        // For right rotates OF is the XOR of the two top bits of the result: a byte result of 0x80
        // sets it, 0xC0 does not.
        setFlag(OF, bool((r ^ (r << 1)) & sign));
        return uint16_t(r);
      case 2:
        for (unsigned k = 0; k < count; ++k) {
          // The outgoing bit is held back because the old carry must enter at the other end first.
          // A byte of 0x80 with CF set becomes 0x01 with CF set.
          bool out = r & sign;
          r = ((r << 1) | cf) & mask;
          cf = out;
        }
        setFlag(CF, cf);
        setFlag(OF, bool(r & sign) != cf);
        return uint16_t(r);
      case 3:
        for (unsigned k = 0; k < count; ++k) {
          bool out = r & 1;
          r = (r >> 1) | (cf ? sign : 0);
          cf = out;
        }
        setFlag(CF, cf);
        setFlag(OF, bool((r ^ (r << 1)) & sign));
        return uint16_t(r);
      case 4: {
        for (unsigned k = 0; k < count; ++k) {
          cf = r & sign;
          r = (r << 1) & mask;
        }
        uint16_t f = szp<W>(r);
        if (cf) f |= CF;
        if (bool(r & sign) != cf) f |= OF;
        // AF as if the last step had added the value to itself: a ^ a ^ r is r, so bit 4 of the
        // result is the carry into that bit.
        if (r & 0x10) f |= AF;
        setArithmetic(f);
        return uint16_t(r);
      }
      case 5: {
        bool of = false;
        for (unsigned k = 0; k < count; ++k) {
          // Holds the top bit before the last step. 0x80 shifted once sets OF; after two or more
          // steps the top bit is already 0, so OF ends clear.
          of = r & sign;
          cf = r & 1;
          r >>= 1;
        }
        uint16_t f = szp<W>(r);
        if (cf) f |= CF;
        if (of) f |= OF;
        setArithmetic(f);
        return uint16_t(r);
      }
      case 6: {
        // SETMO: all ones, flags as OR leaves them.
        r = mask;
        setArithmetic(szp<W>(r));
        return uint16_t(r);
      }
      case 7: {
        // Once all bits have passed through, the value is nothing but sign and CF equals it, so
        // further steps change nothing and the count can be capped. OF is absent from the flags
        // below and thus cleared.
        unsigned n = count < bits ? count : bits;
        for (unsigned k = 0; k < n; ++k) {
          cf = r & 1;
          r = (r >> 1) | (r & sign);
        }
        uint16_t f = szp<W>(r);
        if (cf) f |= CF;
        setArithmetic(f);
        return uint16_t(r);
      }
    }
    return uint16_t(r);
  }

  // The displacement is fetched even when the jump is not taken, so that IP moves past it. It
  // counts from the next instruction: 0xEB 0xFE jumps to itself.
  void jumpShort(bool taken) {
    int8_t d = int8_t(fetch8());
    if (taken) p.ip = uint16_t(p.ip + d);
  }

  // The upper three bits choose a test and the lowest bit inverts it. 0x75 arrives as 5: test 2 is
  // ZF, inverted, so it jumps when ZF is clear. Tests 6 and 7 compare SF with OF for signed order.
  bool condition(unsigned c) {
    bool r = false;
    switch (c >> 1) {
      case 0: r = flag(OF); break;
      case 1: r = flag(CF); break;
      case 2: r = flag(ZF); break;
      case 3: r = flag(CF) || flag(ZF); break;
      case 4: r = flag(SF); break;
      case 5: r = flag(PF); break;
      case 6: r = flag(SF) != flag(OF); break;
      case 7: r = flag(ZF) || flag(SF) != flag(OF); break;
    }
    return (c & 1) ? !r : r;
  }

  // IP has already passed the whole instruction, so the handler returns to the one after it, for
  // divide errors as well.
  void raise(uint8_t vector) { interrupt(p, vector); }

  // MUL IMUL DIV IDIV of group F6/F7.
  template <bool W>
  void multiplyDivide(unsigned op, uint16_t src) {
    if constexpr (!W) {
      uint16_t ax = p.regs[AX];
      switch (op) {
        case 4: {
          uint16_t r = uint16_t((ax & 0xFF) * src);
          p.regs[AX] = r;
          uint16_t f = szp<false>(r);
          // CF and OF report that AH holds part of the product; SF, ZF and PF come from the low
          // byte.
          if (r & 0xFF00) f |= CF | OF;
          setArithmetic(f);
          break;
        }
        case 5: {
          int16_t r = int16_t(int8_t(ax) * int8_t(src));
          p.regs[AX] = uint16_t(r);
          uint16_t f = szp<false>(uint16_t(r));
          // CF and OF are set when AL alone does not hold the signed product. 0x40 * 2 is 128,
          // which reads as -128 in a byte, so they are set; -1 * 1 leaves them clear.
          if (r != int8_t(r)) f |= CF | OF;
          setArithmetic(f);
          break;
        }
        case 6: {
          // Tested before a register changes, so a failed DIV leaves AX as it was. The zero test
          // comes first to avoid a host division by zero. 0x0200 / 2 is 0x100, one more than AL
          // can hold, and raises vector 0.
          if (src == 0 || ax / src > 0xFF) return raise(0);
          p.regs[AX] = uint16_t((ax % src) << 8 | ax / src);
          break;
        }
        case 7: {
          int16_t a = int16_t(ax), b = int8_t(src);
          if (b == 0) return raise(0);
          int q = a / b, r = a % b;
          // A repeat prefix on IDIV negates the quotient on the 8086. This precedes the range
          // check, which applies to the negated value.
          if (repeat) q = -q;
          // The range is symmetric: a quotient of -128 raises vector 0 although a byte could hold
          // it.
          if (q > 127 || q < -127) return raise(0);
          // The division truncates toward zero and the remainder takes the sign of the dividend:
          // -7 / 2 gives AL = -3 and AH = -1.
          p.regs[AX] = uint16_t(uint8_t(r) << 8 | uint8_t(q));
          break;
        }
      }
    } else {
      uint32_t dxax = uint32_t(p.regs[DX]) << 16 | p.regs[AX];
      switch (op) {
        case 4: {
          uint32_t r = uint32_t(p.regs[AX]) * src;
          p.regs[AX] = uint16_t(r);
          p.regs[DX] = uint16_t(r >> 16);
          // Unlike the byte form, the word form takes SF, ZF and PF from the high half of the
          // product.
          uint16_t f = szp<true>(r >> 16);
          if (r >> 16) f |= CF | OF;
          setArithmetic(f);
          break;
        }
        case 5: {
          int32_t r = int32_t(int16_t(p.regs[AX])) * int16_t(src);
          p.regs[AX] = uint16_t(r);
          p.regs[DX] = uint16_t(uint32_t(r) >> 16);
          uint16_t f = szp<true>(uint32_t(r) >> 16);
          if (r != int16_t(r)) f |= CF | OF;
          setArithmetic(f);
          break;
        }
        case 6: {
          if (src == 0 || dxax / src > 0xFFFF) return raise(0);
          p.regs[AX] = uint16_t(dxax / src);
          p.regs[DX] = uint16_t(dxax % src);
          break;
        }
        case 7: {
          int32_t a = int32_t(dxax), b = int16_t(src);
          if (b == 0) return raise(0);
          // Done in 64 bits because 0x80000000 / -1 does not fit in 32, which would be undefined
          // on the host.
          int64_t q = int64_t(a) / b, r = int64_t(a) % b;
          if (repeat) q = -q;
          if (q > 32767 || q < -32767) return raise(0);
          p.regs[AX] = uint16_t(q);
          p.regs[DX] = uint16_t(r);
          break;
        }
      }
    }
  }

  // Group F6/F7.
  template <bool W>
  void group3() {
    decodeModRm();
    unsigned op = regField();
    uint16_t v = readRm<W>();
    switch (op) {
      case 0:
      // TEST is the one operation of this group with an immediate, so it is fetched here, after
      // the displacement. The result is dropped and the flags stay.
      case 1: alu<W>(4, v, W ? fetch16() : fetch8()); break;
      case 2: writeRm<W>(uint16_t(~v)); break;
      // NEG is 0 - v, so CF is set unless v is 0, and a byte of 0x80 stays 0x80 with OF set.
      case 3: writeRm<W>(alu<W>(5, 0, v)); break;
      default: multiplyDivide<W>(op, v); break;
    }
  }

  // Group FE/FF. The byte form knows INC and DEC; its other encodings act on a byte as the
  // word form does on a word, and FE 38 nn is the host trap.
  template <bool W>
  void group45() {
    // The ModRM byte is looked at without moving IP, so that an ordinary encoding can still be
    // decoded below.
    if (!W && read8(p.sregs[CS], p.ip) == kTrapModRm) {
      p.ip = uint16_t(p.ip + 1);
      uint8_t number = fetch8();
      // Recorded before the bus is called, and IP is already past the number, so the handler sees
      // both and may redirect IP. Without a bus the trap stops the processor.
      p.lastTrap = number;
      if (p.bus)
        p.bus->trap(p, number);
      else
        p.stop = true;
      return;
    }
    decodeModRm();
    unsigned op = regField();
    switch (op) {
      case 0: writeRm<W>(incDec<W>(readRm<W>(), false)); break;
      case 1: writeRm<W>(incDec<W>(readRm<W>(), true)); break;
      case 2: {
        // Read before the push, which moves SP and may overwrite the operand in memory.
        uint16_t target = readRm<W>();
        push(p.ip);
        p.ip = target;
        break;
      }
      case 3: {
        uint16_t off = read16(eaSegment, eaOffset), seg = read16(eaSegment, uint16_t(eaOffset + 2));
        // CS goes first so that IP ends on top, where a far return pops it first.
        push(p.sregs[CS]);
        push(p.ip);
        p.sregs[CS] = seg;
        p.ip = off;
        break;
      }
      case 4: p.ip = readRm<W>(); break;
      case 5: {
        uint16_t off = read16(eaSegment, eaOffset), seg = read16(eaSegment, uint16_t(eaOffset + 2));
        p.sregs[CS] = seg;
        p.ip = off;
        break;
      }
      case 6:
      case 7: {
        // PUSH: a push of SP pushes the value it has after the decrement.
        if (isRegister && (modrm & 7) == SP) {
          p.regs[SP] = uint16_t(p.regs[SP] - 2);
          write16(p.sregs[SS], p.regs[SP], p.regs[SP]);
        } else {
          push(readRm<W>());
        }
        break;
      }
    }
  }

  // A repeated forward move whose source and destination wrap neither within their segments
  // nor at 1 MiB, byte after byte in ascending order as the 8086 moves them (so an overlap
  // repeats the leading bytes as it does there). False when it does not apply.
  template <bool W>
  bool repeatedMoveInOneRun(uint16_t srcSeg) {
    // Held in 32 bits: 0xFFFF words are 0x1FFFE bytes, which must fail the limit test instead of
    // wrapping into it.
    uint32_t bytes = uint32_t(p.regs[CX]) * (W ? 2 : 1);
    uint32_t from = linear(srcSeg, p.regs[SI]), to = linear(p.sregs[ES], p.regs[DI]);
    if (p.regs[SI] + bytes > 0x10000 || p.regs[DI] + bytes > 0x10000 ||
        from + bytes > kMemorySize || to + bytes > kMemorySize)
      return false;
    const uint8_t* s = mem + from;
    uint8_t* d = mem + to;
    // Not replaceable by memmove. With SI = 0, DI = 1 and CX = 3, the byte move spreads byte 0
    // over bytes 1 to 3, which programs use to fill memory.
    for (uint32_t k = 0; k < bytes; ++k) d[k] = s[k];
    // run() counts one for the instruction itself, so only the rest is added. CX = 0 adds nothing,
    // moves nothing and still returns true.
    if (p.regs[CX] > 1) extraCount += p.regs[CX] - 1u;
    p.regs[SI] = uint16_t(p.regs[SI] + bytes);
    p.regs[DI] = uint16_t(p.regs[DI] + bytes);
    p.regs[CX] = 0;
    return true;
  }

  // String instructions, with their repetition.
  template <bool W>
  void stringOp(uint8_t op) {
    int delta = flag(DF) ? -(W ? 2 : 1) : (W ? 2 : 1);
    uint16_t srcSeg = segmentFor(DS);
    // CMPS and SCAS are the string instructions whose repetition also depends on ZF.
    bool compare = op == 0xA6 || op == 0xA7 || op == 0xAE || op == 0xAF;
    // The block move updates the registers and extraCount itself. Backward moves and those that
    // would wrap take the loop below.
    if (repeat && (op & ~1) == 0xA4 && delta > 0 && repeatedMoveInOneRun<W>(srcSeg)) return;
    uint64_t n = 0;
    for (;;) {
      if (repeat) {
        // Tested before the first pass, so a repeated instruction with CX = 0 touches no memory,
        // register or flag.
        if (p.regs[CX] == 0) break;
      }
      switch (op & ~1) {
        case 0xA4:
          if (W)
            write16(p.sregs[ES], p.regs[DI], read16(srcSeg, p.regs[SI]));
          else
            write8(p.sregs[ES], p.regs[DI], read8(srcSeg, p.regs[SI]));
          p.regs[SI] = uint16_t(p.regs[SI] + delta);
          p.regs[DI] = uint16_t(p.regs[DI] + delta);
          break;
        case 0xA6: {
          uint16_t a = W ? read16(srcSeg, p.regs[SI]) : read8(srcSeg, p.regs[SI]);
          uint16_t b = W ? read16(p.sregs[ES], p.regs[DI]) : read8(p.sregs[ES], p.regs[DI]);
          // The source is compared with the destination, so the flags read as source minus
          // destination.
          alu<W>(7, a, b);
          p.regs[SI] = uint16_t(p.regs[SI] + delta);
          p.regs[DI] = uint16_t(p.regs[DI] + delta);
          break;
        }
        case 0xAA:
          if (W)
            write16(p.sregs[ES], p.regs[DI], p.regs[AX]);
          else
            write8(p.sregs[ES], p.regs[DI], uint8_t(p.regs[AX]));
          p.regs[DI] = uint16_t(p.regs[DI] + delta);
          break;
        case 0xAC:
          if (W)
            p.regs[AX] = read16(srcSeg, p.regs[SI]);
          else
            r8(0) = read8(srcSeg, p.regs[SI]);
          p.regs[SI] = uint16_t(p.regs[SI] + delta);
          break;
        case 0xAE: {
          uint16_t b = W ? read16(p.sregs[ES], p.regs[DI]) : read8(p.sregs[ES], p.regs[DI]);
          alu<W>(7, W ? p.regs[AX] : uint8_t(p.regs[AX]), b);
          p.regs[DI] = uint16_t(p.regs[DI] + delta);
          break;
        }
      }
      // Without a repeat prefix one element is handled and CX is not touched.
      if (!repeat) return;
      ++n;
      // CX drops before ZF is tested, so the element that ends a search is counted too: starting
      // at CX = 5, a REPE compare that differs at the second element leaves CX = 3.
      p.regs[CX] = uint16_t(p.regs[CX] - 1);
      // 0xF3 goes on while ZF is set, 0xF2 while it is clear. The other string instructions repeat
      // alike under both.
      if (compare && flag(ZF) != (repeat == 0xF3)) break;
    }
    if (n > 1) extraCount += n - 1;
  }

  void execute();
};

// Runs one instruction including its prefixes. The caller must provide a Cpu whose override and
// repeat are at their defaults, because they are set here but not cleared.
void Cpu::execute() {
  uint8_t op;
  for (;;) {
    op = fetch8();
    switch (op) {
      // `continue` goes on to the next byte, while an opcode that is no prefix reaches the break
      // below. Of several segment prefixes the last one wins.
      case 0x26: segmentOverride = ES; continue;
      case 0x2E: segmentOverride = CS; continue;
      case 0x36: segmentOverride = SS; continue;
      case 0x3E: segmentOverride = DS; continue;
      case 0xF0:
      case 0xF1: continue;  // LOCK
      case 0xF2:
      // Kept for whatever opcode follows, since IDIV reads it as well as the string instructions.
      case 0xF3: repeat = op; continue;
    }
    break;
  }

  switch (op) {
    // ALU: r/m,reg  reg,r/m  AL,imm  AX,imm for each of the eight operations.
    case 0x00:
    case 0x08:
    case 0x10:
    case 0x18:
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38: {
      decodeModRm();
      // Bits 3-5 of the opcode are the alu() operation: 0x28 >> 3 is 5, SUB. The order matters for
      // subtraction: r/m minus reg.
      uint16_t r = alu<false>(op >> 3, readRm<false>(), readReg<false>(regField()));
      // Operation 7 is CMP, which sets flags and must not store.
      if ((op >> 3) != 7) writeRm<false>(r);
      break;
    }
    case 0x01:
    case 0x09:
    case 0x11:
    case 0x19:
    case 0x21:
    case 0x29:
    case 0x31:
    case 0x39: {
      decodeModRm();
      uint16_t r = alu<true>(op >> 3, readRm<true>(), readReg<true>(regField()));
      if ((op >> 3) != 7) writeRm<true>(r);
      break;
    }
    case 0x02:
    case 0x0A:
    case 0x12:
    case 0x1A:
    case 0x22:
    case 0x2A:
    case 0x32:
    case 0x3A: {
      decodeModRm();
      // The reversed direction: reg is the first operand and the destination.
      uint16_t r = alu<false>(op >> 3, readReg<false>(regField()), readRm<false>());
      if ((op >> 3) != 7) writeReg<false>(regField(), r);
      break;
    }
    case 0x03:
    case 0x0B:
    case 0x13:
    case 0x1B:
    case 0x23:
    case 0x2B:
    case 0x33:
    case 0x3B: {
      decodeModRm();
      uint16_t r = alu<true>(op >> 3, readReg<true>(regField()), readRm<true>());
      if ((op >> 3) != 7) writeReg<true>(regField(), r);
      break;
    }
    case 0x04:
    case 0x0C:
    case 0x14:
    case 0x1C:
    case 0x24:
    case 0x2C:
    case 0x34:
    case 0x3C: {
      uint16_t r = alu<false>(op >> 3, uint8_t(p.regs[AX]), fetch8());
      if ((op >> 3) != 7) r8(0) = uint8_t(r);
      break;
    }
    case 0x05:
    case 0x0D:
    case 0x15:
    case 0x1D:
    case 0x25:
    case 0x2D:
    case 0x35:
    case 0x3D: {
      uint16_t r = alu<true>(op >> 3, p.regs[AX], fetch16());
      if ((op >> 3) != 7) p.regs[AX] = r;
      break;
    }

    case 0x06:
    case 0x0E:
    case 0x16:
    // The opcode holds the segment number: 0x1E >> 3 is 3, DS. In the pops below 0x0F is POP CS,
    // which the 8086 carries out.
    case 0x1E: push(p.sregs[op >> 3]); break;
    case 0x07:
    case 0x0F:
    case 0x17:
    case 0x1F: p.sregs[op >> 3] = pop(); break;

    case 0x27: {  // DAA
      uint8_t al = r8(0), old = al;
      bool cf = flag(CF), af = flag(AF);
      uint16_t f = 0;
      // Packed BCD 0x79 + 0x35 leaves AL = 0xAE. The low digit is above 9, so 6 is added to give
      // 0xB4; 0xAE is above 0x99, so 0x60 is added to give 0x14 with CF set: 114.
      if ((al & 0x0F) > 9 || af) {
        al = uint8_t(al + 6);
        f |= AF;
      }
      // The high digit is judged by AL before the low adjustment. With AF set on entry the limit
      // is 0x9F instead of 0x99.
      if (old > (af ? 0x9F : 0x99) || cf) {
        al = uint8_t(al + 0x60);
        f |= CF;
      }
      r8(0) = al;
      f |= szp<false>(al);
      if (!(old & 0x80) && (al & 0x80)) f |= OF;
      setArithmetic(f);
      break;
    }
    case 0x2F: {  // DAS
      uint8_t al = r8(0), old = al;
      bool cf = flag(CF), af = flag(AF);
      uint16_t f = 0;
      // BCD 0x42 - 0x17 leaves 0x2B with AF set. Taking 6 away gives 0x25, and since 0x2B is below
      // the upper limit the high digit stays.
      if ((al & 0x0F) > 9 || af) {
        al = uint8_t(al - 6);
        f |= AF;
      }
      if (old > (af ? 0x9F : 0x99) || cf) {
        al = uint8_t(al - 0x60);
        f |= CF;
      }
      r8(0) = al;
      f |= szp<false>(al);
      if ((old & 0x80) && !(al & 0x80)) f |= OF;
      setArithmetic(f);
      break;
    }
    case 0x37:
    case 0x3F: {  // AAA, AAS
      uint8_t al = r8(0);
      uint16_t f = 0;
      // After 0x08 + 0x09 AL is 0x11 with AF set: adding 6 gives 0x17, so AL becomes 7 and AH goes
      // up by one. AH is changed separately so that no carry out of AL reaches it.
      if ((al & 0x0F) > 9 || flag(AF)) {
        if (op == 0x37) {
          al = uint8_t(al + 6);
          r8(4) = uint8_t(r8(4) + 1);
        } else {
          al = uint8_t(al - 6);
          r8(4) = uint8_t(r8(4) - 1);
        }
        f = AF | CF;
      }
      // SF, ZF and PF describe the adjusted AL before its high digit is cleared on the next line.
      f |= szp<false>(al);
      r8(0) = al & 0x0F;
      setArithmetic(f);
      break;
    }

    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x47: r16(op) = incDec<true>(r16(op), false); break;
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F: r16(op) = incDec<true>(r16(op), true); break;
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x55:
    case 0x56:
    case 0x57: push(r16(op)); break;
    case 0x54:
      // push() would store the value SP had before the decrement. From SP = 0x0100, the word
      // stored here is 0x00FE.
      p.regs[SP] = uint16_t(p.regs[SP] - 2);
      write16(p.sregs[SS], p.regs[SP], p.regs[SP]);
      break;
    // For 0x5C, POP SP, the popped word replaces the incremented SP.
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x5F: r16(op) = pop(); break;

    // 0x60-0x6F repeat the conditional jumps on the 8086.
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B:
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x78:
    case 0x79:
    case 0x7A:
    case 0x7B:
    case 0x7C:
    case 0x7D:
    case 0x7E:
    case 0x7F: jumpShort(condition(op & 0x0F)); break;

    case 0x80:
    case 0x82: {
      decodeModRm();
      uint16_t r = alu<false>(regField(), readRm<false>(), fetch8());
      if (regField() != 7) writeRm<false>(r);
      break;
    }
    case 0x81: {
      decodeModRm();
      uint16_t r = alu<true>(regField(), readRm<true>(), fetch16());
      if (regField() != 7) writeRm<true>(r);
      break;
    }
    case 0x83: {
      decodeModRm();
      // The immediate byte is sign-extended to a word, so 0xFF stands for 0xFFFF: adding it
      // subtracts one.
      uint16_t r = alu<true>(regField(), readRm<true>(), uint16_t(int8_t(fetch8())));
      if (regField() != 7) writeRm<true>(r);
      break;
    }
    case 0x84: decodeModRm(), alu<false>(4, readRm<false>(), readReg<false>(regField())); break;
    case 0x85: decodeModRm(), alu<true>(4, readRm<true>(), readReg<true>(regField())); break;
    case 0x86: {
      decodeModRm();
      // Both values are read before either is written. If reg is part of the address, as in XCHG
      // BL,[BX], the store still goes to the address decoded earlier.
      uint16_t a = readRm<false>(), b = readReg<false>(regField());
      writeReg<false>(regField(), a);
      writeRm<false>(b);
      break;
    }
    case 0x87: {
      decodeModRm();
      uint16_t a = readRm<true>(), b = readReg<true>(regField());
      writeReg<true>(regField(), a);
      writeRm<true>(b);
      break;
    }
    case 0x88: decodeModRm(), writeRm<false>(readReg<false>(regField())); break;
    case 0x89: decodeModRm(), writeRm<true>(readReg<true>(regField())); break;
    case 0x8A: decodeModRm(), writeReg<false>(regField(), readRm<false>()); break;
    case 0x8B: decodeModRm(), writeReg<true>(regField(), readRm<true>()); break;
    case 0x8C: decodeModRm(), writeRm<true>(p.sregs[regField() & 3]); break;
    case 0x8D:
      decodeModRm();
      // Takes the offset alone: memory is not read and a segment prefix has no effect.
      r16(regField()) = eaOffset;
      break;
    case 0x8E: decodeModRm(), p.sregs[regField() & 3] = readRm<true>(); break;
    case 0x8F: {
      // The operand's address is formed before SP moves, the value stored after.
      uint16_t v = read16(p.sregs[SS], p.regs[SP]);
      // Moving SP before the decode does not alter the address, as no ModRM form is based on SP.
      // With SP as the operand, the popped value is what remains.
      p.regs[SP] = uint16_t(p.regs[SP] + 2);
      decodeModRm();
      writeRm<true>(v);
      break;
    }

    case 0x90: break;
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x95:
    case 0x96:
    case 0x97: {
      uint16_t t = r16(op);
      r16(op) = p.regs[AX];
      p.regs[AX] = t;
      break;
    }
    case 0x98: p.regs[AX] = uint16_t(int16_t(int8_t(p.regs[AX]))); break;
    case 0x99: p.regs[DX] = p.regs[AX] & 0x8000 ? 0xFFFF : 0; break;
    case 0x9A: {
      // The offset comes before the segment in the instruction. Both are fetched before the
      // pushes, so the IP pushed is that of the next instruction.
      uint16_t off = fetch16(), seg = fetch16();
      push(p.sregs[CS]);
      push(p.ip);
      p.sregs[CS] = seg;
      p.ip = off;
      break;
    }
    case 0x9B: break;  // WAIT
    case 0x9C: push(normalFlags(p.flags)); break;
    case 0x9D: p.flags = normalFlags(pop()); break;
    // SAHF replaces the low byte, so OF, DF, IF and TF in the high byte keep their values.
    case 0x9E: p.flags = normalFlags(uint16_t((p.flags & 0xFF00) | r8(4))); break;
    case 0x9F: r8(4) = uint8_t(normalFlags(p.flags)); break;

    case 0xA0: r8(0) = read8(segmentFor(DS), fetch16()); break;
    case 0xA1: p.regs[AX] = read16(segmentFor(DS), fetch16()); break;
    case 0xA2: write8(segmentFor(DS), fetch16(), r8(0)); break;
    case 0xA3: write16(segmentFor(DS), fetch16(), p.regs[AX]); break;
    case 0xA4:
    case 0xA6:
    case 0xAA:
    case 0xAC:
    case 0xAE: stringOp<false>(op); break;
    case 0xA5:
    case 0xA7:
    case 0xAB:
    case 0xAD:
    case 0xAF: stringOp<true>(op); break;
    case 0xA8: alu<false>(4, uint8_t(p.regs[AX]), fetch8()); break;
    case 0xA9: alu<true>(4, p.regs[AX], fetch16()); break;

    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB7: r8(op) = fetch8(); break;
    case 0xB8:
    case 0xB9:
    case 0xBA:
    case 0xBB:
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xBF: r16(op) = fetch16(); break;

    case 0xC0:
    case 0xC2: {
      // Fetched while IP still points into this instruction. The count is added after the pop and
      // drops the caller's arguments above the return address.
      uint16_t n = fetch16();
      p.ip = pop();
      p.regs[SP] = uint16_t(p.regs[SP] + n);
      break;
    }
    case 0xC1:
    case 0xC3: p.ip = pop(); break;
    case 0xC4:
    case 0xC5: {
      decodeModRm();
      r16(regField()) = read16(eaSegment, eaOffset);
      // The saved address keeps this read right when the register just loaded was part of it, as
      // in LES BX,[BX].
      p.sregs[op == 0xC4 ? ES : DS] = read16(eaSegment, uint16_t(eaOffset + 2));
      break;
    }
    case 0xC6: decodeModRm(), writeRm<false>(fetch8()); break;
    case 0xC7: decodeModRm(), writeRm<true>(fetch16()); break;
    case 0xC8:
    case 0xCA: {
      uint16_t n = fetch16();
      p.ip = pop();
      p.sregs[CS] = pop();
      p.regs[SP] = uint16_t(p.regs[SP] + n);
      break;
    }
    case 0xC9:
    case 0xCB:
      p.ip = pop();
      p.sregs[CS] = pop();
      break;
    case 0xCC: raise(3); break;
    case 0xCD: raise(fetch8()); break;
    case 0xCE:
      if (flag(OF)) raise(4);
      break;
    case 0xCF:
      // The reverse of the pushes in interrupt(): IP, CS, then the flags, which bring back IF and
      // TF.
      p.ip = pop();
      p.sregs[CS] = pop();
      p.flags = normalFlags(pop());
      break;

    case 0xD0: decodeModRm(), writeRm<false>(shift<false>(regField(), readRm<false>(), 1)); break;
    case 0xD1: decodeModRm(), writeRm<true>(shift<true>(regField(), readRm<true>(), 1)); break;
    case 0xD2: {
      decodeModRm();
      // CL is used in full, not cut to five bits, so counts up to 255 are carried out.
      unsigned count = r8(1);
      if (regField() == 6 && count == 0) break;
      writeRm<false>(shift<false>(regField(), readRm<false>(), count));
      break;
    }
    case 0xD3: {
      decodeModRm();
      unsigned count = r8(1);
      if (regField() == 6 && count == 0) break;
      writeRm<true>(shift<true>(regField(), readRm<true>(), count));
      break;
    }
    case 0xD4: {  // AAM
      uint8_t base = fetch8();
      // The divisor is part of the instruction and need not be 10; zero raises the divide error.
      // With 10, AL = 63 gives AH = 6 and AL = 3.
      if (base == 0) {
        raise(0);
        break;
      }
      uint8_t al = r8(0);
      r8(4) = uint8_t(al / base);
      r8(0) = uint8_t(al % base);
      setArithmetic(szp<false>(r8(0)));
      break;
    }
    case 0xD5: {  // AAD
      uint8_t base = fetch8();
      // The inverse of AAM: AH = 6, AL = 3 and base 10 give 63 in AL. The flags are those of the
      // byte addition, whose result has no high byte, so AH becomes 0.
      uint16_t product = uint16_t(r8(4) * base);
      uint16_t r = alu<false>(0, r8(0), uint8_t(product));
      p.regs[AX] = r;
      break;
    }
    case 0xD6: r8(0) = flag(CF) ? 0xFF : 0; break;  // SALC
    case 0xD7: r8(0) = read8(segmentFor(DS), uint16_t(p.regs[BX] + r8(0))); break;
    case 0xD8:
    case 0xD9:
    case 0xDA:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      // Decoded only so that IP moves past the ModRM byte and its displacement.
      decodeModRm();  // ESC: no coprocessor listens
      break;

    case 0xE0: {
      p.regs[CX] = uint16_t(p.regs[CX] - 1);
      jumpShort(p.regs[CX] != 0 && !flag(ZF));
      break;
    }
    case 0xE1: {
      p.regs[CX] = uint16_t(p.regs[CX] - 1);
      jumpShort(p.regs[CX] != 0 && flag(ZF));
      break;
    }
    case 0xE2: {
      // The count drops before the test and no flag changes. Starting from CX = 0 it wraps to
      // 0xFFFF, so the loop runs 65536 times.
      p.regs[CX] = uint16_t(p.regs[CX] - 1);
      jumpShort(p.regs[CX] != 0);
      break;
    }
    case 0xE3: jumpShort(p.regs[CX] == 0); break;
    case 0xE4: {
      uint8_t port = fetch8();
      // Without a bus, ports read as 0xFF and writes are dropped.
      r8(0) = p.bus ? p.bus->in(port) : 0xFF;
      break;
    }
    case 0xE5: {
      uint8_t port = fetch8();
      uint8_t lo = p.bus ? p.bus->in(port) : 0xFF;
      // A word access is two byte accesses, low port first. The second port is computed in 16
      // bits, so 0xFF is followed by 0x100.
      uint8_t hi = p.bus ? p.bus->in(uint16_t(port + 1)) : 0xFF;
      p.regs[AX] = uint16_t(hi << 8 | lo);
      break;
    }
    case 0xE6: {
      uint8_t port = fetch8();
      if (p.bus) p.bus->out(port, r8(0));
      break;
    }
    case 0xE7: {
      uint8_t port = fetch8();
      if (p.bus) {
        p.bus->out(port, r8(0));
        p.bus->out(uint16_t(port + 1), r8(4));
      }
      break;
    }
    case 0xE8: {
      uint16_t d = fetch16();
      // IP is past the displacement here, which makes it both the return address and the base of
      // the jump.
      push(p.ip);
      p.ip = uint16_t(p.ip + d);
      break;
    }
    case 0xE9: {
      uint16_t d = fetch16();
      p.ip = uint16_t(p.ip + d);
      break;
    }
    case 0xEA: {
      uint16_t off = fetch16(), seg = fetch16();
      p.sregs[CS] = seg;
      p.ip = off;
      break;
    }
    case 0xEB: jumpShort(true); break;
    case 0xEC: r8(0) = p.bus ? p.bus->in(p.regs[DX]) : 0xFF; break;
    case 0xED: {
      uint8_t lo = p.bus ? p.bus->in(p.regs[DX]) : 0xFF;
      uint8_t hi = p.bus ? p.bus->in(uint16_t(p.regs[DX] + 1)) : 0xFF;
      p.regs[AX] = uint16_t(hi << 8 | lo);
      break;
    }
    case 0xEE:
      if (p.bus) p.bus->out(p.regs[DX], r8(0));
      break;
    case 0xEF:
      if (p.bus) {
        p.bus->out(p.regs[DX], r8(0));
        p.bus->out(uint16_t(p.regs[DX] + 1), r8(4));
      }
      break;

    // Seen by run() before the next instruction, so the loop ends with IP after the HLT.
    case 0xF4: p.stop = true; break;  // HLT: nothing will interrupt it
    case 0xF5: p.flags ^= CF; break;
    case 0xF6: group3<false>(); break;
    case 0xF7: group3<true>(); break;
    case 0xF8: setFlag(CF, false); break;
    case 0xF9: setFlag(CF, true); break;
    case 0xFA: setFlag(IF, false); break;
    case 0xFB: setFlag(IF, true); break;
    case 0xFC: setFlag(DF, false); break;
    case 0xFD: setFlag(DF, true); break;
    case 0xFE: group45<false>(); break;
    case 0xFF: group45<true>(); break;
  }
}

}  // namespace

// Enters the handler of `vector` through the table at address 0, four bytes an entry, offset
// first: vector 0x21 reads its offset at 0x84 and its segment at 0x86. The stack is reached
// through a temporary Cpu on the same Processor, so this also works from within an instruction.
void interrupt(Processor& p, uint8_t vector) {
  Cpu c{p, p.memory};
  c.push(normalFlags(p.flags));
  c.push(p.sregs[CS]);
  c.push(p.ip);
  // Cleared after the flags were pushed, so that IRET restores the caller's IF and TF.
  p.flags = uint16_t(p.flags & ~(IF | TF));
  p.ip = c.read16(0, uint16_t(vector * 4));
  p.sregs[CS] = c.read16(0, uint16_t(vector * 4 + 2));
}

// Runs one instruction whether or not p.stop is set. A repeated string instruction completes
// within the one step.
void step(Processor& p) {
  Cpu c{p, p.memory};
  c.execute();
}

// Runs until p.stop is set or the count reaches `limit`, and returns the count with string
// repetitions included. An instruction is not split, so the count may pass the limit: with a limit
// of 10, a REP MOVSB of 100 bytes still finishes. A stop already set on entry is not cleared and
// gives 0.
uint64_t run(Processor& p, uint64_t limit) {
  uint64_t n = 0;
  Cpu c{p, p.memory};
  while (!p.stop && n < limit) {
    // The Cpu is reused, so without this reset a prefix would carry over to the next instruction
    // and repetitions would be counted twice.
    c.segmentOverride = -1;
    c.repeat = 0;
    c.extraCount = 0;
    c.execute();
    n += 1 + c.extraCount;
  }
  return n;
}

Registers8086 registers(const Processor& p) {
  Registers8086 r;
  r.ax = p.regs[AX], r.bx = p.regs[BX], r.cx = p.regs[CX], r.dx = p.regs[DX];
  r.si = p.regs[SI], r.di = p.regs[DI], r.bp = p.regs[BP], r.sp = p.regs[SP];
  r.cs = p.sregs[CS], r.ds = p.sregs[DS], r.es = p.sregs[ES], r.ss = p.sregs[SS];
  r.ip = p.ip;
  r.flags = p.flags;
  return r;
}

void setRegisters(Processor& p, const Registers8086& r) {
  p.regs[AX] = r.ax, p.regs[BX] = r.bx, p.regs[CX] = r.cx, p.regs[DX] = r.dx;
  p.regs[SI] = r.si, p.regs[DI] = r.di, p.regs[BP] = r.bp, p.regs[SP] = r.sp;
  p.sregs[CS] = r.cs, p.sregs[DS] = r.ds, p.sregs[ES] = r.es, p.sregs[SS] = r.ss;
  p.ip = r.ip;
  // Forces the fixed bits, so a caller may pass any value: 0 is stored as 0xF002.
  p.flags = normalFlags(r.flags);
}

}  // namespace vm::i8086
