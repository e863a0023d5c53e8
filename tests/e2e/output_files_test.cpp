// The files the commands write: an output is never written over an input (the same file, also
// through a link), every write of an image and a listing is checked up to its close and a
// failed one leaves no partial file, a directory named as the source is refused before
// anything is written, and closed standard descriptors never become the files a run opens.
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process_fixture.h"
#include "machine/exit_status.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// Prints "Hi" on the display and "P" on the printer; in EBCDIC, as vmasm assembles by default.
const char* kSource =
    "PROG     CSECT\n"
    "         USING PROG,15\n"
    "         LA    2,MSG\n"
    "         SVC   209\n"
    "         LA    2,X'D7'\n"
    "         SVC   205\n"
    "         BR    14\n"
    "MSG      DC    C'Hi$'\n"
    "         END   PROG\n";

class OutputFiles : public ProcessTest {
 protected:
  // Runs `program` in the test's directory with standard output to a file and standard error
  // to a pipe, after closing the descriptors `closed` and limiting the size of the files it writes
  // to `fileLimit` bytes (beyond it a write fails with EFBIG).
  Outcome runLimited(const std::string& program, const std::vector<std::string>& args,
                     std::vector<int> closed, rlim_t fileLimit = RLIM_INFINITY) {
    // Standard error is a pipe, which the file-size limit does not cut short.
    fs::path out = dir / ".stdout";
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      int null = ::open("/dev/null", O_RDONLY);
      int fd1 = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (null < 0 || fd1 < 0) ::_exit(121);
      ::dup2(null, 0);
      ::dup2(fd1, 1);
      ::dup2(err[1], 2);
      for (int fd : {null, fd1, err[0], err[1]}) ::close(fd);
      for (int fd : closed) ::close(fd);
      if (fileLimit != RLIM_INFINITY) limitFileSize(fileLimit);
      exec(program, args);
    }
    ::close(err[1]);
    Outcome o;
    char block[512];
    for (ssize_t n; (n = ::read(err[0], block, sizeof block)) > 0;) o.err.append(block, size_t(n));
    ::close(err[0]);
    o.status = waitFor(pid);
    o.out = slurp(out);
    fs::remove(out);
    return o;
  }
};

