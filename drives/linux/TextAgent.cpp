/*
 * Wraps a device broker so that a polkit agent process runs around each OpenDevice call. The
 * wrapper starts the agent, forwards the call to the inner broker and ends the agent when the
 * result is ready. A pipe tells the parent when the agent is registered: the read end reports a
 * hang-up once no process holds the write end any more.
 */
#include "drives/linux/TextAgent.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace vel {
namespace {

constexpr int kNotifyFd = 3;              // the agent closes it once registered with polkit
constexpr int kRegisterTimeoutMs = 5000;  // an agent that never registers is not waited for longer

// The agent for this process while it lives: started, registered, then ended.
class tqAgentProcess {
public:
  explicit tqAgentProcess(const std::string& agent) {
    int fds[2];
    // Without a pipe no agent is started; m_pid stays -1 and the destructor has nothing to end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 lacks the close-on-exec flag, so it survives into the agent while the
    // original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], kNotifyFd);
    std::vector<std::string> args = {
        agent, "--process", std::to_string(::getpid()), "--notify-fd", std::to_string(kNotifyFd), "--fallback"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&m_pid, agent.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end has to be closed before this wait; held open, it would keep the
    // hang-up from arriving and the poll would run its full time.
    if (m_pid > 0) {
      // Registered (the descriptor closed) or gone: either way the read ends.
      pollfd wait{fds[0], POLLIN, 0};
      ::poll(&wait, 1, kRegisterTimeoutMs);
    }
    ::close(fds[0]);
  }
  ~tqAgentProcess() {
    // This guard matters: kill with -1 would signal every process the user may signal.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Reaps the agent so no zombie is left; a signal that interrupts the wait only repeats it.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  tqAgentProcess(const tqAgentProcess&) = delete;
  tqAgentProcess& operator=(const tqAgentProcess&) = delete;

private:
  pid_t m_pid = -1;
};

class tqTextAgentBroker : public tqDeviceBroker {
public:
  tqTextAgentBroker(std::shared_ptr<tqDeviceBroker> broker, std::string agent)
      : m_broker(std::move(broker)), m_agent(std::move(agent)) {}
  tqBrokerResult OpenDevice(const std::string& path, bool write) override {
    // It needs a name: an unnamed temporary would end the agent before the broker is called.
    const tqAgentProcess agent(m_agent);
    return m_broker->OpenDevice(path, write);
  }

private:
  std::shared_ptr<tqDeviceBroker> m_broker;
  std::string m_agent;
};

}  // namespace

std::shared_ptr<tqDeviceBroker> WithTextAgent(std::shared_ptr<tqDeviceBroker> broker, std::string agent) {
  if (!broker) return nullptr;
  return std::make_shared<tqTextAgentBroker>(std::move(broker), std::move(agent));
}

}  // namespace vel
