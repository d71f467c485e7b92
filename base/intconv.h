#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Vantoro::Base {

// The integer text conversion that spin fields and the settings file share, on bytes:
// leading spaces; then either "$" and one or more hexadecimal digits taken as a signed
// 32-bit pattern, or an optional sign and decimal digits within the signed 32-bit range;
// nothing may follow. Any other text does not convert.
std::optional<std::int32_t> TextToInt(std::string_view text);

} // namespace Vantoro::Base
