/*
 * Turns errno values and out-of-range indexes into the UTF-8 text that the exceptions carry as
 * what().
 */
#include "base/errors.h"

#include <cerrno>

namespace Vantoro::Base {

std::string InOutErrorText(int errorCode)
{
    switch (errorCode) {
    case ENOENT:
        return "ﾌｧｲﾙが見つかりません";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return "不正なﾌｧｲﾙ名です";
    case EMFILE:
    case ENFILE:
        return "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます";
    case EACCES:
    case EPERM:
    case EISDIR:
        return "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
    default:
        // Any other value keeps its number in the text: EIO, 5 on Linux, gives "I/O ｴﾗｰ (5)".
        return "I/O ｴﾗｰ (" + std::to_string(errorCode) + ")";
    }
}

EInOutError::EInOutError(int errorCode)
    : EVantoroError(InOutErrorText(errorCode)), FErrorCode(errorCode)
{
}

EListIndexError::EListIndexError(long long index)
    : EVantoroError("ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (" + std::to_string(index) + ")")
{
}

} // namespace Vantoro::Base
