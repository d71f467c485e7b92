/*
 * Closes a held descriptor; FFd then becomes -1, so repeating it is harmless.
 */
#include "base/fd.h"

#include <unistd.h>

#include <cerrno>

namespace Vantoro::Base {

void TFd::Reset() noexcept
{
    if (FFd >= 0) {
        const int saved = errno;
        ::close(FFd);
        errno = saved;
    }
    FFd = -1;
}

} // namespace Vantoro::Base
