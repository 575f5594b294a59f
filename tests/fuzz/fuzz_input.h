// libFuzzer hands every target its input as unsigned bytes; the targets
// read it as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace praatwiel::fuzz {

inline std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace praatwiel::fuzz
