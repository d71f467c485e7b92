#pragma once

// What every fuzz target shares: a failed property prints what it saw and aborts, so that
// libFuzzer saves the input as a crash.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Bytes as a C string literal, so a report can be pasted into a test.
inline std::string Escaped(std::string_view bytes)
{
    static const char Hex[] = "0123456789ABCDEF";
    const auto isHexDigit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += bytes[i];
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b >= 0x20 && b < 0x7F) {
            out += bytes[i];
        } else {
            out += "\\x";
            out += Hex[b >> 4];
            out += Hex[b & 15];
            // A hex digit right after the escape would be read as part of it.
            if (i + 1 < bytes.size() && isHexDigit(bytes[i + 1]))
                out += "\"\"";
        }
    }
    return out + "\"";
}

[[noreturn]] inline void PropertyFailed(const char *file, int line, const char *condition,
                                        const std::string &detail)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, condition, detail.c_str());
    std::abort();
}

// CHECK(condition, detail): detail is any std::string expression, built only on failure.
#define CHECK(condition, detail)                                                                   \
    do {                                                                                           \
        if (!(condition))                                                                          \
            PropertyFailed(__FILE__, __LINE__, #condition, (detail));                              \
    } while (0)
