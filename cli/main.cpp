// vellicor-cli: the headless companion of the desktop program.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "app/ErrorDesc.h"
#include "app/Readers.h"
#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/Output.h"

namespace vel::cli {
namespace {

struct CommandSpec {
  const char* name;
  std::size_t minPositional, maxPositional;
  std::set<std::string> flags;
  std::set<std::string> valued;
  std::function<int(const Args&)> run;
};

const char kUsage[] =
    "usage: vellicor-cli info IMAGE [--json]\n"
    "       vellicor-cli ls IMAGE [PATH] [-R|--recursive] [--view iso9660|joliet|rockridge] [--short] [--json]\n"
    "       vellicor-cli x IMAGE DEST [PATH...] [--view V] [--short] [--flat] [--no-dates]\n"
    "                      [--overwrite | --skip-existing] [--quiet] [--verbose]\n"
    "       vellicor-cli cat IMAGE PATH [--view V] [--short]\n"
    "       vellicor-cli drives [--json]\n"
    "       vellicor-cli capture DEVICE IMAGE [--quiet] [--json] [--file]\n"
    "       vellicor-cli write IMAGE DEVICE --yes [--quiet] [--file]\n";

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"info", 1, 1, {"--json"}, {}, RunInfo},
      {"ls", 1, 2, {"-R", "--recursive", "--short", "--json"}, {"--view"}, RunList},
      {"cat", 2, 2, {"--short"}, {"--view"}, RunCat},
      {"x",
       2,
       SIZE_MAX,
       {"--short", "--flat", "--no-dates", "--overwrite", "--skip-existing", "--quiet", "--verbose"},
       {"--view"},
       RunExtract},
      {"drives", 0, 0, {"--json"}, {}, RunDrives},
      {"capture", 2, 2, {"--quiet", "--json", "--file"}, {}, RunCapture},
      {"write", 2, 2, {"--yes", "--quiet", "--file"}, {}, RunWrite},
  };
  return commands;
}

int Usage(const std::string& message) {
  if (!message.empty()) PrintError(message);
  std::fputs(kUsage, stderr);
  return ExitUsage;
}

}  // namespace

void PrintError(const std::string& message) { std::fprintf(stderr, "vellicor-cli: %s\n", message.c_str()); }

int Main(int argc, char** argv) {
  SetErrorDescPresenter([](const TErrorDesc& d) { PrintError(d.Text); });
  if (argc < 2) return Usage("");
  Args args;
  args.Command = argv[1];
  const CommandSpec* command = nullptr;
  for (const auto& c : Commands())
    if (args.Command == c.name) command = &c;
  if (!command) return Usage("unknown command '" + args.Command + "'");
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() > 1 && a[0] == '-') {
      if (command->valued.count(a)) {
        if (i + 1 >= argc) return Usage("option '" + a + "' needs a value");
        args.Values[a] = argv[++i];
      } else if (command->flags.count(a)) {
        args.Flags.insert(a);
      } else {
        return Usage("unknown option '" + a + "' for '" + args.Command + "'");
      }
    } else {
      args.Positional.push_back(a);
    }
  }
  if (args.Positional.size() < command->minPositional) return Usage("missing argument for '" + args.Command + "'");
  if (args.Positional.size() > command->maxPositional) return Usage("too many arguments for '" + args.Command + "'");
  return command->run(args);
}

}  // namespace vel::cli

int main(int argc, char** argv) {
  // A tree of 200,000 entries is some 50 MB of small allocations; on 4 KiB pages
  // the page faults alone cost as much as reading the image. glibc backs its heap
  // with huge pages only when told so before start, hence one re-exec with the
  // tunable set (skipped when the caller set tunables of their own).
  if (!std::getenv("GLIBC_TUNABLES")) {
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
    ::execv("/proc/self/exe", argv);
    ::unsetenv("GLIBC_TUNABLES");  // the exec failed: carry on with the default heap
  }
  vel::RegisterReaders();
  const int code = vel::cli::FinishOutput(vel::cli::Main(argc, argv));
  // Leave without tearing down the image tree (see OpenForCli).
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
