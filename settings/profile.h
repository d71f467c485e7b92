#pragma once

// A small private-profile (INI) layer: read one key, write one key, keep every other
// byte of the file as it was. Qt-free so the fuzz targets and the core can use it.

#include <string>
#include <string_view>

// Longest value a read returns, in bytes; longer values are cut there.
inline constexpr std::size_t MaxProfileValue = 1023;

// Pure forms over the file's bytes, used by the file functions below and the tests.
std::string ProfileReadValue(std::string_view fileBytes, std::string_view section,
                             std::string_view key);
std::string ProfileWriteValue(std::string_view fileBytes, std::string_view section,
                              std::string_view key, std::string_view value);

// The value of key in section of the file at path; the empty text when the file, the
// section or the key is missing, or the path is not a regular file.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    const std::string &path);

// Writes one key. Returns false when the file cannot be written; the file is then exactly
// as it was. A write is whole: the file is either the old one or the new one.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string &path);

// Seams for the tests. The write hook stands in for ::write (nullptr restores it), so a
// test can make the disk full or the writes short. The before-rename hook runs once the
// temporary file is complete and closed, just before it replaces the file; returning
// false makes the write fail there, as a crash at that moment would.
using TProfileWriteFn = long (*)(int fd, const void *buf, unsigned long count);
void SetProfileWriteHook(TProfileWriteFn fn);
using TProfileBeforeRenameFn = bool (*)(const std::string &tempPath);
void SetProfileBeforeRenameHook(TProfileBeforeRenameFn fn);
