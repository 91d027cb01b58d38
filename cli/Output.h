#pragma once
// Standard output of the commands, with every failure to write it remembered, so
// that a full disk or a closed pipe makes the run fail with a line saying so.
#include <string>
#include <string_view>

namespace vel::cli {

// Appends the name with control characters (C0, DEL and C1) and "\\" written as
// C escapes, as `ls -b` does, so that no name splits a line or reaches the terminal
// as an escape sequence.
void AppendEscaped(std::string_view text, std::string& out);

// The same for control characters only: "\\" stays as it is (for whole messages,
// whose names are escaped already where they were put in).
void AppendControlsEscaped(std::string_view text, std::string& out);

// Writes the text to standard output.
void WriteOutput(std::string_view text);
// Remembers a failed write to standard output made some other way (errno value).
void NoteOutputError(int error);
// Flushes standard output; on any failure prints one line naming the cause and
// turns an exit code of 0 into 1.
int FinishOutput(int code);

}  // namespace vel::cli
