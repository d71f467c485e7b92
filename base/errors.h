#pragma once

#include <stdexcept>
#include <string>

namespace Vantoro::Base {

// Every error the program reports carries the exact text the learner sees, in UTF-8.
// ReportError shows what() and adds the closing full stop itself.
class EVantoroError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the card list file: open, read or close. Carries the system's errno.
class EInOutError : public EVantoroError {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// A record asked for by an index outside the record set.
class EListIndexError : public EVantoroError {
public:
    explicit EListIndexError(long long index);
};

// The learner-facing text of an errno value of the card list.
std::string InOutErrorText(int errorCode);

} // namespace Vantoro::Base
