#pragma once

// Small routines that cut a byte text into fields at a one-byte separator. Positions and
// counts are signed 32-bit; no routine looks at double-byte characters, and none fails.

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantoro::StudyList {

std::string StrLeft(std::string_view s, std::int32_t n);
std::string StrRight(std::string_view s, std::int32_t n);
std::string StrStripChar(std::string_view s, char c);
std::int32_t StrFieldCount(std::string_view s, char c);
std::string StrGetField(std::string_view s, std::int32_t n, char c);

// StrGetField without the copy: a view into s.
std::string_view StrGetFieldView(std::string_view s, std::int32_t n, char c);

} // namespace Vantoro::StudyList
