// The program loader: the checks that refuse an image, the image at 0x0100, the program segment
// prefix and the command tail; and the image builder the tools and tests use.
#include "machine/program_image.h"
#include "machine_fixture.h"
#include "runtime/program_loader.h"

namespace vmtest {
namespace {

// An image of `size` bytes whose move takes `length` bytes from `source` to `target`.
std::vector<uint8_t> imageWithMove(size_t size, uint16_t target, uint16_t length,
                                   uint16_t source = 0x0114) {
  // The filler is non-zero so that copied image bytes stand out from untouched storage, which
  // reads 0. Fields not set below, such as the entry address, keep it and read 0x4747.
  std::vector<uint8_t> image(size, 0x47);
  // A shorter image has no room for the move fields, so writing them would run past the vector;
  // such images stay pure filler.
  if (size >= vm::kHeaderSize) {
    vm::rawPutLe16(&image[vm::header::kMoveTarget], target);
    vm::rawPutLe16(&image[vm::header::kMoveSource], source);
    vm::rawPutLe16(&image[vm::header::kMoveLength], length);
  }
  return image;
}

// The base fixture has already written into storage, including 0xFFF0 at kPspTopOfStorage.
// Replacing the machine drops those bytes, so what the tests find there was put by loadProgram.
class LoaderTest : public MachineTest {
 protected:
  LoaderTest() { machine = vm::newMachine(&host); }  // storage as the host hands it over
};

// The cases sit in pairs on either side of a limit. A 40-byte image fills 0x0100 to 0x0127, so a
// move of 20 bytes from 0x0114 ends exactly at 0x0128 and passes, while 21 is refused. For the
// wrapping case, 0xFFF0 + 0x20 is 0x10010, which cut to 16 bits would look like a harmless 0x0010.
// That move also reaches beyond its image, so expecting ProgramEnd fixes which check comes first.
TEST_F(LoaderTest, RefusesWhatCannotBeStarted) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    size_t tailLength;
    vm::LoadError expected;
  } cases[] = {
      {"empty", {}, 0, vm::LoadError::Empty},
      {"largest", imageWithMove(0x7F00, 0x0114, 0x7EEC), 0, vm::LoadError::None},
      {"one byte too large", imageWithMove(0x7F01, 0x0114, 0), 0, vm::LoadError::TooLarge},
      {"header cut short", imageWithMove(19, 0, 0), 0, vm::LoadError::NoHeader},
      {"header alone", imageWithMove(20, 0x0114, 0), 0, vm::LoadError::None},
      {"program ends at 0x8000", imageWithMove(20 + 0x100, 0x7F00, 0x100), 0, vm::LoadError::None},
      {"program ends at 0x8001", imageWithMove(20 + 0x101, 0x7F00, 0x101), 0,
       vm::LoadError::ProgramEnd},
      {"the move takes the image's last byte", imageWithMove(40, 0x0200, 20), 0,
       vm::LoadError::None},
      {"the move takes one byte beyond the image", imageWithMove(40, 0x0200, 21), 0,
       vm::LoadError::ShortOfMove},
      {"a header alone with a move length", imageWithMove(20, 0x0200, 2), 0,
       vm::LoadError::ShortOfMove},
      {"a move from beyond the image", imageWithMove(40, 0x0200, 1, 0x0128), 0,
       vm::LoadError::ShortOfMove},
      {"a move from before the image", imageWithMove(20, 0x0200, 0x14, 0x0100), 0,
       vm::LoadError::None},
      {"a move of nothing from anywhere", imageWithMove(20, 0x0200, 0, 0x7000), 0,
       vm::LoadError::None},
      {"program end wraps past 0xFFFF", imageWithMove(20, 0xFFF0, 0x20), 0,
       vm::LoadError::ProgramEnd},
      {"tail of 126", imageWithMove(20, 0x0114, 0), 126, vm::LoadError::None},
      {"tail of 127", imageWithMove(20, 0x0114, 0), 127, vm::LoadError::TailTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An accepted case leaves its image in storage, which would fail the zero scan of a later
    // refused case.
    machine = vm::newMachine(&host);
    std::string tail(c.tailLength, 'x');
    EXPECT_EQ(vm::loadProgram(*machine, c.image, tail), c.expected);
    if (c.expected != vm::LoadError::None) {
      // Nothing of a refused image reaches storage.
      for (uint32_t a = 0; a < vm::kStorageSize; ++a) ASSERT_EQ(peek(uint16_t(a)), 0) << a;
    }
  }
}

TEST_F(LoaderTest, PlacesTheImageAndFillsThePrefix) {
  // Source and target are both 0x0114, so the move could not alter the bytes compared below.
  std::vector<uint8_t> image = imageWithMove(40, 0x0114, 20);
  // A last byte unlike the filler shows up a copy that stops one byte early.
  image.back() = 0x99;
  ASSERT_EQ(vm::loadProgram(*machine, image, " T"), vm::LoadError::None);
  EXPECT_EQ(peek(0x0000), 0xCD);  // INT 20h: control at 0x0000 ends the process
  EXPECT_EQ(peek(0x0001), 0x20);
  EXPECT_EQ(peek(0x0005), 0x9A);  // far call of the CP/M-style entry
  EXPECT_EQ(vm::fetchLe16(s(), vm::kPspTopOfStorage), 0xFFF0);
  // The count covers the blank and the T but not the carriage return that follows them.
  EXPECT_EQ(peek(0x0080), 2);
  EXPECT_EQ(peek(0x0081), ' ');
  EXPECT_EQ(peek(0x0082), 'T');
  EXPECT_EQ(peek(0x0083), 0x0D);
  EXPECT_EQ(peek(0x00FF), 0);
  for (size_t i = 0; i < image.size(); ++i) EXPECT_EQ(peek(uint16_t(0x0100 + i)), image[i]) << i;
  // 0x0128 is the first byte after the image and must stay untouched.
  EXPECT_EQ(peek(0x0100 + 40), 0);
}

// With 126 characters from 0x0081 the last lands at 0x00FE and the carriage return at 0x00FF; one
// more would push it onto the image at 0x0100.
TEST_F(LoaderTest, TailFillsThePrefixToItsLastByte) {
  ASSERT_EQ(vm::loadProgram(*machine, imageWithMove(20, 0x0114, 0), std::string(126, 'x')),
            vm::LoadError::None);
  EXPECT_EQ(peek(0x0080), 126);
  EXPECT_EQ(peek(0x00FE), 'x');
  EXPECT_EQ(peek(0x00FF), 0x0D);
  EXPECT_EQ(peek(0x0100), 0x47);  // the carriage return stops short of the image
}

TEST_F(LoaderTest, EmptyTailIsACarriageReturnAlone) {
  ASSERT_EQ(vm::loadProgram(*machine, imageWithMove(20, 0x0114, 0), ""), vm::LoadError::None);
  EXPECT_EQ(peek(0x0080), 0);
  EXPECT_EQ(peek(0x0081), 0x0D);
}

TEST(CommandTail, PutsABlankBeforeEachWord) {
  EXPECT_EQ(vm::commandTail({}), "");
  EXPECT_EQ(vm::commandTail({"T"}), " T");
  // An empty argument still gets its blank, hence the one at the end.
  EXPECT_EQ(vm::commandTail({"IN.DAT", "-x", ""}), " IN.DAT -x ");
}

TEST(MakeImage, LaysTheHeaderBeforeTheProgram) {
  const uint8_t program[] = {0x0A, 0x00};
  std::vector<uint8_t> image = vm::makeImage({.directAddressing = 1,
                                              .debugAtStart = 2,
                                              .ebcdicConsole = 3,
                                              .target = 0x2000,
                                              .entry = 0x2002},
                                             program);
  ASSERT_EQ(image.size(), 22u);
  // The first three bytes are an 8086 near jump: from 0x0100 the next instruction is at 0x0103,
  // and adding 0x7EFD gives 0x8000. The three option bytes follow in order.
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 6),
            (std::vector<uint8_t>{0xE9, 0xFD, 0x7E, 1, 2, 3}));
  EXPECT_EQ(vm::rawLe16(&image[0x0C]), 0x2000);
  EXPECT_EQ(vm::rawLe16(&image[0x0E]), 0x2002);
  // The program lies straight after the 20-byte header, and 0x0100 + 20 is 0x0114.
  EXPECT_EQ(vm::rawLe16(&image[0x10]), 0x0114);
  EXPECT_EQ(vm::rawLe16(&image[0x12]), 2);
  EXPECT_EQ(image[20], 0x0A);
}

// Straight after the header the program would fill 0x0114 to 0x0213 and overlap its target, 0x0180
// to 0x027F. It is stored at offset 0x80 instead, which loads at 0x0180, and the gap after the
// header is padded with zeros.
TEST(MakeImage, StoresAProgramAtItsTargetWhenTheMoveWouldOverlapIt) {
  std::vector<uint8_t> program(0x100, 0x55);
  std::vector<uint8_t> image = vm::makeImage({.target = 0x0180, .entry = 0x0180}, program);
  EXPECT_EQ(vm::rawLe16(&image[0x10]), 0x0180);  // source = target
  EXPECT_EQ(image.size(), 0x80u + 0x100u);
  EXPECT_EQ(image[0x7F], 0);
  EXPECT_EQ(image[0x80], 0x55);
}

}  // namespace
}  // namespace vmtest
