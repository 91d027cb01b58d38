// Opening a drive through the disk service: the answers of a simulated bus
// (granted, refused, no service, the wrong thing handed over), and the one
// message a user without rights gets. Loop devices stand in for drives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "drives/linux/LinuxBlockDevice.h"
#include "drives/linux/TextAgent.h"
#include "drives/linux/UDisksBroker.h"
#include "tests/drives/LoopDevice.h"
#include "tests/support/Fixtures.h"

namespace vel {
namespace {

using test::LoopDevice;
using test::Quote;

// The object path the simulated service gives for whatever device is resolved; the expected open
// calls are built from it.
constexpr const char* kObject = "/org/freedesktop/UDisks2/block_devices/loop7";

// Answers as the service would; records the calls made.
struct SimulatedBus : tqUDisksBus {
  // Kept apart from the bus and shared, because the broker takes ownership of the bus while the
  // test still has to set answers and read the calls.
  struct State {
    // An empty error name means the call succeeds; errorMessage is used by whichever of the two
    // calls fails.
    std::string resolveError, openError, errorMessage;
    // Must be set before an open that is to succeed: calling an empty std::function throws.
    std::function<int(const std::string& mode)> descriptor;
    std::vector<std::string> calls;
  };
  explicit SimulatedBus(std::shared_ptr<State> state) : s(std::move(state)) {}
  Reply ResolveDevice(const std::string& path) override {
    s->calls.push_back("resolve " + path);
    if (!s->resolveError.empty()) return {s->resolveError, s->errorMessage, {}, -1};
    return {{}, {}, kObject, -1};
  }
  // The mode and the interactive flag become part of the recorded text, so comparing calls also
  // checks which access was asked for and whether a password prompt was allowed.
  Reply OpenDevice(const std::string& object, const std::string& mode, bool interactive) override {
    s->calls.push_back("open " + object + " " + mode + (interactive ? " interactive" : ""));
    if (!s->openError.empty()) return {s->openError, s->errorMessage, {}, -1};
    return {{}, {}, {}, s->descriptor(mode)};
  }
  std::shared_ptr<State> s;
};

class Broker : public ::testing::Test {
protected:
  void SetUp() override {
    if (loop.Device().empty() || other.Device().empty()) GTEST_SKIP() << "needs root and loop devices";
  }
  // Declared before the loop devices because their initializers use it. Members are destroyed in
  // reverse order, so the devices are detached before the folder object goes.
  test::TempDir dir;
  LoopDevice loop{dir / "backing.img", 64};
  LoopDevice other{dir / "other.img", 64};
};

TEST_F(Broker, OnlyThePickedDeviceWithTheAskedAccessIsAccepted) {
  const std::string file = dir / "plain.img";
  test::WriteBytes(file, std::vector<std::uint8_t>(4096));
  struct Case {
    const char* name;
    bool write;
    std::string resolveError, openError;
    std::function<int(const std::string&)> descriptor;
    TBrokerOutcome outcome;
    const char* openCall;  // empty: OpenDevice is never called
  };
  // Returns a function that opens the path when the bus is called, not when the table is built, so
  // no descriptor exists for a case that has not run. It ignores the requested mode, which is how
  // a case can hand over the wrong access. Path and flags are captured by value because they
  // outlive this call.
  auto open = [](std::string path, int flags) {
    return [path, flags](const std::string&) { return ::open(path.c_str(), flags); };
  };
  // A granted descriptor is accepted when it is the picked block device and has exactly the access
  // asked for. Too much access fails as well: a capture that asked for "r" turns down a read-write
  // descriptor. Error names from the bus decide between Refused, where the service said no, and
  // Missing, where there is no service to ask.
  const Case cases[] = {
      {"granted for a capture", false, "", "", open(loop.Device(), O_RDONLY), TBrokerOutcome::Opened, "r"},
      {"granted for a write", true, "", "", open(loop.Device(), O_RDWR), TBrokerOutcome::Opened, "rw"},
      {"password dismissed",
       false,
       "",
       "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed",
       {},
       TBrokerOutcome::Refused,
       "r"},
      {"no service on the bus",
       false,
       "org.freedesktop.DBus.Error.ServiceUnknown",
       "",
       {},
       TBrokerOutcome::Missing,
       ""},
      {"no system bus", true, "org.freedesktop.DBus.Error.NoServer", "", {}, TBrokerOutcome::Missing, ""},
      {"another device handed over", false, "", "", open(other.Device(), O_RDONLY), TBrokerOutcome::Failed, "r"},
      {"a file handed over", false, "", "", open(file, O_RDONLY), TBrokerOutcome::Failed, "r"},
      {"writable where a capture asked to read", false, "", "", open(loop.Device(), O_RDWR), TBrokerOutcome::Failed,
       "r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_shared<SimulatedBus::State>();
    state->resolveError = c.resolveError;
    state->openError = c.openError;
    state->errorMessage = "Not authorized to perform operation";
    int handed = -1;
    // Remembers the descriptor handed over, so the test can check later what became of it. Cases
    // with an error leave c.descriptor empty, which does no harm because the bus returns the error
    // before calling it.
    state->descriptor = [&](const std::string& mode) { return handed = c.descriptor(mode); };
    auto broker = UDisksBroker(std::make_unique<SimulatedBus>(state), true);
    const tqBrokerResult result = broker->OpenDevice(loop.Device(), c.write);
    EXPECT_EQ(result.Outcome, c.outcome);
    // Resolving comes first in each case; the open call follows only where the case expects one,
    // so a failed resolve must end the attempt.
    std::vector<std::string> calls = {"resolve " + loop.Device()};
    if (*c.openCall) calls.push_back(std::string("open ") + kObject + " " + c.openCall + " interactive");
    EXPECT_EQ(state->calls, calls);
    if (result.Outcome == TBrokerOutcome::Opened) {
      // The device is built on the descriptor the broker returned, and reading its 64 sectors back
      // shows that it leads to the right backing file.
      tqOpenedDevice device = AdoptLinuxBlockDevice(loop.Device(), result.Descriptor);
      ASSERT_TRUE(device.Device);
      std::vector<std::uint8_t> bytes(64 * 512);
      ASSERT_TRUE(device.Device->ReadAt(0, bytes.data(), bytes.size()));
      EXPECT_EQ(bytes, test::ReadBytes(dir / "backing.img"));
    } else if (handed >= 0) {
      // F_GETFD fails on a closed descriptor, so -1 shows that the broker did not leak the one it
      // turned down.
      EXPECT_EQ(::fcntl(handed, F_GETFD), -1) << "a descriptor refused is closed";
    }
  }
  // Only block devices are ever asked for.
  auto state = std::make_shared<SimulatedBus::State>();
  // The plain file is rejected before the bus is used, which the empty call list confirms.
  EXPECT_EQ(UDisksBroker(std::make_unique<SimulatedBus>(state), false)->OpenDevice(file, false).Outcome,
            TBrokerOutcome::Failed);
  EXPECT_TRUE(state->calls.empty());
}

TEST(NoAccessMessage, NamesUDisksAndPolkitFirstAndTheDiskGroupLast) {
  // The message is made of a fixed start, a middle part that depends on the broker's result, and a
  // fixed end. The blanks at the joints belong to the start and the end, so the middle part
  // carries none.
  const std::string start = "You may not open drive /dev/sdb. ";
  const std::string group =
      " Otherwise reading or writing a whole drive needs membership of the \"disk\" group (which reaches every disk), "
      "or running as root.";
  // A null result means that the service was not asked at all, which is a different case from one
  // that was asked and is missing.
  EXPECT_EQ(NoAccessMessage("/dev/sdb", nullptr),
            start + "The disk service (UDisks2) was not asked; asked, it opens a drive for a user that polkit allows." +
                group);
  // The bus's own text for a missing service is left out of the message, while that of a refusal
  // is quoted, as the next case shows.
  tqBrokerResult missing{TBrokerOutcome::Missing, -1, "The name org.freedesktop.UDisks2 was not provided"};
  EXPECT_EQ(
      NoAccessMessage("/dev/sdb", &missing),
      start + "The disk service (UDisks2), which opens a drive for a user that polkit allows, is not running." + group);
  tqBrokerResult refused{TBrokerOutcome::Refused, -1, "Not authorized to perform operation"};
  EXPECT_EQ(NoAccessMessage("/dev/sdb", &refused),
            start +
                "The disk service (UDisks2) refused to open it: Not authorized to perform operation. Polkit "
                "allows it after an administrator's password, or by a polkit rule for your user." +
                group);
}

// On a terminal the call runs with polkit's text agent for this process,
// registered before the call and ended after it.
TEST(TextAgent, RunsAroundTheCallForThisProcess) {
  test::TempDir dir;
  const std::string agent = dir / "agent.sh", record = dir / "record.txt";
  // The trap is set before anything else so that a TERM at any later point leaves its mark. The
  // arguments are written before descriptor 3 is closed, since that close is the sign of
  // readiness: whoever waits for it finds the record complete. The short sleeps let the shell run
  // the trap soon after the signal.
  test::WriteText(agent, "#!/bin/sh\ntrap 'echo ended >>" + record + "; exit 0' TERM\necho \"$@\" >" + record +
                             "\nexec 3>&-\nwhile :; do sleep 0.05; done\n");
  ::chmod(agent.c_str(), 0755);
  struct Recording : tqDeviceBroker {
    std::string seen, record;
    tqBrokerResult OpenDevice(const std::string&, bool) override {
      // Read during the call itself, so seen holds what the agent had written by then: its
      // arguments if it was registered in time, and no "ended" while it is still running.
      const auto bytes = test::ReadBytes(record);
      seen.assign(bytes.begin(), bytes.end());
      return {TBrokerOutcome::Refused, -1, "Not authorized"};
    }
  };
  auto inner = std::make_shared<Recording>();
  inner->record = record;
  const auto broker = WithTextAgent(inner, agent);
  EXPECT_EQ(broker->OpenDevice("/dev/sdb", true).Outcome, TBrokerOutcome::Refused);
  // The agent is told to serve this very process and to signal on descriptor 3, the one the script
  // closes.
  EXPECT_EQ(inner->seen, "--process " + std::to_string(::getpid()) + " --notify-fd 3 --fallback\n");
  const auto after = test::ReadBytes(record);
  // The last line is already there when OpenDevice returns, so the wrapper has to wait for the
  // agent to finish and not merely send it the signal.
  EXPECT_EQ(std::string(after.begin(), after.end()), inner->seen + "ended\n");
  // No agent to be found: the call is made all the same.
  EXPECT_EQ(WithTextAgent(inner, dir / "missing")->OpenDevice("/dev/sdb", false).Outcome, TBrokerOutcome::Refused);
}

// A normal user captures a loop device only root may read: with no disk
// service to ask, one message says what is needed and nothing is created.
TEST_F(Broker, ANormalUserWithoutTheServiceGetsOneMessage) {
  int code = -1;
  test::Capture("setpriv --version >/dev/null 2>&1", &code);
  if (code != 0) GTEST_SKIP() << "setpriv is not available";
  test::Capture("busctl --system status org.freedesktop.UDisks2 >/dev/null 2>&1", &code);
  // A running service would change the message expected below and might ask for a password.
  if (code == 0) GTEST_SKIP() << "the disk service runs here: it would be asked";
  // Keeps the node's mode so that it can be put back after the loop; until then the node is open
  // to its owner alone.
  struct stat node {};
  ASSERT_EQ(::stat(loop.Device().c_str(), &node), 0);
  ::chmod(loop.Device().c_str(), 0600);
  // mkdir's mode is reduced by the umask, so the chmod after it is what makes the folder writable
  // for the other user. With that, a failure below comes from the drive and not from the target
  // folder.
  const std::string out = dir / "out";
  ::chmod(dir.Path().c_str(), 0755);  // nobody reaches the folder the image goes to
  ::mkdir(out.c_str(), 0777);
  ::chmod(out.c_str(), 0777);
  // The option is appended directly to the command, hence its leading blank. An empty option lets
  // the program ask for the service; --no-udisks keeps it from asking, and the message has to tell
  // the two apart.
  for (const char* option : {"", " --no-udisks"}) {
    SCOPED_TRACE(option);
    // Dropping the supplementary groups matters as much as changing the user: membership of the
    // disk group kept from the caller could still open the drive.
    test::Capture("setpriv --reuid=65534 --regid=65534 --clear-groups " + Quote(VELLICOR_CLI) + " capture " +
                      Quote(loop.Device()) + " " + Quote(out + "/copy.img") + option + " 2>" + Quote(dir / "err.txt"),
                  &code);
    EXPECT_EQ(code, 3);
    const auto err = test::ReadBytes(dir / "err.txt");
    const std::string service =
        *option ? "The disk service (UDisks2) was not asked; asked, it opens a drive for a user that polkit allows."
                : "The disk service (UDisks2), which opens a drive for a user that polkit allows, is not running.";
    // The whole error output is compared, so a second message or a stray warning fails the test
    // too.
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "vellicor-cli: You may not open drive " + loop.Device() + ". " + service +
                  " Otherwise reading or writing a whole drive needs membership of the \"disk\" group (which "
                  "reaches every disk), or running as root.\n");
    // Neither an image nor a partial file may be left behind when the drive could not be opened.
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
  ::chmod(loop.Device().c_str(), node.st_mode & 07777);
}

// The real service, where the machine runs one: as root it opens without asking.
TEST_F(Broker, TheSystemsDiskServiceOpensALoopDevice) {
  int code = -1;
  test::Capture("busctl --system status org.freedesktop.UDisks2 >/dev/null 2>&1", &code);
  if (code != 0) GTEST_SKIP() << "no disk service on a system bus here";
  // The second argument turns interaction off, so the call cannot stop at a password prompt.
  const tqBrokerResult result = UDisksBroker(SystemBusUDisks(), false)->OpenDevice(loop.Device(), false);
  ASSERT_EQ(result.Outcome, TBrokerOutcome::Opened) << result.Message;
  // The access mode is a field of two bits and not a flag, so it is masked with O_ACCMODE before
  // the comparison; O_RDONLY is 0 and could not be tested with a plain "and".
  EXPECT_EQ(::fcntl(result.Descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
  ::close(result.Descriptor);
}

}  // namespace
}  // namespace vel
