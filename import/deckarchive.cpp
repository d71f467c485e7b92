/*
 * Inflates data held in memory: single entries of a zip file, and zstd data, each into a byte
 * buffer. A TZipArchive opens its zip once, when constructed; Entry then finds an entry by name
 * and passes it to ReadEntry, which reads it in chunks. InflatedZstd stands apart and needs no
 * archive. Both readers refuse a stated size above the limit before they inflate, then count the
 * bytes that really come and compare the total with the stated size. An entry that is not in the
 * zip is an empty result, while failures raise EImportError.
 */
#include "import/deckarchive.h"

#include "import/importcard.h"

#include <QString>

#include <zip.h>
#include <zstd.h>

#include <algorithm>

namespace Vantoro::Import {

namespace {

struct TZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The caller owns the returned archive and must discard it. The bytes are not copied, and the 0
// passed with them tells libzip not to free them.
zip_t *OpenZip(std::string_view bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr)
        throw EImportError(QStringLiteral("cannot read the zip file: %1")
                               .arg(LibraryText(zip_error_strerror(&error))));
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        // A successful open takes the source over; after a failed one it still belongs to this
        // function.
        zip_source_free(source);
        const bool notZip = zip_error_code_zip(&error) == ZIP_ER_NOZIP;
        // The text belongs to the error, so it is copied before zip_error_fini releases it.
        const QString why = LibraryText(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (notZip)
            throw EImportError(QStringLiteral("not a zip file, as an .apkg or .colpkg deck is"));
        throw EImportError(QStringLiteral("not a readable zip file: %1").arg(why));
    }
    zip_error_fini(&error);
    return zip;
}

// The entry inflated, once its header says it fits in limit; no more than the header says.
// The header's size is only a claim: the bytes are kept as they come, so an entry that
// claims more than it holds takes no memory for what it lacks.
Base::TByteBuffer ReadEntry(zip_t *zip, zip_int64_t index, const QString &name, std::uint64_t limit)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip marks in valid which fields it has filled in, so size means nothing without its bit.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0)
        throw EImportError(QStringLiteral("%1 in the zip file has no size").arg(name));
    if (stat.size > limit)
        throw EImportError(
            QStringLiteral("%1 would take %2 bytes inflated, more than the %3 this reads")
                .arg(name)
                .arg(stat.size)
                .arg(limit));
    std::unique_ptr<zip_file_t, TZipFileCloser> file(
        zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        throw EImportError(QStringLiteral("cannot open %1 in the zip file: %2")
                               .arg(name, LibraryText(zip_strerror(zip))));
    Base::TByteBuffer bytes;
    // Asks for one byte more than stated, up to 65536 a read, so that a surplus shows: for a
    // stated 10 the chunk is 11, and an 11th byte is refused below. An empty entry still gets a
    // chunk of 1.
    const std::size_t chunk = std::min<zip_uint64_t>(stat.size + 1, 1 << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), bytes.Reserve(chunk), chunk);
        if (got < 0)
            throw EImportError(QStringLiteral("%1 in the zip file is corrupt: %2")
                                   .arg(name, LibraryText(zip_file_strerror(file.get()))));
        if (got == 0)
            break;
        // Checked before Grow, so the buffer never counts more bytes than the header states.
        if (bytes.Size() + static_cast<zip_uint64_t>(got) > stat.size)
            throw EImportError(
                QStringLiteral("%1 in the zip file is longer than its header says").arg(name));
        bytes.Grow(static_cast<std::size_t>(got));
    }
    if (bytes.Size() < stat.size)
        throw EImportError(
            QStringLiteral("%1 in the zip file is shorter than its header says").arg(name));
    return bytes;
}

struct TZstdCloser {
    void operator()(ZSTD_DCtx *context) const { ZSTD_freeDCtx(context); }
};

} // namespace

void TZipArchive::TCloser::operator()(zip *archive) const
{
    // Closes the archive without writing anything back; it was opened read-only.
    zip_discard(archive);
}

TZipArchive::TZipArchive(std::string_view bytes) : FZip(OpenZip(bytes)) {}

std::optional<Base::TByteBuffer> TZipArchive::Entry(const char *name, std::uint64_t limit) const
{
    const zip_int64_t index = zip_name_locate(FZip.get(), name, 0);
    if (index < 0)
        return std::nullopt;
    return ReadEntry(FZip.get(), index, QString::fromLatin1(name), limit);
}

Base::TByteBuffer InflatedZstd(std::string_view bytes, const QString &name, std::uint64_t limit)
{
    const unsigned long long stated = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR)
        throw EImportError(QStringLiteral("%1 is no zstd data").arg(name));
    // The unknown size is a huge number in zstd's own coding, so it has to be ruled out before the
    // comparison with limit.
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated > limit)
        throw EImportError(
            QStringLiteral("%1 would take %2 bytes inflated, more than the %3 this reads")
                .arg(name)
                .arg(stated)
                .arg(limit));
    std::unique_ptr<ZSTD_DCtx, TZstdCloser> context(ZSTD_createDCtx());
    if (!context)
        throw EImportError(QStringLiteral("no memory to inflate %1").arg(name));
    // The frame's size is only a claim, like a zip header's: nothing is set aside for it.
    Base::TByteBuffer out;
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    const std::size_t chunk = ZSTD_DStreamOutSize();
    std::size_t status = 1;
    // A status of 0 means a frame is complete and flushed. Input left after it starts another
    // frame, and a status other than 0 with no input left means output is still held back or the
    // data ends early.
    while (in.pos < in.size || status != 0) {
        ZSTD_outBuffer piece{out.Reserve(chunk), chunk, 0};
        const std::size_t before = in.pos;
        status = ZSTD_decompressStream(context.get(), &piece, &in);
        if (ZSTD_isError(status))
            throw EImportError(QStringLiteral("%1 is corrupt zstd data: %2")
                                   .arg(name, LibraryText(ZSTD_getErrorName(status))));
        // The piece lies in reserved space and is not yet counted, so output past the limit is
        // dropped with the buffer.
        if (out.Size() + piece.pos > limit)
            throw EImportError(QStringLiteral("%1 inflates to more than the %2 bytes this reads")
                                   .arg(name)
                                   .arg(limit));
        out.Grow(piece.pos);
        // No output and no input used means no later call can get further. Without this check,
        // data that ends inside a frame would loop forever.
        if (piece.pos == 0 && in.pos == before)
            throw EImportError(QStringLiteral("%1 is zstd data cut short").arg(name));
    }
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && out.Size() != stated)
        throw EImportError(QStringLiteral("%1 inflates to %2 bytes, not the %3 its frame says")
                               .arg(name)
                               .arg(out.Size())
                               .arg(stated));
    return out;
}

} // namespace Vantoro::Import
