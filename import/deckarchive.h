#pragma once

// The containers of a flash-card deck: the zip file and the zstd data inside it, each
// inflated in memory and never past a limit, since the whole of an entry is held at once.
// What is inflated grows in place (a large block is remapped, not copied, as it grows),
// so that it is never held twice on the way.

#include "base/bytebuffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class QString;
struct zip;

namespace Vantoro::Import {

class TZipArchive {
public:
    // bytes must outlive the archive: the zip is read where it lies. Raises EImportError
    // for bytes that are not a zip file or a zip file that cannot be read.
    explicit TZipArchive(std::string_view bytes);

    // The entry called name inflated, or none when the zip has no such entry. Raises
    // EImportError for an entry whose header says it takes more than limit bytes, or that
    // is corrupt, shorter or longer than its header says.
    std::optional<Base::TByteBuffer> Entry(const char *name, std::uint64_t limit) const;

private:
    struct TCloser {
        void operator()(zip *archive) const;
    };
    std::unique_ptr<zip, TCloser> FZip;
};

// zstd data called name inflated, stopped as soon as it would pass limit or a frame's
// stated size. Raises EImportError for data that is no zstd, corrupt or cut short, or
// that inflates to more than limit or to another size than its frame says.
Base::TByteBuffer InflatedZstd(std::string_view bytes, const QString &name, std::uint64_t limit);

} // namespace Vantoro::Import
