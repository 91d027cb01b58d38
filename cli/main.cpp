// vellicor-cli: the headless companion of the desktop program.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/HugePages.h"
#include "app/Readers.h"
#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/Log.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "common/ErrorDesc.h"
#include "common/Text.h"
#include "extract/SafeNames.h"
#include "records/Digests.h"

namespace vel::cli {
namespace {

// The same entry feeds the help text and the parser, so an option that a command does not list is
// refused in Main as unknown. Only -h, --help, --verbose and -- are handled there without an
// entry.
struct Option {
  const char* name;   // "--view"
  const char* value;  // "V" for an option that takes a value, else nullptr
  const char* help;
};

// One row of the command table, used for lookup, usage text, argument checks and dispatch.
// operandNames needs at least minPositional entries, because Main indexes it with the number of
// operands given when there are too few.
struct CommandSpec {
  const char* name;
  const char* operands;  // "IMAGE DEST [PATH...]"
  const char* help;
  // Both limits are inclusive: ls takes 1 or 2 operands. SIZE_MAX, as for x, leaves the count
  // open.
  std::size_t minPositional, maxPositional;
  std::vector<const char*> operandNames;  // for "missing IMAGE"
  std::vector<Option> options;
  // Called once the options and the operand count have passed the checks in Main, which returns
  // the result as the exit code.
  std::function<int(const Args&)> run;
};

// Options that several commands accept are defined once here and copied into each row that lists
// them.
const Option kView = {"--view", "V",
                      "which names to use: fat-long, fat-short, iso9660, joliet, rockridge, udf, exfat, ext, tracks, "
                      "ntfs-win32 or ntfs-dos, as the image has them (default: the first present)"};
const Option kShort = {"--short", nullptr, "use FAT 8.3 short names, or NTFS DOS names"};
const Option kQuiet = {"--quiet", nullptr, "no progress bar"};
const Option kJson = {"--json", nullptr, "print one JSON object"};
const Option kHash = {"--hash", "LIST",
                      "the digests of every file's data: md5, sha1 and sha256, several joined by commas"};
const Option kPartition = {"--partition", "N",
                           "open partition N of a partitioned disk image, or of a CD that carries a partition table "
                           "(default: the first holding a file system; the CD itself)"};
const Option kFile = {"--file", nullptr, "allow a regular file in place of a device"};
const Option kNoUdisks = {"--no-udisks", nullptr,
                          "do not ask the disk service (UDisks2) to open a device you have no rights to"};

const std::vector<CommandSpec>& Commands() {
  // Built on the first call and kept until exit, so the pointers into it that FindCommand and
  // FindOption return stay valid while a command runs.
  static const std::vector<CommandSpec> commands = {
      {"info",
       "IMAGE",
       "show the image's format, geometry and file system",
       1,
       1,
       {"IMAGE"},
       {kPartition, kJson},
       RunInfo},
      {"ls",
       "IMAGE [PATH]",
       "list a folder of the image (the root without PATH)",
       1,
       2,
       {"IMAGE"},
       {{"-R", nullptr, "list every entry below, parents first"},
        {"--recursive", nullptr, "the same as -R"},
        kView,
        kShort,
        kPartition,
        kJson,
        {"--jsonl", nullptr, "print one JSON object a line as the tree is walked: the image, each entry, a summary"},
        {"--dfxml", nullptr, "print the listing as DFXML, with each file's byte runs in the image"},
        kHash,
        kQuiet},
       RunList},
      {"x",
       "IMAGE DEST [PATH...]",
       "extract files and folders (everything without PATH) into DEST",
       2,
       SIZE_MAX,
       {"IMAGE", "DEST"},
       {kView,
        kShort,
        kPartition,
        {"--flat", nullptr, "write every file straight into DEST"},
        {"--no-dates", nullptr, "do not give written files and folders the dates of the image"},
        {"--no-links", nullptr, "write symbolic links as empty files"},
        {"--overwrite", nullptr, "replace existing files"},
        {"--skip-existing", nullptr, "leave existing files alone (the default)"},
        kHash,
        {"--manifest", "FILE",
         "write a JSON-lines record of every file written, skipped, renamed or failed, and why, to FILE"},
        kQuiet},
       RunExtract},
      {"cat",
       "IMAGE PATH",
       "write one file's data to standard output",
       2,
       2,
       {"IMAGE", "PATH"},
       {kView, kShort, kPartition},
       RunCat},
      {"drives", "", "list the drives of this machine", 0, 0, {}, {kJson}, RunDrives},
      {"capture",
       "DEVICE IMAGE",
       "read a whole drive into an image file",
       2,
       2,
       {"DEVICE", "IMAGE"},
       {{"--overwrite", nullptr, "replace IMAGE when it is an existing regular file"},
        {"--map", "MAPFILE", "keep a rescue map; keep a stopped capture and resume it from the map"},
        {"--retries", "N", "read the bad sectors again N times after the first pass"},
        kQuiet,
        kJson,
        kFile,
        kNoUdisks},
       RunCapture},
      {"write",
       "IMAGE DEVICE",
       "copy an image onto a drive (needs --yes)",
       2,
       2,
       {"IMAGE", "DEVICE"},
       {{"--yes", nullptr, "confirm that DEVICE may be overwritten"},
        {"--truncate", nullptr, "write the start of an IMAGE larger than DEVICE"},
        {"--no-verify", nullptr, "do not read DEVICE back and compare it with IMAGE after writing"},
        {"--bmap", "BMAPFILE", "write and verify only the blocks the block map names (default: IMAGE.bmap)"},
        {"--no-bmap", nullptr, "write every byte of IMAGE, even with IMAGE.bmap beside it"},
        kQuiet,
        kFile,
        kNoUdisks},
       RunWrite},
      {"damage",
       "IMAGE MAPFILE",
       "name the files and structures that the bad or untried sectors of a capture's map hit",
       2,
       2,
       {"IMAGE", "MAPFILE"},
       {kView, kPartition, kJson},
       RunDamage},
      {"export",
       "IMAGE OUT",
       "write the disk a virtual disk, split or compressed image holds as a plain image file",
       2,
       2,
       {"IMAGE", "OUT"},
       {{"--overwrite", nullptr, "replace OUT when it is an existing regular file"},
        {"--check-hash", nullptr, "compare the disk's MD5 with the one an evidence file (E01) stored"},
        kQuiet},
       RunExport},
  };
  return commands;
}

// Exact, case-sensitive match, or nullptr for an unknown name. "help" has no row, since Main
// answers it before looking here.
const CommandSpec* FindCommand(const std::string& name) {
  for (const auto& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

// The left column of the options list: kView gives "--view V", kJson gives just "--json".
std::string OptionText(const Option& o) { return std::string(o.name) + (o.value ? std::string(" ") + o.value : ""); }

std::string CommandUsage(const CommandSpec& c) {
  // UsageText cuts this 13-character prefix off again for the command list, so the two must change
  // together.
  std::string text = std::string("vellicor-cli ") + c.name;
  // A command without operands has "" here, not nullptr, since the pointer is dereferenced.
  if (*c.operands) text += std::string(" ") + c.operands;
  if (!c.options.empty()) text += " [OPTIONS]";
  return text;
}

// The text broken at blanks into lines of at most 79 columns, each ended.
std::string Wrapped(const std::string& text) {
  // line collects the words of the current line and moves to out only when the next word no longer
  // fits.
  std::string out, line;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is the blank before the word: a line of 70 takes a word of 8 (79 columns) but not one
    // of 9. A word longer than 79 gets a line of its own, unbroken, and the empty check keeps a
    // blank line from appearing before it.
    if (!line.empty() && line.size() + 1 + word.size() > 79) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // After the last word this is one past the size of the text, which ends the loop.
    start = end + 1;
  }
  // The last line is still pending here; an empty text therefore gives a single newline.
  return out + line + "\n";
}

// The usage text of every command, or of one command with its options.
std::string UsageText(const CommandSpec* only) {
  std::string text;
  // Holds one table row. snprintf cuts a longer row and its newline with it, so with a left column
  // of up to 38 characters a help text may have at most 213.
  char line[256];
  if (!only) {
    text = "usage: vellicor-cli COMMAND [ARGUMENTS] [OPTIONS]\n\n" +
           Wrapped(std::string("Reads ") + kFormatsRead + ", from " + kContainersRead +
                   ": lists, extracts and shows files; captures and writes drives.") +
           "\nCommands:\n";
    for (const auto& c : Commands()) {
      // "vellicor-cli info IMAGE [OPTIONS]" becomes "info IMAGE [OPTIONS]". A text wider than 38
      // columns is not cut but pushes its help to the right.
      std::snprintf(line, sizeof line, "  %-38s %s\n", CommandUsage(c).substr(13).c_str(), c.help);
      text += line;
    }
    text +=
        "\nOptions of every command:\n"
        "  -h, --help                             show this help (or a command's: COMMAND --help)\n"
        "  --version                              show the version\n"
        "  --verbose                              log on standard error what the command does (for bug\n"
        "                                         reports); x also prints each file written\n"
        "  --                                     end of options: later arguments are names\n"
        "\nExit codes: 0 done, 1 something failed or is damaged, 2 usage error, 3 cannot open.\n"
        "See also: vellicor-cli help COMMAND, man vellicor-cli.\n";
    return text;
  }
  text = "usage: " + CommandUsage(*only) + "\n\n" + only->help + "\n";
  if (!only->options.empty()) text += "\nOptions:\n";
  for (const auto& o : only->options) {
    std::snprintf(line, sizeof line, "  %-38s %s\n", OptionText(o).c_str(), o.help);
    text += line;
  }
  return text;
}

// Returns the exit code so that Main can report and leave in one statement. With a command the
// hint reads 'vellicor-cli ls --help', without one 'vellicor-cli --help'.
int Usage(const std::string& message, const CommandSpec* command = nullptr) {
  PrintError(message);
  std::fprintf(stderr, "usage: %s\nTry 'vellicor-cli %s--help' for more.\n",
               command ? CommandUsage(*command).c_str() : "vellicor-cli COMMAND [ARGUMENTS] [OPTIONS]",
               command ? (std::string(command->name) + " ").c_str() : "");
  return ExitUsage;
}

// Help that was asked for goes to standard output and counts as success, unlike the hint from
// Usage; nullptr gives the list of commands.
int Help(const CommandSpec* command) {
  std::fputs(UsageText(command).c_str(), stdout);
  return ExitOk;
}

const Option* FindOption(const CommandSpec& c, const std::string& name) {
  for (const auto& o : c.options)
    if (name == o.name) return &o;
  return nullptr;
}

}  // namespace

void PrintError(const std::string& message) {
  ClearProgressLine();  // the message takes the bar's line; the bar comes back below it
  // Names in messages come from images and command lines: a control character in
  // one is shown escaped, never sent to the terminal.
  std::string line;
  if (HasControlCharacter(message))
    AppendControlsEscaped(message, line);
  else
    line = message;
  // The message is passed as an argument, not as the format, so a percent sign in a file name
  // prints as it is.
  std::fprintf(stderr, "vellicor-cli: %s\n", line.c_str());
}

int Main(int argc, char** argv) {
  // Nothing here sets ICU's default locale: the environment's is the collator's.
  SetCollationFromEnvironment(true);
  SetErrorDescPresenter([](const TErrorDesc& d) { PrintError(d.Text); });
  if (argc < 2) return Usage("missing COMMAND");
  const std::string first = argv[1];
  if (first == "-h" || first == "--help") return Help(nullptr);
  if (first == "--version") {
    std::printf("vellicor-cli %s\n", VELLICOR_VERSION);
    return ExitOk;
  }
  if (first == "help") {
    if (argc < 3) return Help(nullptr);
    const CommandSpec* c = FindCommand(argv[2]);
    return c ? Help(c) : Usage(std::string("unknown command '") + argv[2] + "'");
  }
  Args args;
  args.Command = first;
  // Everything after the command name, before any parsing; the range is empty when nothing
  // follows.
  args.Raw.assign(argv + 2, argv + argc);
  const CommandSpec* command = FindCommand(first);
  if (!command) return Usage("unknown command '" + args.Command + "'");
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // "--view=joliet" is "--view joliet".
    std::optional<std::string> attached;
    // Only the first '=' splits, so "--manifest=a=b" has the value "a=b". With eq > 2 there must
    // be a name after the dashes, and single-dash options are not split.
    if (const auto eq = a.find('='); !optionsEnded && a.starts_with("--") && eq != std::string::npos && eq > 2) {
      attached = a.substr(eq + 1);
      a.resize(eq);
    }
    // A lone "-" and an empty argument count as operands. A name that starts with a dash is taken
    // as one only after "--".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      args.Positional.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      // Arguments are handled from left to right, so a mistake before --help is reported instead
      // of the help.
      return Help(command);
    } else if (a == "--verbose" && !attached) {
      args.Flags.insert(a);
      EnableLog();
    } else if (const Option* o = FindOption(*command, a); !o) {
      return Usage("unknown option '" + a + "' for '" + args.Command + "'", command);
    } else if (o->value) {
      // An attached value may be empty: "--view=" stores "" and does not take the next argument.
      if (attached) {
        args.Values[a] = *attached;
        continue;
      }
      if (i + 1 >= argc) return Usage(args.Command + ": option '" + a + "' needs a value", command);
      // The next argument is taken whatever it looks like, even with a leading dash. When an
      // option is repeated, the last value stays.
      args.Values[a] = argv[++i];
    } else if (attached) {
      // Catches forms such as "--json=1".
      return Usage(args.Command + ": option '" + a + "' takes no value", command);
    } else {
      // Stored as typed, so -R and --recursive are two separate flags.
      args.Flags.insert(a);
    }
  }
  // The count of operands given is the index of the first missing one: x with only an image
  // reports "x: missing DEST".
  if (args.Positional.size() < command->minPositional)
    return Usage(args.Command + ": missing " + command->operandNames[args.Positional.size()], command);
  if (args.Positional.size() > command->maxPositional)
    return Usage("too many arguments for '" + args.Command + "'", command);
  // Checked before the command runs, so a bad list ends as a usage error before any work starts.
  if (const auto list = args.Value("--hash"); list && !ParseDigestList(*list))
    return Usage(args.Command + ": --hash takes md5, sha1 or sha256, several joined by commas, each once", command);
  // Each flag adds 0 or 1, so a sum above 1 means that at least two were given.
  if (int(args.Has("--json")) + int(args.Has("--jsonl")) + int(args.Has("--dfxml")) > 1)
    return Usage(args.Command + ": --json, --jsonl and --dfxml exclude each other", command);
  // Logged only after parsing, because --verbose may stand behind other arguments.
  if (LogEnabled()) {
    std::string line = std::string("vellicor-cli ") + VELLICOR_VERSION + ":";
    for (int i = 1; i < argc; ++i) line += " " + Quoted(argv[i]);
    Log(line);
  }
  const int code = command->run(args);
  Log(args.Command + " ends with exit code " + std::to_string(code));
  return code;
}

}  // namespace vel::cli

