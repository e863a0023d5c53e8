// The host's files as a run meets them, with the real binaries in a scratch folder: a mapped
// file keeps what it is (a link stays a link, a pipe a pipe, read or written in order), and no
// link inside a drive's directory leads a run outside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "e2e/asm_process.h"
#include "machine/exit_status.h"

namespace {

namespace fs = std::filesystem;

class HostFiles : public asmtest::AsmProcessTest {
 protected:
  fs::path program() {
    fs::path p = dir / "copy.asm";
    std::ofstream(p) << asmtest::kCopyCards;
    return p;
  }
  void text(const fs::path& p, const std::string& contents) { std::ofstream(p) << contents; }

  // A child that writes `contents` into the pipe `p` and ends; or, with `into`, one that copies
  // what the pipe gives into the file `into` until its writer closes it.
  static pid_t feed(const fs::path& p, const std::string& contents) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      int fd = ::open(p.c_str(), O_WRONLY);
      bool ok =
          fd >= 0 && ::write(fd, contents.data(), contents.size()) == ssize_t(contents.size());
      ::_exit(ok ? 0 : 1);
    }
    return pid;
  }
  static pid_t drain(const fs::path& p, const fs::path& into) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      int in = ::open(p.c_str(), O_RDONLY);
      int out = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0) ::_exit(1);
      char b[4096];
      ssize_t n;
      while ((n = ::read(in, b, sizeof b)) > 0)
        if (::write(out, b, size_t(n)) != n) ::_exit(1);
      ::_exit(n == 0 ? 0 : 1);
    }
    return pid;
  }
};

TEST_F(HostFiles, AMappedLinkStaysALinkAndItsTargetGetsThePrint) {
  text(dir / "cards.txt", "LINKED\n");
  fs::create_directories(dir / "real");
  text(dir / "real" / "listing.txt", "old contents, longer than the new ones will be\n");
  fs::create_symlink("real/listing.txt", dir / "listing.lnk");
  asmtest::Outcome o = vmasm({"--run", program().string(), "--", "--dir", dir.string(), "--file",
                              "ASSIST.DAT=" + (dir / "cards.txt").string(), "--file",
                              "ASSIST.PRN=" + (dir / "listing.lnk").string()});
  EXPECT_EQ(o.status, 0) << o.err << o.out;
  EXPECT_TRUE(fs::is_symlink(dir / "listing.lnk"));
  EXPECT_EQ(asmtest::asText(slurp(dir / "real" / "listing.txt")).substr(0, 7), "LINKED ");
}

TEST_F(HostFiles, MappedPipesAreReadAndWrittenInOrder) {
  fs::path cards = dir / "cards.pipe", print = dir / "print.pipe";
  ASSERT_EQ(::mkfifo(cards.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(print.c_str(), 0600), 0);
  pid_t feeder = feed(cards, "FIRST\nSECOND\n");
  pid_t drainer = drain(print, dir / "got.txt");
  asmtest::Outcome o =
      vmasm({"--run", program().string(), "--", "--dir", dir.string(), "--file",
             "ASSIST.DAT=" + cards.string(), "--file", "ASSIST.PRN=" + print.string()});
  EXPECT_EQ(o.status, 0) << o.err << o.out;
  EXPECT_EQ(waitFor(feeder), 0);
  EXPECT_EQ(waitFor(drainer), 0);
  std::string got = asmtest::asText(slurp(dir / "got.txt"));
  EXPECT_EQ(got.substr(0, 6), "FIRST ");
  EXPECT_NE(got.find("\nSECOND "), std::string::npos) << got;
  EXPECT_TRUE(fs::is_fifo(cards));
  EXPECT_TRUE(fs::is_fifo(print)) << "the pipe is not replaced by a file";
}

// Links inside the drive's directory that lead out of it are not the drive's files: a dangling
// one is not created through, one to an existing file outside is neither read nor written.
TEST_F(HostFiles, NoLinkInTheDriveLeadsOutsideIt) {
  fs::create_directories(dir / "drive");
  fs::create_directories(dir / "out");
  text(dir / "out" / "SECRET.TXT", "SECRET CARD\n");
  struct Case {
    const char* what;
    const char* linkName;  // the link in the drive
    const char* target;
    const char* card;  // ASSIST.DAT in the drive, or none
  } cases[] = {
      {"a dangling print file", "ASSIST.PRN", "../out/NEW.TXT", "CARD\n"},
      {"a print file that is an outside file", "ASSIST.PRN", "../out/SECRET.TXT", "CARD\n"},
      {"a card file that is an outside file", "ASSIST.DAT", "../out/SECRET.TXT", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"ASSIST.DAT", "ASSIST.PRN"}) fs::remove(dir / "drive" / n);
    if (c.card) text(dir / "drive" / "ASSIST.DAT", c.card);
    fs::create_symlink(c.target, dir / "drive" / c.linkName);
    asmtest::Outcome o =
        vmasm({"--run", program().string(), "--", "--dir", (dir / "drive").string()});
    EXPECT_EQ(o.status, vm::status::kAssistFileError) << o.err << o.out;
    EXPECT_NE(o.out.find("ASSIST FILE ERROR"), std::string::npos) << o.out;
    EXPECT_FALSE(fs::exists(dir / "out" / "NEW.TXT"));
    EXPECT_EQ(slurp(dir / "out" / "SECRET.TXT"), "SECRET CARD\n");
    EXPECT_TRUE(fs::is_symlink(dir / "drive" / c.linkName));
    if (std::string(c.linkName) == "ASSIST.DAT") {
      EXPECT_EQ(slurp(dir / "drive" / "ASSIST.PRN").find("SECRET"), std::string::npos);
    }
  }
}

}  // namespace
