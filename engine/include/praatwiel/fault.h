// Faults of the kind a platform raises (a bad number, a file that will not
// open, a list index out of range).  They end whatever command is running and
// are shown by one display routine; the program goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace praatwiel {

class PlatformFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text shown for a fault: a "." is added when the message's last byte
// comes after "." in code order, so "... value'" gets one and "(0)" does not.
std::string FaultDisplayText(std::string_view message);

// A grammar's text as a message quotes it: whole up to this many bytes, and
// otherwise its first this many followed by "...", so that no line of any
// length makes a box too large to show.
inline constexpr std::size_t kMessageQuoteLength = 1000;
std::string MessageQuote(std::string_view text);

// Text to 32-bit integer: leading spaces, one optional sign, then decimal
// digits within range, or after "$", "x", "X", "0x" or "0X" at most eight
// significant hex digits read as a bit pattern.  Nothing may follow.
// Throws PlatformFault "'<text>' is not a valid integer value".
std::int32_t StrToInt32(std::string_view text);

// "Cannot open file \"<full path>\". <cause>" for the errno value given.
PlatformFault CannotOpenFile(const std::string& path, int error_number);
// The same with a cause of the program's own.
PlatformFault CannotOpenFile(const std::string& path, std::string_view cause);
// "Cannot create file \"<full path>\". <cause>" for the errno value given.
PlatformFault CannotCreateFile(const std::string& path, int error_number);
// The same with a cause of the program's own.
PlatformFault CannotCreateFile(const std::string& path, std::string_view cause);

// The system's description of an errno value, with trailing spaces, control
// characters and periods removed.
std::string SystemErrorText(int error_number);

// The absolute form of a path, as messages show it.
std::string FullPath(const std::string& path);

}  // namespace praatwiel
