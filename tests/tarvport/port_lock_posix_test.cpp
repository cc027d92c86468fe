// The port lock on a pseudo-terminal and a lock folder of the test's own:
// the file it leaves for others to read, what it never removes, and what a
// second open of the same device meets.

#include "tarvport/port_lock_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/temp_dir.h"
#include "tarvport/serial_line_posix.h"

namespace tarvport {
namespace {

class PortLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    device_ = ptsname(master_);
    fd_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd_, 0);
    lock_file_ = dir_ + "/" + LockFileName(device_);
    names_ = {LockFileName(device_)};
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    if (master_ >= 0) close(master_);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(d);
    }
    return names;
  }
  std::string Content(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  tarv::testing::TempDir tmp_{"tarvport-lock"};
  std::string dir_ = tmp_.path(), device_, lock_file_;
  std::vector<std::string> names_;
  int master_ = -1, fd_ = -1;
};

// Whatever the umask, others can read the PID; the file is the only thing
// left in the folder, and it goes with Release.
TEST_F(PortLockTest, TheLockFileIsReadableAndAlone) {
  mode_t old_mask = umask(077);
  PortLock lock;
  LockResult r = lock.Take(fd_, names_, dir_);
  umask(old_mask);
  ASSERT_EQ(r.outcome, LockResult::kTaken) << r.what;
  EXPECT_EQ(lock.files(), std::vector<std::string>{lock_file_});
  EXPECT_EQ(Entries(), std::vector<std::string>{LockFileName(device_)});
  EXPECT_EQ(Content(lock_file_), FormatLockPid(getpid()));
  struct stat st {};
  ASSERT_EQ(stat(lock_file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  lock.Release();
  EXPECT_TRUE(Entries().empty());
}

// A lock someone else wrote meanwhile is theirs: Release leaves it.
TEST_F(PortLockTest, ReleaseLeavesALockThatNamesAnotherProcess) {
  PortLock lock;
  ASSERT_EQ(lock.Take(fd_, names_, dir_).outcome, LockResult::kTaken);
  {
    std::ofstream out(lock_file_, std::ios::binary | std::ios::trunc);
    out << FormatLockPid(1);
  }
  lock.Release();
  EXPECT_EQ(Content(lock_file_), FormatLockPid(1));
}

// A second open of the device (another open file, as another program's
// would be) meets the flock, and the lock file stays the first one's.
TEST_F(PortLockTest, ASecondOpenOfTheDeviceIsBusy) {
  PortLock first;
  ASSERT_EQ(first.Take(fd_, names_, dir_).outcome, LockResult::kTaken);
  int again = open(device_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(again, 0);
  PortLock second;
  LockResult r = second.Take(again, names_, dir_);
  EXPECT_EQ(r.outcome, LockResult::kBusy);
  EXPECT_TRUE(second.files().empty());
  second.Release();
  EXPECT_EQ(Content(lock_file_), FormatLockPid(getpid()));
  first.Release();
  // The flock lasts while the first descriptor is open, lock file or not.
  EXPECT_EQ(second.Take(again, names_, dir_).outcome, LockResult::kBusy);
  close(fd_);
  fd_ = -1;
  EXPECT_EQ(second.Take(again, names_, dir_).outcome, LockResult::kTaken);
  second.Release();
  close(again);
  EXPECT_TRUE(Entries().empty());
}

// A symbolic link at the lock's name holds no PID: it is removed, never
// followed, and the file it pointed to keeps its content.
TEST_F(PortLockTest, ALinkAtTheLockNameIsNeverWrittenThrough) {
  const std::string target = dir_ + "/precious";
  {
    std::ofstream out(target, std::ios::binary);
    out << "keep me";
  }
  ASSERT_EQ(symlink(target.c_str(), lock_file_.c_str()), 0);
  PortLock lock;
  ASSERT_EQ(lock.Take(fd_, names_, dir_).outcome, LockResult::kTaken);
  EXPECT_EQ(Content(target), "keep me");
  struct stat st {};
  ASSERT_EQ(lstat(lock_file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Content(lock_file_), FormatLockPid(getpid()));
  lock.Release();
}

// A FIFO at the lock's name is never waited on: it holds no PID, so it is
// stale and replaced.
TEST_F(PortLockTest, AFifoAtTheLockNameIsNeverWaitedOn) {
  ASSERT_EQ(mkfifo(lock_file_.c_str(), 0644), 0);
  PortLock lock;
  ASSERT_EQ(lock.Take(fd_, names_, dir_).outcome, LockResult::kTaken);
  struct stat st {};
  ASSERT_EQ(lstat(lock_file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Content(lock_file_), FormatLockPid(getpid()));
  lock.Release();
}

// Under two names (the real one and a link's): both are written and both
// go; a live lock under either refuses, and then neither is left behind.
TEST_F(PortLockTest, EveryNameIsLockedOrNone) {
  const std::vector<std::string> both = {LockFileName(device_), "LCK..ttyA"};
  PortLock lock;
  ASSERT_EQ(lock.Take(fd_, both, dir_).outcome, LockResult::kTaken);
  EXPECT_EQ(lock.files(), (std::vector<std::string>{lock_file_, dir_ + "/LCK..ttyA"}));
  EXPECT_EQ(Content(dir_ + "/LCK..ttyA"), FormatLockPid(getpid()));
  lock.Release();
  EXPECT_TRUE(Entries().empty());

  // PID 1 is always alive: the port is busy under the link's name.
  {
    std::ofstream out(dir_ + "/LCK..ttyA", std::ios::binary);
    out << "         1 minicom root\n";
  }
  LockResult r = lock.Take(fd_, both, dir_);
  EXPECT_EQ(r.outcome, LockResult::kBusy);
  EXPECT_EQ(r.holder, 1);
  EXPECT_EQ(Entries(), std::vector<std::string>{"LCK..ttyA"}) << "the real name was left locked";
  lock.Release();
}

TEST(LockNamesTest, TheNameAsGivenAndTheRealOne) {
  EXPECT_EQ(LockFileNames("/dev/ttyUSB0", "/dev/ttyUSB0"),
            std::vector<std::string>{"LCK..ttyUSB0"});
  EXPECT_EQ(LockFileNames("/tmp/x/ttyA", "/dev/pts/3"),
            (std::vector<std::string>{"LCK..pts_3", "LCK..ttyA"}));
  EXPECT_EQ(LockFileNames("/dev/serial/by-id/usb-FTDI_A1-if00-port0", "/dev/ttyUSB0"),
            (std::vector<std::string>{"LCK..ttyUSB0", "LCK..usb-FTDI_A1-if00-port0"}));
  // Another path of the same name is one lock.
  EXPECT_EQ(LockFileNames("./ttyS9", "/home/u/ttyS9"), std::vector<std::string>{"LCK..ttyS9"});
}

}  // namespace
}  // namespace tarvport