namespace {

// Whether the command reads an image large enough to hold a tree of many
// entries: ls, x, cat, info or damage of a file of 64 MiB or more.
bool MayBuildLargeTree(int argc, char** argv) {
  // 64 shifted left by 20 is 67108864 bytes; off_t matches the type of st_size.
  constexpr off_t kLargeImage = off_t(64) << 20;
  if (argc < 3) return false;
  const std::string_view command = argv[1];
  if (command != "ls" && command != "x" && command != "cat" && command != "info" && command != "damage") return false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    // In "ls --view joliet disk.img" the skip keeps joliet from being taken for the image. The
    // form with '=' is a single argument and needs none.
    if (a == "--view" || a == "--partition") {
      ++i;  // its value
    } else if (!a.starts_with("-")) {
      struct stat st {};
      // The first operand decides, and later ones are not looked at. A failed stat answers false,
      // leaving the error to the command itself.
      return ::stat(argv[i], &st) == 0 && st.st_size >= kLargeImage;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Loading the program twice costs as much as listing a floppy: small images go without.
  if (MayBuildLargeTree(argc, argv)) vel::RestartWithHugePageHeap(argv);
  // Done after the possible restart, and before Main so that the readers are registered when a
  // command runs.
  vel::RegisterReaders();
  // The process ends with the code FinishOutput returns, which is given Main's result.
  const int code = vel::cli::FinishOutput(vel::cli::Main(argc, argv));
  // Leave without tearing down the image tree (see OpenForCli).
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no static destructors or atexit handlers and need not write out buffered stdio
  // data, hence the two flushes before it.
  std::_Exit(code);
}