TEST_F(OutputFiles, AnOutputOverAnInputIsRefused) {
  write("prog.asm", kSource);
  write("x.img", kSource);  // a source whose default image is itself
  ASSERT_EQ(vmasm({"prog.asm", "-o", "run.img"}).status, 0);
  fs::create_hard_link(dir / "prog.asm", dir / "hard.asm");
  fs::create_symlink(dir / "prog.asm", dir / "soft.txt");
  fs::create_symlink(dir / "run.img", dir / "image-link");
  fs::create_directory(dir / "drive");
  fs::copy_file(dir / "run.img", dir / "drive" / "PRINTER.PRN");
  struct Case {
    const char* what;
    bool vmasm;
    std::vector<std::string> args;
    const char* message;
    const char* input;  // the file that must keep its bytes
  } cases[] = {
      {"-o the source",
       true,
       {"prog.asm", "-o", "prog.asm"},
       "the image prog.asm would overwrite the source prog.asm",
       "prog.asm"},
      {"-l the source",
       true,
       {"prog.asm", "-l", "prog.asm"},
       "the listing prog.asm would overwrite the source prog.asm",
       "prog.asm"},
      {"-o a hard link to the source",
       true,
       {"prog.asm", "-o", "hard.asm"},
       "the image hard.asm would overwrite the source prog.asm",
       "prog.asm"},
      {"-l a symbolic link to the source",
       true,
       {"prog.asm", "-l", "soft.txt"},
       "the listing soft.txt would overwrite the source prog.asm",
       "prog.asm"},
      {"a source named x.img beside its default image",
       true,
       {"x.img"},
       "the image x.img would overwrite the source x.img",
       "x.img"},
      {"the listing over the image",
       true,
       {"prog.asm", "-o", "run.img", "-l", "run.img"},
       "the listing run.img would overwrite the image run.img",
       "run.img"},
      {"--run's printer over the source",
       true,
       {"--run", "prog.asm", "--", "--printer=hard.asm"},
       "the printer file hard.asm would overwrite the source prog.asm",
       "prog.asm"},
      {"vmrun --printer over the image",
       false,
       {"--printer", "run.img", "run.img"},
       "the printer file run.img would overwrite the image run.img",
       "run.img"},
      {"vmrun --printer over the image through a link",
       false,
       {"--printer", "image-link", "run.img"},
       "the printer file image-link would overwrite the image run.img",
       "run.img"},
      {"vmrun's default printer file is the image",
       false,
       {"--dir", "drive", "drive/PRINTER.PRN"},
       "the printer file drive/PRINTER.PRN would overwrite the image drive/PRINTER.PRN",
       "drive/PRINTER.PRN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before = slurp(dir / c.input);
    Outcome o = c.vmasm ? vmasm(c.args) : vmrun(c.args);
    EXPECT_EQ(o.status, vm::status::kCommandLineError);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
              std::string(c.vmasm ? "vmasm: " : "vmrun: ") + c.message);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(slurp(dir / c.input), before);
  }
  // Names that only look alike are different files.
  Outcome o = vmasm({"prog.asm", "-o", "./prog.img", "-l", "prog.img.lst"});
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST_F(OutputFiles, AFailedWriteExitsWithOneAndLeavesNoPartialFile) {
  write("prog.asm", kSource);
  ASSERT_EQ(vmasm({"prog.asm", "-l", "whole.lst"}).status, 0);
  const size_t listingSize = slurp(dir / "whole.lst").size();
  ASSERT_GT(listingSize, 64u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    rlim_t fileLimit;
    const char* message;
    const char* removed;  // a file that must not be left behind, or ""
  } cases[] = {
      {"the image with no room at all",
       {"prog.asm", "-o", "none.img"},
       0,
       "vmasm: cannot write the image none.img: File too large",
       "none.img"},
      {"the listing with no room at all",
       {"prog.asm", "-l", "none.lst"},
       0,
       "vmasm: cannot write the listing none.lst: File too large",
       "none.lst"},
      {"the listing cut short",
       {"prog.asm", "-l", "cut.lst"},
       64,
       "vmasm: cannot write the listing cut.lst: File too large",
       "cut.lst"},
      {"the image cut short",
       {"prog.asm", "-o", "cut.img"},
       8,
       "vmasm: cannot write the image cut.img: File too large",
       "cut.img"},
      {"--run with a listing that cannot be written: nothing runs",
       {"--run", "prog.asm", "-l", "none.lst"},
       0,
       "vmasm: cannot write the listing none.lst: File too large",
       "none.lst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = runLimited(VMASM_BINARY, c.args, {}, c.fileLimit);
    EXPECT_EQ(o.status, c.args[0] == "--run" ? vm::status::kSourceErrors : 1);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(dir / "PRINTER.PRN"));
    EXPECT_EQ(o.err, std::string(c.message) + "\n");
    if (*c.removed) {
      EXPECT_FALSE(fs::exists(dir / c.removed));
    }
  }
}

TEST_F(OutputFiles, ADirectoryAsTheSourceIsRefusedAndNothingIsWritten) {
  fs::create_directory(dir / "progs");
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"progs"}, 1},
      {{"progs", "-l", "progs.lst"}, 1},
      {{"--run", "progs"}, vm::status::kSourceErrors},
  };
  for (const Case& c : cases) {
    Outcome o = vmasm(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, "progs: error: cannot read the source file: it is a directory\n");
    EXPECT_FALSE(fs::exists(dir / "progs.img"));
    EXPECT_FALSE(fs::exists(dir / "progs.lst"));
    EXPECT_FALSE(fs::exists(dir / "PRINTER.PRN"));
  }
}

TEST_F(OutputFiles, AnEmptyFileNameIsACommandLineError) {
  write("prog.asm", kSource);
  struct Case {
    const char* option;
  } cases[] = {{"-o"}, {"-l"}};
  for (const Case& c : cases) {
    Outcome o = vmasm({"prog.asm", c.option, ""});
    EXPECT_EQ(o.status, vm::status::kCommandLineError);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
              std::string("vmasm: ") + c.option + " has an empty value");
    EXPECT_FALSE(fs::exists(dir / "prog.img"));
  }
}

TEST_F(OutputFiles, ClosedStandardDescriptorsDoNotBecomeTheFilesWritten) {
  // With standard output and error closed, the display is lost (124) and its message goes
  // nowhere: not into the printer file, which holds the print alone.
  write("prog.asm", kSource);
  ASSERT_EQ(vmasm({"prog.asm", "-o", "prog.img"}).status, 0);
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {"vmrun", VMRUN_BINARY, {"prog.img"}},
      {"vmasm --run", VMASM_BINARY, {"--run", "prog.asm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = runLimited(c.program, c.args, {1, 2});
    EXPECT_EQ(o.status, vm::status::kDisplayFailed);
    EXPECT_EQ(slurp(dir / "PRINTER.PRN"), "P");
    EXPECT_EQ(o.err, "");
    fs::remove(dir / "PRINTER.PRN");
  }
}

}  // namespace
}  // namespace vmtest
