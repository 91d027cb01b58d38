#pragma once
// Text conversions: the OEM (DOS) code page of FAT short names and ISO 9660 names,
// UTF-16 entry names, UTF-8 everywhere else, and the user's locale collation.
#include <string>
#include <string_view>

namespace vel {

// The OEM code page used for FAT short names and ISO 9660 names (437 by default).
void SetOemCodePage(int codePage);
int OemCodePage();

std::u16string OemToUtf16(std::string_view bytes);
std::string OemToUtf8(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);
void AppendUtf8(std::u16string_view text, std::string& out);
std::u16string Utf8ToUtf16(std::string_view text);
bool IsValidUtf8(std::string_view bytes);
// UTF-8 when the bytes are valid UTF-8, otherwise the OEM code page.
std::u16string Utf8OrOemToUtf16(std::string_view bytes);

// On: the program never sets ICU's default locale, so the environment decides it as
// ICU reads it (read when this is called); where that is the POSIX locale, names of
// printable ASCII characters are compared and given their keys (the collator's own,
// byte for byte) without opening the collator. Off by default; vellicor-cli turns it on.
void SetCollationFromEnvironment(bool on);

// Locale comparison of two names: the user's default locale, tertiary strength.
int CompareNamesLocale(std::u16string_view a, std::u16string_view b);
// A binary sort key with the same order as CompareNamesLocale.
std::string CollationKey(std::u16string_view name);
// Appends the sort key of name to arena (for sorting many names without an
// allocation each) and returns its length.
std::size_t AppendCollationKey(std::u16string_view name, std::string& arena);
// A cheaper key for a name of printable ASCII characters that the locale orders one
// at a time (no contraction of its tailoring starts with them, its attributes are
// the defaults, and all names of one or two of them sort as by the collator's own
// keys, checked once per thread): appended, true. Such keys order among themselves as the full keys
// do, but the two kinds never mix. False, arena unchanged, for any other name.
bool AppendFastCollationKey(std::u16string_view name, std::string& arena);
// The same for a name given as Latin-1 bytes (each byte one UTF-16 unit).
bool AppendFastCollationKeyLatin1(std::string_view name, std::string& arena);

}  // namespace vel
