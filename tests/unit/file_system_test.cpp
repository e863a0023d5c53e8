// The default drive's file systems: the same contract cases run on the POSIX one over a
// temporary directory and on the in-memory fake; then the fake's failures on demand, the POSIX
// one's errors from the host, and the name matching without regard to case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/memory_file_system.h"
#include "host/posix_file_system.h"

namespace vmtest {
namespace {

using vm::FileError;
using vm::FileHandle;
using vm::FileOperation;

// Holds two implementations of one file-system interface to the same answers. A Kind builds a
// fresh Subject for each contract test, which works through a base-class reference and reads
// failures as FileError values. The fixture's helpers create, read back and list files through
// that same interface, so they exercise it as well. The later fixtures need a concrete class: the
// in-memory one to set failures with failOn and failNext, the POSIX one to meet real directories
// and devices.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

class TemporaryDirectory {
 public:
  // The process id keeps test programs running side by side apart, and the static counter
  // separates directories within one process: process 4711 gets names ending in 4711-0, then
  // 4711-1.
  TemporaryDirectory() {
    static int n = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vmrun-fs-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(path_);
  }
  ~TemporaryDirectory() {
    // The error_code overload keeps remove_all from throwing on a file-system error, which in a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file system under test, with what it stands on.
struct Subject {
  // Declared before files, so it is destroyed after it: the directory goes only once the file
  // system over it is gone. Null for the in-memory kind.
  std::unique_ptr<TemporaryDirectory> directory;
  std::unique_ptr<vm::FileSystem> files;
};

struct Kind {
  const char* name;
  // Called once for each test instance, so no test sees files left by another.
  std::function<Subject()> make;
};

const Kind kKinds[] = {
    {"Posix",
     [] {
       // The file system needs the directory's path, so the directory is made first and files is
       // filled in afterwards.
       Subject s{std::make_unique<TemporaryDirectory>(), nullptr};
       s.files = std::make_unique<vm::PosixFileSystem>(s.directory->path());
       return s;
     }},
    {"Memory",
     [] {
       return Subject{nullptr, std::make_unique<vm::MemoryFileSystem>()};
     }},
};

class FileSystemContract : public ::testing::TestWithParam<Kind> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam works in this
  // initializer. The member must stay above fs, which is bound to what it owns.
  Subject subject = GetParam().make();
  vm::FileSystem& fs = *subject.files;

  // A file holding `contents`, closed.
  void make(const std::string& name, const std::string& contents) {
    FileHandle f;
    // A failed ASSERT returns from this helper only, and the calling test runs on. It also
    // requires a function returning void, which is why make reports nothing to its caller.
    ASSERT_EQ(fs.create(name, f), FileError::None);
    ASSERT_EQ(fs.write(f, bytes(contents)), FileError::None);
    ASSERT_EQ(fs.close(f), FileError::None);
  }
  // The whole of a file by sequential reads of `block` bytes, or "<error>".
  std::string slurp(const std::string& name, size_t block = 3) {
    FileHandle f;
    if (fs.open(name, f) != FileError::None) return "<error>";
    std::string all;
    std::vector<uint8_t> buffer(block);
    // A read shorter than the block marks the end. Twelve bytes in blocks of 5 come as 5, 5 and 2;
    // in blocks of 12 they come as 12 and then 0. The block must be at least 1, since 0 < 0 would
    // never end the loop.
    for (;;) {
      size_t n = 99;
      if (fs.read(f, buffer, n) != FileError::None) return "<error>";
      all.append(buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
      if (n < block) break;
    }
    // EXPECT here, because an ASSERT cannot return from a function that has a value to give.
    EXPECT_EQ(fs.close(f), FileError::None);
    return all;
  }
  std::vector<std::string> names() {
    std::vector<std::string> n;
    EXPECT_EQ(fs.list(n), FileError::None);
    // The contract sets no order for list, and directory iteration has none to offer, so the names
    // are sorted in byte order, capitals before small letters.
    std::sort(n.begin(), n.end());
    return n;
  }
};

TEST_P(FileSystemContract, SequentialReadsAndWritesMoveThePosition) {
  make("A.DAT", "hello, world");
  EXPECT_EQ(slurp("A.DAT", 5), "hello, world");
  EXPECT_EQ(slurp("A.DAT", 12), "hello, world");  // the last read finds nothing
  FileHandle f;
  ASSERT_EQ(fs.open("A.DAT", f), FileError::None);
  // Opening starts at position 0 and keeps the contents. The E lands on the second byte only if
  // writing the J moved the position.
  ASSERT_EQ(fs.write(f, bytes("J")), FileError::None);
  ASSERT_EQ(fs.write(f, bytes("E")), FileError::None);
  uint64_t size = 0;
  EXPECT_EQ(fs.size(f, size), FileError::None);
  EXPECT_EQ(size, 12u);
  ASSERT_EQ(fs.close(f), FileError::None);
  EXPECT_EQ(slurp("A.DAT"), "JEllo, world");
}

TEST_P(FileSystemContract, ReadsAndWritesAtAnOffsetLeaveThePosition) {
  make("B.DAT", "0123456789");
  FileHandle f;
  ASSERT_EQ(fs.open("B.DAT", f), FileError::None);
  // The file has 10 bytes: 4 wanted at offset 7 yield 3, and reads at or past the end succeed with
  // a count of 0 instead of failing.
  struct Case {
    uint64_t offset;
    size_t want;
    std::string got;
  } reads[] = {{0, 4, "0123"}, {7, 4, "789"}, {10, 4, ""}, {200, 1, ""}, {3, 0, ""}};
  for (const Case& c : reads) {
    SCOPED_TRACE(c.offset);
    std::vector<uint8_t> buffer(c.want, 0xEE);
    size_t n = 99;
    EXPECT_EQ(fs.readAt(f, c.offset, buffer, n), FileError::None);
    // Cuts the buffer to the reported count. Had the call left n at 99, the buffer would grow and
    // the comparison would fail.
    buffer.resize(n);
    EXPECT_EQ(text(buffer), c.got);
  }
  // A write beyond the end leaves a gap of zeros.
  ASSERT_EQ(fs.writeAt(f, 12, bytes("XY")), FileError::None);
  // Goes back to overwrite "12" after the write at 12 has stretched the file to 14 bytes, which
  // shows that an earlier offset does not shorten it.
  ASSERT_EQ(fs.writeAt(f, 1, bytes("ab")), FileError::None);
  std::vector<uint8_t> first(2);
  size_t n = 0;
  ASSERT_EQ(fs.read(f, first, n), FileError::None);  // the position is still 0
  EXPECT_EQ(text(first), "0a");
  ASSERT_EQ(fs.close(f), FileError::None);
  // The explicit length is needed because the literal holds zero bytes: 10 old bytes, 2 of gap and
  // 2 written make 14.
  EXPECT_EQ(slurp("B.DAT"), std::string("0ab3456789\0\0XY", 14));
}

TEST_P(FileSystemContract, CreateTruncatesAnExistingFile) {
  make("C.DAT", "long contents");
  make("C.DAT", "new");
  EXPECT_EQ(slurp("C.DAT"), "new");
  uint64_t named = 99;
  EXPECT_EQ(fs.sizeOf("C.DAT", named), FileError::None);
  EXPECT_EQ(named, 3u);
  FileHandle f;
  ASSERT_EQ(fs.create("C.DAT", f), FileError::None);
  uint64_t size = 99;
  EXPECT_EQ(fs.size(f, size), FileError::None);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(fs.close(f), FileError::None);
}

TEST_P(FileSystemContract, RenameRemoveAndList) {
  make("ONE", "1");
  make("two", "2");
  EXPECT_EQ(names(), (std::vector<std::string>{"ONE", "two"}));
  EXPECT_EQ(fs.rename("ONE", "THREE"), FileError::None);
  EXPECT_EQ(names(), (std::vector<std::string>{"THREE", "two"}));
  EXPECT_EQ(slurp("THREE"), "1");
  // The host's own rename call would replace the target, so simply passing the request on would
  // fail this line and lose the "2" checked next.
  EXPECT_EQ(fs.rename("THREE", "two"), FileError::Exists);
  EXPECT_EQ(slurp("two"), "2");
  EXPECT_EQ(fs.remove("two"), FileError::None);
  EXPECT_EQ(names(), (std::vector<std::string>{"THREE"}));
  // An open file keeps its contents when its name goes.
  FileHandle f;
  ASSERT_EQ(fs.open("THREE", f), FileError::None);
  EXPECT_EQ(fs.remove("THREE"), FileError::None);
  std::vector<uint8_t> b(4);
  size_t n = 0;
  EXPECT_EQ(fs.read(f, b, n), FileError::None);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(fs.close(f), FileError::None);
  EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_P(FileSystemContract, FailuresAreValues) {
  make("HERE", "x");
  FileHandle never = 1000;
  std::vector<uint8_t> b(1);
  size_t n = 0;
  uint64_t size = 0;
  FileHandle f = 7;
  struct Case {
    const char* what;
    std::function<FileError()> call;
    FileError error;
  } cases[] = {
      {"open a missing file", [&] { return fs.open("GONE", f); }, FileError::NotFound},
      {"remove a missing file", [&] { return fs.remove("GONE"); }, FileError::NotFound},
      {"size of a missing file", [&] { return fs.sizeOf("GONE", size); }, FileError::NotFound},
      {"rename a missing file", [&] { return fs.rename("GONE", "NEW"); }, FileError::NotFound},
      {"open with a directory part", [&] { return fs.open("../HERE", f); }, FileError::BadName},
      {"create with a directory part", [&] { return fs.create("a/b", f); }, FileError::BadName},
      {"create an empty name", [&] { return fs.create("", f); }, FileError::BadName},
      {"remove ..", [&] { return fs.remove(".."); }, FileError::BadName},
      {"rename to .", [&] { return fs.rename("HERE", "."); }, FileError::BadName},
      {"read a handle never opened", [&] { return fs.read(never, b, n); }, FileError::BadHandle},
      {"write a handle never opened", [&] { return fs.writeAt(never, 0, b); },
       FileError::BadHandle},
      {"size of a handle never opened", [&] { return fs.size(never, size); }, FileError::BadHandle},
      {"close a handle never opened", [&] { return fs.close(never); }, FileError::BadHandle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.error);
  }
  EXPECT_EQ(f, vm::kNoFile);  // a failed open gives no handle
  ASSERT_EQ(fs.open("HERE", f), FileError::None);
  ASSERT_EQ(fs.close(f), FileError::None);
  EXPECT_EQ(fs.close(f), FileError::BadHandle);  // closed is closed
  EXPECT_EQ(fs.read(f, b, n), FileError::BadHandle);
  EXPECT_EQ(names(), std::vector<std::string>{"HERE"});  // nothing was made or lost
}

TEST_P(FileSystemContract, ANameIsFoundWithoutRegardToCase) {
  make("Report.TXT", "r");
  make("DATA", "d");
  std::vector<std::string> listed;
  ASSERT_EQ(fs.list(listed), FileError::None);
  // The answer is the spelling in the list, not the one asked for, so it can be passed on to open.
  EXPECT_EQ(vm::matchName(listed, "REPORT.TXT"), "Report.TXT");
  EXPECT_EQ(vm::matchName(listed, "data"), "DATA");
  EXPECT_EQ(vm::matchName(listed, "DAT"), std::nullopt);
}

// Runs each contract test once for each Kind, with the Kind's name as the suffix of the test name
// in place of an index.
INSTANTIATE_TEST_SUITE_P(Both, FileSystemContract, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchName, AnExactMatchIsPreferred) {
  // The exact "ABC" wins from second place. The names "ab" and "abcd" rule out prefix matches in
  // both directions. The bytes C4 and E4 differ by 20 hex, as A and a do, so a fold that merely
  // flipped that bit would wrongly match them.
  struct Case {
    std::vector<std::string> names;
    std::string wanted;
    std::optional<std::string> found;
  } cases[] = {
      {{"abc", "ABC", "Abc"}, "ABC", "ABC"},
      {{"abc", "Abc"}, "ABC", "abc"},  // the first listed, when none is exact
      {{"ab", "abcd"}, "abc", std::nullopt},
      {{"\xC4x"}, "\xE4X", std::nullopt},  // only ASCII letters fold
      {{}, "a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(vm::matchName(c.names, c.wanted), c.found);
  }
}

// The fake's failures on demand. A call that succeeds writes a file's own contents back, so
// that only a failure that changed something shows.
class MemoryFailures : public ::testing::Test {
 protected:
  vm::MemoryFileSystem fs;
  MemoryFailures() {
    fs.put("A", "aaa");
    fs.put("B", "bbb");
  }
  // Derives the contents the constructor stored from the first letter of the name: "A" gives
  // "aaa". It therefore suits only names that begin with a capital letter.
  static std::vector<uint8_t> same(const std::string& name) {
    return bytes(std::string(3, char(name[0] - 'A' + 'a')));
  }
};

TEST_F(MemoryFailures, AChosenOperationOnAChosenFileFailsAndChangesNothing) {
  std::vector<uint8_t> b(3);
  size_t n = 0;
  uint64_t size = 0;
  std::vector<std::string> listed;
  struct Case {
    FileOperation operation;
    FileError error;
    // Takes the name as an argument, so that the same steps run on A, where they must fail, and on
    // B, where they must succeed.
    std::function<FileError(vm::MemoryFileSystem&, const std::string&)> call;
  } cases[] = {
      {FileOperation::Open, FileError::Denied,
       [&](auto& fs, const std::string& name) {
         FileHandle f;
         FileError e = fs.open(name, f);
         if (e == FileError::None) fs.close(f);
         return e;
       }},
      {FileOperation::Create, FileError::NoSpace,
       [&](auto& fs, const std::string& name) {
         FileHandle f;
         FileError e = fs.create(name, f);
         if (e == FileError::None) {
           // A successful create has emptied the file, so the contents are written back for the
           // checks on B.
           fs.write(f, same(name));
           fs.close(f);
         }
         return e;
       }},
      {FileOperation::Read, FileError::Io,
       [&](auto& fs, const std::string& name) {
         FileHandle f;
         fs.open(name, f);
         // The offset form counts as a Read too. The open before it succeeds because the failure
         // is set for Read alone.
         FileError e = fs.readAt(f, 0, b, n);
         fs.close(f);
         return e;
       }},
      {FileOperation::Write, FileError::NoSpace,
       [&](auto& fs, const std::string& name) {
         FileHandle f;
         fs.open(name, f);
         FileError e = fs.write(f, same(name));
         fs.close(f);
         return e;
       }},
      {FileOperation::Size, FileError::Io,
       [&](auto& fs, const std::string& name) {
         FileHandle f;
         fs.open(name, f);
         FileError e = fs.size(f, size);
         fs.close(f);
         return e;
       }},
      {FileOperation::Rename, FileError::Denied,
       [&](auto& fs, const std::string& name) {
         FileError e = fs.rename(name, name + "2");
         if (e == FileError::None) fs.rename(name + "2", name);
         return e;
       }},
      {FileOperation::Remove, FileError::Denied,
       [&](auto& fs, const std::string& name) {
         // Copied before the removal, since there is nothing left to ask for afterwards.
         std::optional<std::vector<uint8_t>> kept = fs.contents(name);
         FileError e = fs.remove(name);
         if (e == FileError::None) fs.put(name, *kept);
         return e;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.operation));
    // Without this, the Open failure of the first row would still stop the opens in the later
    // rows.
    fs.clearFailures();
    fs.failOn(c.operation, "A", c.error);
    EXPECT_EQ(c.call(fs, "A"), c.error);
    EXPECT_EQ(c.call(fs, "A"), c.error);  // every time, until cleared
    EXPECT_EQ(c.call(fs, "B"), FileError::None);
    EXPECT_EQ(fs.contents("A"), bytes("aaa"));
    EXPECT_EQ(fs.contents("B"), bytes("bbb"));
    EXPECT_EQ(fs.list(listed), FileError::None);
    // A failed open or create must not leave a handle behind.
    EXPECT_EQ(fs.openFiles(), 0u);
  }
  fs.clearFailures();
  FileHandle f;
  EXPECT_EQ(fs.open("A", f), FileError::None);
}

TEST_F(MemoryFailures, AFailingCloseStillReleasesTheHandle) {
  FileHandle f;
  ASSERT_EQ(fs.open("A", f), FileError::None);
  fs.failOn(FileOperation::Close, "A", FileError::NoSpace);
  EXPECT_EQ(fs.close(f), FileError::NoSpace);
  EXPECT_EQ(fs.openFiles(), 0u);
  // The failure is still set, yet the answer is BadHandle: once released, the handle no longer
  // stands for A.
  EXPECT_EQ(fs.close(f), FileError::BadHandle);
}

TEST_F(MemoryFailures, AFailingListGivesNoNames) {
  fs.failOn(FileOperation::List, "", FileError::Io);
  // Starts with an entry, so that a list which merely left the vector alone would be caught.
  std::vector<std::string> listed = {"stale"};
  EXPECT_EQ(fs.list(listed), FileError::Io);
  EXPECT_TRUE(listed.empty());
}

TEST_F(MemoryFailures, TheNextOperationsFailWhateverTheyAre) {
  // The list and the first open use up the two failures, whatever their kind or file, and the
  // second open goes through.
  fs.failNext(2, FileError::Io);
  FileHandle f;
  std::vector<std::string> listed;
  EXPECT_EQ(fs.list(listed), FileError::Io);
  EXPECT_EQ(fs.open("B", f), FileError::Io);
  EXPECT_EQ(fs.open("B", f), FileError::None);
  EXPECT_EQ(fs.write(f, bytes("x")), FileError::None);
  fs.failNext(1, FileError::NoSpace);
  // The failed write must not move the position: x goes to offset 0, z to offset 1, and the last b
  // stays, which gives "xzb".
  EXPECT_EQ(fs.write(f, bytes("y")), FileError::NoSpace);
  EXPECT_EQ(fs.write(f, bytes("z")), FileError::None);
  EXPECT_EQ(fs.close(f), FileError::None);
  EXPECT_EQ(fs.contents("B"), bytes("xzb"));
}

// Errors of the host come back as values of their own.
TEST(PosixFileSystem, HostErrorsAreNamed) {
  FileHandle f;
  TemporaryDirectory d;
  std::filesystem::create_directory(d.path() / "SUB");
  vm::PosixFileSystem fs(d.path());
  EXPECT_EQ(fs.open("SUB", f), FileError::NotFound);  // a directory is not a file
  EXPECT_EQ(fs.remove("SUB"), FileError::Denied);
  std::vector<std::string> listed;
  EXPECT_EQ(fs.list(listed), FileError::None);
  EXPECT_TRUE(listed.empty());  // subdirectories are not listed

  vm::PosixFileSystem gone(d.path() / "missing");
  EXPECT_EQ(gone.list(listed), FileError::NotFound);
  EXPECT_EQ(gone.create("X", f), FileError::NotFound);
}

TEST(PosixFileSystem, OnlyItsOwnDescriptorsAreHandles) {
  TemporaryDirectory d;
  vm::PosixFileSystem fs(d.path());
  std::vector<uint8_t> b(1);
  // Descriptors 1 and 2 are normally open in the process, so the host would accept them. Handles
  // must be checked against the files this object opened, or the close below could shut standard
  // error.
  EXPECT_EQ(fs.write(1, b), FileError::BadHandle);  // standard output is not one of its files
  EXPECT_EQ(fs.close(2), FileError::BadHandle);
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// A drive's files are its directory's regular files and nothing else: a link (also one that
// leads to a file outside, or nowhere) is neither listed, read, written, created through,
// removed nor renamed; nor is a pipe. A create empties an existing file in place.
TEST(PosixFileSystem, ADriveReachesOnlyItsOwnRegularFiles) {
  TemporaryDirectory d;
  namespace fs = std::filesystem;
  fs::create_directories(d.path() / "drive");
  fs::create_directories(d.path() / "out");
  std::ofstream(d.path() / "out" / "SECRET.TXT") << "outside";
  std::ofstream(d.path() / "drive" / "OWN.TXT") << "own";
  fs::create_symlink("../out/SECRET.TXT", d.path() / "drive" / "LINK.TXT");
  fs::create_symlink("../out/NEW.TXT", d.path() / "drive" / "DANGLE.TXT");
  ASSERT_EQ(::mkfifo((d.path() / "drive" / "PIPE.TXT").c_str(), 0600), 0);
  vm::PosixFileSystem drive(d.path() / "drive");
  std::vector<std::string> listed;
  ASSERT_EQ(drive.list(listed), FileError::None);
  EXPECT_EQ(listed, std::vector<std::string>{"OWN.TXT"});
  FileHandle f;
  for (const char* name : {"LINK.TXT", "DANGLE.TXT", "PIPE.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(drive.open(name, f), FileError::None);
    EXPECT_NE(drive.create(name, f), FileError::None);
    EXPECT_NE(drive.remove(name), FileError::None);
    EXPECT_NE(drive.rename(name, "MOVED.TXT"), FileError::None);
    uint64_t size = 9;
    EXPECT_NE(drive.sizeOf(name, size), FileError::None);
  }
  EXPECT_FALSE(fs::exists(d.path() / "out" / "NEW.TXT"));
  std::ifstream secret(d.path() / "out" / "SECRET.TXT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "outside");
  EXPECT_TRUE(fs::is_symlink(d.path() / "drive" / "LINK.TXT"));
  EXPECT_TRUE(fs::is_fifo(d.path() / "drive" / "PIPE.TXT"));

  // Emptied in place: the same file, its permissions kept, a second name of it emptied too.
  fs::path own = d.path() / "drive" / "OWN.TXT";
  fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_hard_link(own, d.path() / "out" / "SAME.TXT");
  struct stat before, after;
  ASSERT_EQ(::stat(own.c_str(), &before), 0);
  ASSERT_EQ(drive.create("OWN.TXT", f), FileError::None);
  ASSERT_EQ(drive.close(f), FileError::None);
  ASSERT_EQ(::stat(own.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, 0);
  EXPECT_EQ(fs::file_size(d.path() / "out" / "SAME.TXT"), 0u);
}

// A named file is the one host file the user named: links are followed, a pipe is read (or
// written) in order, and it is never removed or renamed.
TEST(PosixFileSystem, ANamedFileIsOpenedAsNamed) {
  TemporaryDirectory d;
  namespace fs = std::filesystem;
  std::ofstream(d.path() / "target.txt") << "through the link";
  fs::create_symlink("target.txt", d.path() / "link.txt");
  vm::PosixFileSystem linked = vm::PosixFileSystem::namedFile(d.path() / "link.txt");
  FileHandle f;
  ASSERT_EQ(linked.create("link.txt", f), FileError::None);
  ASSERT_EQ(linked.write(f, bytes("new")), FileError::None);
  ASSERT_EQ(linked.close(f), FileError::None);
  EXPECT_TRUE(fs::is_symlink(d.path() / "link.txt"));
  EXPECT_EQ(fs::file_size(d.path() / "target.txt"), 3u);
  EXPECT_EQ(linked.remove("link.txt"), FileError::Denied);
  EXPECT_EQ(linked.rename("link.txt", "other.txt"), FileError::Denied);
  EXPECT_EQ(linked.open("other.txt", f), FileError::NotFound) << "only its own name";
  EXPECT_TRUE(fs::exists(d.path() / "target.txt"));

  // A pipe, fed by a writer of its own: read in order, never at an offset.
  fs::path pipe = d.path() / "cards";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  pid_t writer = ::fork();
  if (writer == 0) {
    int fd = ::open(pipe.c_str(), O_WRONLY);
    const char cards[] = "CARD ONE\nCARD TWO\n";
    ::_exit(fd >= 0 && ::write(fd, cards, sizeof cards - 1) == ssize_t(sizeof cards - 1) ? 0 : 1);
  }
  vm::PosixFileSystem piped = vm::PosixFileSystem::namedFile(pipe);
  ASSERT_EQ(piped.open("cards", f), FileError::None);
  EXPECT_TRUE(piped.sequentialOnly(f));
  std::vector<uint8_t> b(64);
  size_t n = 0;
  EXPECT_EQ(piped.readAt(f, 0, b, n), FileError::NotSeekable);
  EXPECT_EQ(piped.read(f, b, n), FileError::None);
  EXPECT_EQ(text(std::vector<uint8_t>(b.begin(), b.begin() + std::ptrdiff_t(n))),
            "CARD ONE\nCARD TWO\n");
  EXPECT_EQ(piped.close(f), FileError::None);
  int status = -1;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::is_fifo(pipe));
}

}  // namespace
}  // namespace vmtest
