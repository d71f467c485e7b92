#pragma once

// The byte classes of Shift-JIS that every reader of such text needs, before any decoding.

namespace Vantoro::Base {

// Whether a byte can begin a double-byte Shift-JIS character.
constexpr bool IsShiftJisLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace Vantoro::Base
