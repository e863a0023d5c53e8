// The FCB files' buffering over a file system in memory: writes gathered and written together,
// the read-ahead and the write that discards it, a refused gathered write reported by every
// later request, and streams read and written in order only.
#include "host/buffered_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/memory_file_system.h"

namespace vmtest {
namespace {

using vm::BufferedFile;
using vm::FileError;

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class BufferedFileTest : public ::testing::Test {
 protected:
  vm::MemoryFileSystem fs;

  BufferedFile opened(const std::string& name) {
    vm::FileHandle h = vm::kNoFile;
    EXPECT_EQ(fs.open(name, h), FileError::None);
    return BufferedFile(&fs, h);
  }
  std::string contents(const std::string& name) {
    auto c = fs.contents(name);
    return c ? std::string(c->begin(), c->end()) : "<none>";
  }
  // `n` bytes at `at`, or "<error>".
  static std::string readAt(BufferedFile& f, uint64_t at, size_t n) {
    std::vector<uint8_t> b(n);
    size_t count = 0;
    if (f.readAt(at, b, count) != FileError::None) return "<error>";
    return std::string(b.begin(), b.begin() + std::ptrdiff_t(count));
  }
};

TEST_F(BufferedFileTest, WritesAfterTheFirstAreGatheredUntilAFlush) {
  fs.put("F", "");
  BufferedFile f = opened("F");
  ASSERT_EQ(f.writeAt(0, bytes("aa")), FileError::None);
  EXPECT_EQ(contents("F"), "aa") << "the first write goes through at once";
  ASSERT_EQ(f.writeAt(2, bytes("bb")), FileError::None);
  ASSERT_EQ(f.writeAt(4, bytes("cc")), FileError::None);
  EXPECT_EQ(contents("F"), "aa") << "gathered";
  // A write elsewhere writes out what was gathered before it gathers anew.
  ASSERT_EQ(f.writeAt(10, bytes("zz")), FileError::None);
  EXPECT_EQ(contents("F"), "aabbcc");
  ASSERT_EQ(f.flush(), FileError::None);
  EXPECT_EQ(contents("F"), std::string("aabbcc\0\0\0\0zz", 12));
  // Past the gathering limit the gathered bytes go out.
  std::string block(BufferedFile::kGatherLimit / 2, 'x');
  ASSERT_EQ(f.writeAt(12, bytes(block)), FileError::None);
  ASSERT_EQ(f.writeAt(12 + block.size(), bytes(block)), FileError::None);
  EXPECT_EQ(contents("F").size(), 12u);
  ASSERT_EQ(f.writeAt(12 + 2 * block.size(), bytes("y")), FileError::None);
  EXPECT_EQ(contents("F").size(), 12 + 2 * block.size());
  EXPECT_EQ(f.close(), FileError::None);
  EXPECT_EQ(contents("F").size(), 13 + 2 * block.size()) << "the close writes out the rest";
  EXPECT_EQ(fs.openFiles(), 0u);
}

TEST_F(BufferedFileTest, ReadsComeFromTheReadAheadAndAWriteDiscardsIt) {
  fs.put("F", "0123456789");
  BufferedFile f = opened("F");
  EXPECT_EQ(readAt(f, 0, 4), "0123");
  // Read ahead: the host is not asked again for bytes it has given.
  fs.failOn(vm::FileOperation::Read, "F", FileError::Io);
  EXPECT_EQ(readAt(f, 4, 4), "4567");
  EXPECT_EQ(readAt(f, 8, 2), "89");
  fs.clearFailures();
  EXPECT_EQ(readAt(f, 8, 4), "89") << "the host asked again: the file may have grown";
  // A write replaces bytes that were read ahead: the next read sees the new ones, also when
  // the write was gathered.
  ASSERT_EQ(f.writeAt(0, bytes("AB")), FileError::None);
  EXPECT_EQ(readAt(f, 0, 4), "AB23");
  ASSERT_EQ(f.writeAt(2, bytes("CD")), FileError::None);
  EXPECT_EQ(readAt(f, 0, 6), "ABCD45") << "a read writes out the gathered bytes first";
  EXPECT_EQ(readAt(f, 20, 4), "") << "beyond the end";
  EXPECT_EQ(f.close(), FileError::None);
}

TEST_F(BufferedFileTest, ARefusedGatheredWriteIsReportedByEveryLaterRequest) {
  fs.put("F", "");
  BufferedFile f = opened("F");
  ASSERT_EQ(f.writeAt(0, bytes("aa")), FileError::None);
  ASSERT_EQ(f.writeAt(2, bytes("bb")), FileError::None);  // gathered
  fs.failOn(vm::FileOperation::Write, "F", FileError::NoSpace);
  EXPECT_EQ(f.flush(), FileError::NoSpace);
  fs.clearFailures();
  // The host would take data again, but what was gathered is lost: every request says so.
  EXPECT_EQ(f.writeAt(4, bytes("cc")), FileError::NoSpace);
  EXPECT_EQ(readAt(f, 0, 2), "<error>");
  EXPECT_EQ(f.flush(), FileError::NoSpace);
  EXPECT_EQ(f.close(), FileError::NoSpace);
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(fs.openFiles(), 0u);
  EXPECT_EQ(contents("F"), "aa");

  // A file that cannot be written at all fails at its first write, not later.
  fs.put("G", "");
  BufferedFile g = opened("G");
  fs.failOn(vm::FileOperation::Write, "G", FileError::Denied);
  EXPECT_EQ(g.writeAt(0, bytes("x")), FileError::Denied);
  EXPECT_EQ(g.close(), FileError::None) << "nothing was gathered";
}

TEST_F(BufferedFileTest, TheEndOfARunGetsOnlyTheFailuresNoRequestReported) {
  // How the gathered write failed, and whether a later request of the program then gave the
  // failure: the end of the run reports it once, and only when none did.
  enum class Then { Nothing, Write, Read, SecondEnd };
  struct Case {
    const char* what;
    bool failAtFlush;  // refused at a flush (before another FCB function), else at the end
    Then then;
    FileError atEnd;
  } cases[] = {
      {"refused at the end itself", false, Then::Nothing, FileError::NoSpace},
      {"refused at a flush no request followed", true, Then::Nothing, FileError::NoSpace},
      {"refused, then reported by a write", true, Then::Write, FileError::None},
      {"refused, then reported by a read", true, Then::Read, FileError::None},
      {"reported by the end once", false, Then::SecondEnd, FileError::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs.put("F", "");
    BufferedFile f = opened("F");
    ASSERT_EQ(f.writeAt(0, bytes("aa")), FileError::None);
    ASSERT_EQ(f.writeAt(2, bytes("bb")), FileError::None);  // gathered
    fs.failOn(vm::FileOperation::Write, "F", FileError::NoSpace);
    if (c.failAtFlush) {
      EXPECT_EQ(f.flush(), FileError::NoSpace);
    }
    if (c.then == Then::Write) {
      EXPECT_EQ(f.writeAt(4, bytes("cc")), FileError::NoSpace);
    }
    if (c.then == Then::Read) {
      EXPECT_EQ(readAt(f, 0, 2), "<error>");
    }
    if (c.then == Then::SecondEnd) {
      EXPECT_EQ(f.flushAtEnd(), FileError::NoSpace);
    }
    EXPECT_EQ(f.flushAtEnd(), c.atEnd);
    fs.clearFailures();
    f.close();
  }
  // Nothing refused: nothing to report, and the gathered bytes are written.
  fs.put("G", "");
  BufferedFile g = opened("G");
  ASSERT_EQ(g.writeAt(0, bytes("aa")), FileError::None);
  ASSERT_EQ(g.writeAt(2, bytes("bb")), FileError::None);
  EXPECT_EQ(g.flushAtEnd(), FileError::None);
  EXPECT_EQ(contents("G"), "aabb");
  g.close();
}

TEST_F(BufferedFileTest, AStreamIsReadAndWrittenInOrderOnly) {
  fs.putStream("IN", "first second");
  BufferedFile in = opened("IN");
  EXPECT_EQ(readAt(in, 0, 6), "first ");
  EXPECT_EQ(readAt(in, 0, 6), "<error>") << "back to the start";
  EXPECT_EQ(readAt(in, 20, 6), "<error>") << "ahead of its position";
  EXPECT_EQ(readAt(in, 6, 8), "second");
  EXPECT_EQ(readAt(in, 14, 8), "") << "past its end: nothing, as at the end of a file";
  EXPECT_EQ(in.close(), FileError::None);

  fs.putStream("OUT", "");
  BufferedFile out = opened("OUT");
  ASSERT_EQ(out.writeAt(0, bytes("ab")), FileError::None);
  ASSERT_EQ(out.writeAt(2, bytes("cd")), FileError::None);
  EXPECT_EQ(out.writeAt(0, bytes("xx")), FileError::NotSeekable);
  EXPECT_EQ(out.writeAt(9, bytes("xx")), FileError::NotSeekable);
  ASSERT_EQ(out.writeAt(4, bytes("ef")), FileError::None);
  EXPECT_EQ(out.close(), FileError::None);
  EXPECT_EQ(contents("OUT"), "abcdef");
}

// An ending signal's write-out: the gathered bytes where they belong, then a buffer the caller
// still holds; a stream's gathered bytes only once, and a buffer only where the stream stands.
TEST_F(BufferedFileTest, ASignalWritesOutWhatIsGatheredAndNothingTwiceToAStream) {
  fs.put("F", "");
  BufferedFile f = opened("F");
  ASSERT_EQ(f.writeAt(0, bytes("aa")), FileError::None);
  ASSERT_EQ(f.writeAt(2, bytes("bb")), FileError::None);  // gathered
  f.writeOnSignal(4, bytes("cc"));
  EXPECT_EQ(contents("F"), "aabbcc");
  EXPECT_EQ(f.close(), FileError::None);
  EXPECT_EQ(contents("F"), "aabbcc") << "written again at the close: the same bytes";

  fs.putStream("P", "");
  BufferedFile p = opened("P");
  ASSERT_EQ(p.writeAt(0, bytes("aa")), FileError::None);
  ASSERT_EQ(p.writeAt(2, bytes("bb")), FileError::None);  // gathered
  p.writeGatheredOnSignal();
  p.writeOnSignal(0, bytes("xx"));  // not where the stream stands
  p.writeOnSignal(4, bytes("cc"));
  EXPECT_EQ(contents("P"), "aabbcc");
}

}  // namespace
}  // namespace vmtest
