#pragma once

// An open file descriptor as a value: what holds a file, a folder or a lock open.

#include <utility>

namespace Vantoro::Base {

// An open file descriptor, closed when it goes. Closing keeps errno, so a failure can be
// reported after the files of the failed step are closed.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd &&other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    TFd &operator=(TFd &&other) noexcept
    {
        if (this != &other) {
            Reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;

    int Get() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }
    int Release() { return std::exchange(FFd, -1); }
    void Reset() noexcept;

private:
    int FFd = -1;
};

} // namespace Vantoro::Base
